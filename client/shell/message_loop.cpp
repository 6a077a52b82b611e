/*
 * Waiting messages go first, one a pass; an idle pass runs a frame, polls the keys for the next
 * frame and shows the picture.
 */
#include "shell/message_loop.h"

#include "shell/main_window.h"
#include "shell/startup.h"

int RunMessageLoop() {
    MSG msg{};
    for (;;) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else {
            theGame->RunFrame();
            theInput->Poll(mainWindow);
            glFlush();
            SwapBuffers(mainDC);
        }
    }
    DestroyMainWindow();
    theInput->Release();
    return static_cast<int>(msg.wParam);
}
