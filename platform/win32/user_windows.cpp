// Window classes and windows: the table of live windows, creation, destruction, properties.
#include <strings.h>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "win32/handles.h"
#include "win32/kernel.h"
#include "win32/message_queue.h"
#include "win32/presenter.h"
#include "win32/test_hooks.h"

namespace win32 {

namespace {

struct WindowClass {
    std::string name;
    HINSTANCE instance;  // null for predefined classes
    UINT style;
    WNDPROC proc;
};

// One mutex guards all of it and is not recursive: code that holds it must not call FindWindow,
// FactsOf, a window procedure or anything else that may take it again.
struct Tables {
    std::mutex mutex;
    std::vector<WindowClass> classes;
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    HWND focus = nullptr;
};

Tables& State() {
    static Tables tables;
    return tables;
}

// Case is ignored, so "Edit" and "EDIT" name the same class.
bool SameName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// Resource identifiers (small integers in a pointer) never name a class here.
bool IsName(LPCSTR name) {
    return reinterpret_cast<UINT_PTR>(name) > 0xFFFF;
}

ATOM AddClass(const char* name, HINSTANCE instance, UINT style, WNDPROC proc) {
    if (!IsName(name) || proc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (platform::ShouldFail("RegisterClassA"))
        return 0;
    Tables& t = State();
    std::lock_guard lock(t.mutex);
    // A name is taken only together with its instance, so a program may register its own class
    // under a predefined name.
    for (const WindowClass& c : t.classes) {
        if (SameName(c.name, name) && c.instance == instance) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    t.classes.push_back({name, instance, style, proc});
    // The first class gets 0xC001; the base keeps a success apart from the 0 that means failure.
    // IsName rejects such values, so an atom cannot stand in for a class name.
    return static_cast<ATOM>(0xC000 + t.classes.size());
}

}  // namespace

// The calling thread's live window behind `handle`. The owner check is made under the lock,
// as another thread's window may be freed by its owner at any moment.
Window* FindWindow(HWND handle) {
    Tables& t = State();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(handle);
    if (it == t.windows.end() || !IsQueueOfThisThread(it->second->queue.get()))
        return nullptr;
    // The pointer outlives the lock because only the owner, here the calling thread, can destroy
    // the window. It is good until that thread does, which any message sent in between may cause.
    return it->second.get();
}

// Copies what other threads may know of a window while the lock is held, instead of giving out a
// pointer its owner could free. The copied queue pointer keeps the queue alive.
std::optional<WindowFacts> FactsOf(HWND handle) {
    Tables& t = State();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(handle);
    if (it == t.windows.end())
        return std::nullopt;
    const Window& w = *it->second;
    return WindowFacts{IsQueueOfThisThread(w.queue.get()), w.queue, w.proc, w.parent};
}

LRESULT SendToOwnerThread(const MSG& msg) {
    std::future<LRESULT> result;
    {
        Tables& t = State();
        std::lock_guard lock(t.mutex);
        auto it = t.windows.find(msg.hwnd);
        if (it == t.windows.end()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // Handed over under the lock, so it falls either before the window leaves the table, where
        // DestroyWindow's later Abandon answers it, or after, where the lookup fails. Outside the
        // lock a send could slip in behind Abandon and wait on.
        result = it->second->queue->HandOver(msg);
    }
    // Waits with the lock released, since the owner thread needs it to look up windows while it
    // handles the message.
    return result.get();
}

namespace {

Window* OwnWindow(HWND handle) {
    Window* w = FindWindow(handle);
    if (w == nullptr)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

}  // namespace

// The null instance lets CreateWindowExA find the class for every caller and makes
// UnregisterClassA refuse to remove it.
void RegisterSystemClass(const char* name, WNDPROC proc) {
    AddClass(name, nullptr, 0, proc);
}

}  // namespace win32

using win32::FindWindow;
using win32::OwnWindow;
using win32::Window;

ATOM RegisterClassA(const WNDCLASSA* c) {
    if (c == nullptr)
        return 0;
    return win32::AddClass(c->lpszClassName, c->hInstance, c->style, c->lpfnWndProc);
}

ATOM RegisterClassExA(const WNDCLASSEXA* c) {
    if (c == nullptr || c->cbSize != sizeof(WNDCLASSEXA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return win32::AddClass(c->lpszClassName, c->hInstance, c->style, c->lpfnWndProc);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    if (platform::ShouldFail("UnregisterClassA") || !win32::IsName(className))
        return FALSE;
    win32::Tables& t = win32::State();
    std::lock_guard lock(t.mutex);
    auto it = std::find_if(t.classes.begin(), t.classes.end(), [&](const win32::WindowClass& c) {
        return c.instance != nullptr && c.instance == instance &&
               win32::SameName(c.name, className);
    });
    if (it == t.classes.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Windows of all threads count, and so do those being destroyed, until they leave the table.
    for (const auto& [handle, w] : t.windows) {
        if (w->instance == instance && win32::SameName(w->className, className)) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    }
    t.classes.erase(it);
    return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    if (platform::ShouldFail("CreateWindowExA") || !win32::IsName(className))
        return nullptr;
    // A child must have a parent on the same thread; AddWithChildren and the child loop in
    // DestroyWindow rely on it.
    if ((style & WS_CHILD) != 0 && OwnWindow(parent) == nullptr)
        return nullptr;

    auto window = std::make_unique<Window>();
    {
        win32::Tables& t = win32::State();
        std::lock_guard lock(t.mutex);
        const win32::WindowClass* found = nullptr;
        for (const win32::WindowClass& c : t.classes) {
            if (!win32::SameName(c.name, className))
                continue;
            // The caller's own class beats a predefined one in whichever order they stand: an
            // exact match replaces what was found, a predefined one only fills a gap.
            if (c.instance == instance || (found == nullptr && c.instance == nullptr))
                found = &c;
        }
        if (found == nullptr) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // Copied before the lock goes, because `found` points into a vector that another thread's
        // registration may reallocate.
        window->className = found->name;
        window->classStyle = found->style;
        window->proc = found->proc;
        // The class's instance, not the caller's: a window of a predefined class stores null and
        // so does not block UnregisterClassA for a class of the same name.
        window->instance = found->instance;
    }
    window->title = windowName != nullptr ? windowName : "";
    // Visibility is left to the ShowWindow call at the end, after WM_CREATE has succeeded.
    window->style = style & ~WS_VISIBLE;
    window->exStyle = exStyle;
    window->x = x == CW_USEDEFAULT ? 0 : x;
    window->y = y == CW_USEDEFAULT ? 0 : y;
    // CW_USEDEFAULT is negative, so it is tested before the clamp, which would make it 0 rather
    // than 640. A width of -5 does become 0.
    window->width = width == CW_USEDEFAULT ? 640 : std::max(width, 0);
    window->height = height == CW_USEDEFAULT ? 480 : std::max(height, 0);
    window->parent = (style & WS_CHILD) != 0 ? parent : nullptr;
    window->id = (style & WS_CHILD) != 0 ? menu : 0;
    // This makes the calling thread the owner, and must precede the insertion because lookups
    // compare the queue.
    window->queue = win32::QueueOfThisThread();

    HWND handle = window->handle = reinterpret_cast<HWND>(win32::NewHandleValue());
    // Read now, as `window` is empty once it has moved into the table.
    HWND parentHandle = window->parent;
    {
        win32::Tables& t = win32::State();
        std::lock_guard lock(t.mutex);
        t.windows.emplace(handle, std::move(window));
    }
    if (Window* p = FindWindow(parentHandle))
        p->children.push_back(handle);

    win32::Presenter* presenter = win32::CurrentPresenter();
    if (presenter != nullptr && !presenter->Create(*FindWindow(handle))) {
        DestroyWindow(handle);
        return nullptr;
    }
    // Carries the caller's arguments unchanged, with CW_USEDEFAULT and WS_VISIBLE still in them.
    // It lives on this stack, so the procedure must not keep its address.
    CREATESTRUCTA create{
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    // The procedure refuses the window by answering -1; any other result lets it live.
    if (SendMessageA(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if ((style & WS_VISIBLE) != 0)
        ShowWindow(handle, SW_SHOW);
    return handle;
}

BOOL DestroyWindow(HWND handle) {
    if (platform::ShouldFail("DestroyWindow"))
        return FALSE;
    Window* w = OwnWindow(handle);
    // The flag stops a second round when a procedure calls DestroyWindow again while handling
    // WM_DESTROY.
    if (w == nullptr || w->destroying)
        return FALSE;
    w->destroying = true;
    SendMessageA(handle, WM_DESTROY, 0, 0);
    // Walks a copy, because each child erases itself from the parent's list as it goes.
    for (HWND child : std::vector<HWND>(w->children))
        DestroyWindow(child);
    if (win32::Presenter* presenter = win32::CurrentPresenter())
        presenter->Destroy(*w);
    SendMessageA(handle, WM_NCDESTROY, 0, 0);
    if (Window* p = FindWindow(w->parent))
        std::erase(p->children, handle);

    // Declared outside the block so that the window is freed after the lock is released, and its
    // queue can still be reached below.
    std::unique_ptr<Window> dying;
    {
        win32::Tables& t = win32::State();
        std::lock_guard lock(t.mutex);
        // Cleared together with the removal, so a later SetFocus does not return the dead handle
        // as the previous focus.
        if (t.focus == handle)
            t.focus = nullptr;
        auto it = t.windows.find(handle);
        dying = std::move(it->second);
        t.windows.erase(it);
    }
    // Sends handed over before the window left the table are answered now, not left waiting.
    dying->queue->Abandon(handle);
    return TRUE;
}

BOOL IsWindow(HWND handle) {
    return win32::FactsOf(handle) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND handle, int command) {
    Window* w = OwnWindow(handle);
    if (w == nullptr)
        return FALSE;
    BOOL wasVisible = w->visible ? TRUE : FALSE;
    // Every command but SW_HIDE counts as visible, SW_MINIMIZE included.
    w->visible = command != SW_HIDE;
    if (win32::Presenter* presenter = win32::CurrentPresenter())
        presenter->Show(*w, w->visible);
    // Only the first show reports the size; 640 by 480 travels as 0x01E00280, width in the low
    // word. The procedure may destroy the window here, so `w` is not used afterwards.
    if (w->visible && !w->shownOnce) {
        w->shownOnce = true;
        SendMessageA(handle, WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM(static_cast<WORD>(w->width), static_cast<WORD>(w->height)));
    }
    return wasVisible;
}

// Sends no WM_PAINT; it only tells whether the window is the calling thread's.
BOOL UpdateWindow(HWND handle) {
    return OwnWindow(handle) != nullptr ? TRUE : FALSE;
}

HWND GetParent(HWND handle) {
    std::optional<win32::WindowFacts> facts = win32::FactsOf(handle);
    if (!facts) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Null for a top-level window too, but then the last error is left alone.
    return facts->parent;
}

HWND SetFocus(HWND handle) {
    // A null handle is valid and clears the focus, without telling the presenter.
    Window* w = handle != nullptr ? OwnWindow(handle) : nullptr;
    if (handle != nullptr && w == nullptr)
        return nullptr;
    HWND previous;
    {
        win32::Tables& t = win32::State();
        std::lock_guard lock(t.mutex);
        // One focus serves the whole process, so this may be another thread's window. No focus
        // message is sent from here.
        previous = t.focus;
        t.focus = handle;
    }
    if (w != nullptr) {
        if (win32::Presenter* presenter = win32::CurrentPresenter())
            presenter->Focus(*w);
    }
    return previous;
}

BOOL SetForegroundWindow(HWND handle) {
    Window* w = OwnWindow(handle);
    if (w == nullptr)
        return FALSE;
    // Raises the window through the presenter but leaves the recorded focus as it was.
    if (win32::Presenter* presenter = win32::CurrentPresenter())
        presenter->Focus(*w);
    return TRUE;
}

BOOL SetWindowTextA(HWND handle, LPCSTR text) {
    // Sent rather than stored directly, so the window's procedure can handle it and other threads
    // may call. The sender waits, which keeps `text` valid meanwhile.
    return SendMessageA(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND handle, LPSTR text, int maxCount) {
    // A negative count becomes 0, since the unsigned WPARAM would turn it into a huge buffer size.
    return static_cast<int>(SendMessageA(handle, WM_GETTEXT,
                                         static_cast<WPARAM>(std::max(maxCount, 0)),
                                         reinterpret_cast<LPARAM>(text)));
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) {
    return rect != nullptr ? TRUE : FALSE;
}

LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = FindWindow(handle);
    if (w == nullptr)
        return 0;
    switch (message) {
        case WM_CLOSE:
            // `w` dangles after this, hence the immediate return.
            DestroyWindow(handle);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits are not part of the command: 0xF063 still means SC_CLOSE. Going
            // through WM_CLOSE lets the program's procedure decline.
            if ((wParam & 0xFFF0) == SC_CLOSE)
                SendMessageA(handle, WM_CLOSE, 0, 0);
            return 0;
        case WM_SETTEXT:
            w->title = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
            if (win32::Presenter* presenter = win32::CurrentPresenter())
                presenter->TitleChanged(*w);
            return TRUE;
        case WM_GETTEXT: {
            auto* out = reinterpret_cast<char*>(lParam);
            if (out == nullptr || wParam == 0)
                return 0;
            // wParam counts the terminator: a ten-character title with wParam 5 copies four
            // characters, adds the zero and returns 4.
            size_t n = std::min<size_t>(w->title.size(), wParam - 1);
            std::memcpy(out, w->title.data(), n);
            out[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        default:
            return 0;
    }
}

HDC GetDC(HWND handle) {
    if (platform::ShouldFail("GetDC"))
        return nullptr;
    Window* w = OwnWindow(handle);
    if (w == nullptr)
        return nullptr;
    // Made on first use and kept for the window's life, so repeated calls give the same handle.
    if (w->ownDC == nullptr)
        w->ownDC = reinterpret_cast<HDC>(win32::NewHandleValue());
    return w->ownDC;
}

int ReleaseDC(HWND handle, HDC dc) {
    if (platform::ShouldFail("ReleaseDC"))
        return 0;
    Window* w = FindWindow(handle);
    // Frees nothing: the device context stays usable, and the result only says whether it is this
    // window's.
    return w != nullptr && dc != nullptr && w->ownDC == dc ? 1 : 0;
}

HWND WindowFromDC(HDC dc) {
    if (dc == nullptr)
        return nullptr;
    win32::Tables& t = win32::State();
    std::lock_guard lock(t.mutex);
    // The owner test comes first because GetDC sets `ownDC` without the lock, so only the owner
    // thread may read it.
    for (const auto& [handle, w] : t.windows)
        if (win32::IsQueueOfThisThread(w->queue.get()) && w->ownDC == dc)
            return handle;
    return nullptr;
}
