// A console window for driving the terminal presenter from a test: a log, an input line whose
// entered lines are logged, with --tick a background thread that ticks into the log, and with
// --box a message box before the loop.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "win32/console/install.h"
#include "win32/windows.h"

namespace {

constexpr UINT WM_TICK = WM_APP + 1;
HWND logList = nullptr;
HWND inputLine = nullptr;

void Log(const std::string& text) {
    SendMessageA(logList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    LRESULT count = SendMessageA(logList, LB_GETCOUNT, 0, 0);
    // Adding a line does not scroll the list, but selecting one does: the newest line is selected
    // to bring it into view, and the selection is then cleared, which keeps the view.
    SendMessageA(logList, LB_SETCURSEL, static_cast<WPARAM>(count - 1), 0);
    SendMessageA(logList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

LRESULT CALLBACK DemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            if (HIWORD(wParam) != EN_UPDATE)
                return 0;
            char text[256] = {};
            GetWindowTextA(inputLine, text, sizeof text);
            size_t n = std::strlen(text);
            // Enter leaves "\r\n" at the end of the text. For "hi\r\n" n is 4, so the cut at index
            // 2 leaves "hi"; the check for n < 2 keeps that index from wrapping below zero.
            if (n < 2 || text[n - 1] != '\n')
                return 0;
            text[n - 2] = '\0';
            // Clearing the input line notifies again and re-enters this case with an empty text,
            // which the length check turns away. The typed line survives in the local copy.
            SetWindowTextA(inputLine, "");
            Log(std::string("typed: ") + text);
            return 0;
        }
        case WM_TICK:
            Log("tick " + std::to_string(wParam));
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    win32::console::InstallPresenter();
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = DemoProc;
    c.hInstance = instance;
    c.lpszClassName = "ConsoleDemo";
    RegisterClassExA(&c);
    HWND window = CreateWindowExA(0, "ConsoleDemo", "Console Demo", WS_OVERLAPPEDWINDOW, 100, 100,
                                  600, 400, nullptr, 0, instance, nullptr);
    logList = CreateWindowExA(0, "LISTBOX", nullptr, WS_CHILD | WS_VISIBLE, 5, 5, 580, 340, window,
                              1, instance, nullptr);
    inputLine = CreateWindowExA(0, "EDIT", nullptr, WS_CHILD | WS_VISIBLE | ES_MULTILINE, 5, 340,
                                580, 30, window, 2, instance, nullptr);
    ShowWindow(window, SW_SHOW);
    for (int i = 0; i < 40; ++i)
        Log("early " + std::to_string(i));
    bool tick = false;
    for (int i = 1; i < argc; ++i) {
        // The box is modal, so this loop waits here until it is answered, and ticking starts only
        // afterwards.
        if (std::strcmp(argv[i], "--box") == 0)
            MessageBoxA(window, "Demo text", "Demo Caption", MB_ICONERROR);
        tick = tick || std::strcmp(argv[i], "--tick") == 0;
    }

    std::atomic<bool> running{true};
    // The thread is started even without --tick, when its loop ends at once, so the join below
    // holds in both cases. It posts its ticks instead of calling Log, which leaves the list box to
    // the window's thread.
    std::thread ticker([&] {
        for (WPARAM n = 0; running && tick; ++n) {
            PostMessageA(window, WM_TICK, n, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    // This has to come before the join, or a ticking thread would never end; the join then waits
    // for at most about one sleep.
    running = false;
    ticker.join();
    return static_cast<int>(msg.wParam);
}
