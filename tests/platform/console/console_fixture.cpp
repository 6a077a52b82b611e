/*
 * Builds a window with a list box and an edit control and records what its window procedure
 * receives. The procedure is a free function without access to a fixture object, so the records
 * are static; each constructor resets them before creating its window, and two fixtures alive at
 * once would share them.
 */
#include "console_fixture.h"

namespace {

constexpr UINT_PTR kEditId = 7;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && HIWORD(wParam) == EN_UPDATE && LOWORD(wParam) == kEditId) {
        char text[512] = {};
        GetWindowTextA(reinterpret_cast<HWND>(lParam), text, sizeof text);
        ConsoleWindowTest::updates.emplace_back(text);
        std::string typed = text;
        // The clearing below notifies again, so this procedure runs nested and adds "" to updates;
        // that text does not end in a line feed, which stops the recursion.
        if (ConsoleWindowTest::clearOnEnter && typed.ends_with('\n')) {
            ConsoleWindowTest::entered.push_back(typed);
            SetWindowTextA(reinterpret_cast<HWND>(lParam), "");
        }
        return 0;
    }
    if (message == WM_CLOSE) {
        // The default handling would destroy the window; keeping it lets one test count several
        // closes.
        ++ConsoleWindowTest::closes;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

ConsoleWindowTest::ConsoleWindowTest() {
    updates.clear();
    entered.clear();
    clearOnEnter = false;
    closes = 0;
    WNDCLASSEXA c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = RecordingProc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "ConsoleTest";
    RegisterClassExA(&c);
    main = CreateWindowExA(0, "ConsoleTest", "Console Test", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400,
                           nullptr, 0, c.hInstance, nullptr);
    list = CreateWindowExA(0, "LISTBOX", nullptr, WS_CHILD | WS_VISIBLE, 5, 5, 580, 160, main, 1,
                           c.hInstance, nullptr);
    edit = CreateWindowExA(0, "EDIT", nullptr, WS_CHILD | WS_VISIBLE | ES_MULTILINE, 5, 340, 580,
                           30, main, kEditId, c.hInstance, nullptr);
    ShowWindow(main, SW_SHOW);
}

ConsoleWindowTest::~ConsoleWindowTest() {
    // The children go with their parent, and a class can be unregistered only when none of its
    // windows is left.
    DestroyWindow(main);
    UnregisterClassA("ConsoleTest", GetModuleHandleA(nullptr));
}

void ConsoleWindowTest::Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

std::string ConsoleWindowTest::InputText() const {
    char text[512] = {};
    GetWindowTextA(edit, text, sizeof text);
    return text;
}
