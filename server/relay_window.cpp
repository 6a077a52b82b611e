/*
 * Runs the operator's window and drives the session's life around it. WinMain creates the window
 * and its controls first, because the network setup logs into the list, then calls InitNetwork and
 * hrHostGame and enters the message loop. Edits in the input line arrive as WM_COMMAND and may
 * become a broadcast, while lines logged on other threads are announced by WM_LOG_LINES_WAITING.
 * WM_DESTROY closes the session and ends the loop.
 */
#include "relay_window.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/text_fit.h"
#include "log.h"
#include "session.h"
#include "win32/presenter.h"

HWND logList = nullptr;
HWND inputLine = nullptr;

namespace {

constexpr int kTypedRoom = 256;  // 255 characters and the terminator
constexpr char kBroadcastPrefix[] = "<Server(BROADCAST)> ";
constexpr char kTitle[] = "Pelterhub";

// After a failed hrHostGame: an operator at the window keeps it without a session, told so by
// its title. Without one the failure ends the program, so that a service manager sees it.
bool RunOnWithoutSession(HWND window) {
    if (!win32::WindowsAttended()) {
        std::fprintf(stderr, "%s\n", hostFailure.c_str());
        return false;
    }
    std::string title = std::string(kTitle) + " (no session: " + hostFailure + ")";
    SetWindowTextA(window, title.c_str());
    return true;
}

}  // namespace

void CreateChildControls(HWND window, HINSTANCE instance) {
    logList = CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", nullptr,
                              WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 5, 5,
                              580, 340, window, kLogListId, instance, nullptr);
    inputLine = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", nullptr,
                                WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL,
                                5, 340, 580, 30, window, kInputLineId, instance, nullptr);
    AttachLog(logList);
}

// The line is cut to the text field of the message, so what is logged is what is sent.
void BroadcastTypedLine() {
    char typed[kTypedRoom] = {};
    GetWindowTextA(inputLine, typed, kTypedRoom);
    size_t length = std::strlen(typed);
    // EN_UPDATE comes with each edit, so an unfinished line is left alone until its newline
    // arrives.
    if (length == 0 || typed[length - 1] != '\n')
        return;
    // Enter adds CR and LF. For hi the length is 4 and the terminator goes to index 2; a lone
    // newline has length 1, where length - 2 would wrap round.
    typed[length >= 2 ? length - 2 : 0] = '\0';
    std::string line = CutToFit(std::string(kBroadcastPrefix) + typed, GAME_TEXT_BYTES - 1);
    SetWindowTextA(inputLine, "");
    AddLogLine(logList, line.c_str());
    TextMessage message = MakeTextMessage(line.c_str());
    SendToAll(&message.header);
}

LRESULT CALLBACK RelayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            CleanupNetwork();
            // The list still exists at this point, so lines queued before or during the close are
            // still added.
            AddWaitingLogLines();
            PostQuitMessage(0);
            return 0;
        case WM_COMMAND:
            // The control id is not compared; the list's notifications also come here, but with
            // other codes.
            if (HIWORD(wParam) == EN_UPDATE)
                BroadcastTypedLine();
            return 0;
        case WM_LOG_LINES_WAITING:
            AddWaitingLogLines();
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = RelayWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconId));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_MENU + 1));
    windowClass.lpszClassName = kRelayClassName;
    windowClass.hIconSm = windowClass.hIcon;
    if (RegisterClassExA(&windowClass) == 0)
        return 1;

    HWND window = CreateWindowExA(0, kRelayClassName, kTitle, WS_OVERLAPPEDWINDOW, 100, 100, 600,
                                  400, nullptr, 0, instance, nullptr);
    CreateChildControls(window, instance);
    ShowWindow(window, show);
    UpdateWindow(window);

    if (InitNetwork(window) < 0) {
        // Setup may have stopped halfway; CleanupNetwork undoes just the steps that were reached.
        CleanupNetwork();
        return 1;
    }
    if (hrHostGame(window) < 0 && !RunOnWithoutSession(window)) {
        // This sends WM_DESTROY, whose handler cleans up the network, so no separate call is
        // needed.
        DestroyWindow(window);
        UnregisterClassA(kRelayClassName, instance);
        return 1;
    }

    MSG msg;
    // GetMessageA gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    UnregisterClassA(kRelayClassName, instance);
    return static_cast<int>(msg.wParam);
}
