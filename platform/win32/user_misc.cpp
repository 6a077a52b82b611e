// Message boxes, icons and cursors, the display mode, and which presenter shows the windows.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "win32/presenter.h"
#include "win32/resources.h"
#include "win32/test_hooks.h"

namespace win32 {

struct Cursor {};

namespace {
std::atomic<Presenter*> presenter{nullptr};

struct IconTable {
    std::mutex mutex;
    std::vector<const Icon*> icons;
};

// Built on first use, so icons can be registered even from static initialisers that run before
// this file's own.
IconTable& Icons() {
    static IconTable table;
    return table;
}

const Icon stockApplication{0, 32, 32, nullptr};
const Icon stockLogo{0, 32, 32, nullptr};
Cursor stockArrow;
std::atomic<int> cursorCount{0};

// Gives 0 for a real string, which no lookup accepts: a pointer value of 101 gives 101, an address
// above 0xFFFF gives 0.
WORD ResourceId(LPCSTR name) {
    auto value = reinterpret_cast<UINT_PTR>(name);
    return value <= 0xFFFF ? static_cast<WORD>(value) : 0;
}

// The mask drops the icon bits first: MB_YESNO with MB_ICONQUESTION is 0x24, which leaves 0x04 and
// answers IDYES. MB_OKCANCEL answers IDOK.
int DefaultButton(UINT type) {
    return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}
}  // namespace

void InstallPresenter(Presenter* p) {
    presenter.store(p);
}
Presenter* CurrentPresenter() {
    return presenter.load();
}

// Only the pointer is kept, so the icon must live as long as lookups can return it.
void RegisterIcon(const Icon* icon) {
    IconTable& table = Icons();
    std::lock_guard lock(table.mutex);
    table.icons.push_back(icon);
}

}  // namespace win32

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const char* shownText = text != nullptr ? text : "";
    const char* shownCaption = caption != nullptr ? caption : "Error";
    // A test's hook comes first, then the presenter, then standard error with an assumed answer,
    // so the call returns even where no box can be shown.
    if (platform::MessageBoxHook hook = platform::CurrentMessageBoxHook())
        return hook(owner, shownText, shownCaption, type);
    int pressed = 0;
    win32::Presenter* p = win32::CurrentPresenter();
    if (p != nullptr && p->ShowMessageBox(owner, shownText, shownCaption, type, pressed))
        return pressed;
    std::fprintf(stderr, "%s: %s\n", shownCaption, shownText);
    std::fflush(stderr);
    return win32::DefaultButton(type);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    WORD id = win32::ResourceId(name);
    if (instance == nullptr) {
        if (name == IDI_WINLOGO)
            return const_cast<win32::Icon*>(&win32::stockLogo);
        if (name == IDI_APPLICATION)
            return const_cast<win32::Icon*>(&win32::stockApplication);
        return nullptr;
    }
    win32::IconTable& table = win32::Icons();
    std::lock_guard lock(table.mutex);
    // The first icon registered under an identifier wins; `instance` only has to be non-null and
    // is not compared.
    for (const win32::Icon* icon : table.icons)
        if (id != 0 && icon->id == id)
            return const_cast<win32::Icon*>(icon);
    return nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    return instance == nullptr && name == IDC_ARROW ? &win32::stockArrow : nullptr;
}

int ShowCursor(BOOL show) {
    // Calls add up: from 0, two hides give -2, and it takes two shows to reach 0 and make the
    // cursor visible again.
    int count = show ? ++win32::cursorCount : --win32::cursorCount;
    if (win32::Presenter* p = win32::CurrentPresenter())
        p->SetCursorVisible(count >= 0);
    return count;
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD) {
    if (platform::ShouldFail("ChangeDisplaySettingsA"))
        return DISP_CHANGE_FAILED;
    win32::Presenter* p = win32::CurrentPresenter();
    // With no presenter there is no mode to leave, so a null `mode`, which asks for the default
    // one, succeeds and a real request fails.
    if (p == nullptr)
        return mode == nullptr ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
    return p->ChangeDisplayMode(mode);
}
