#include "shell/message_loop.h"

#include "shell/main_window.h"

namespace {

void RunIdleFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFlush();
    SwapBuffers(mainDC);
}

}  // namespace

int RunMessageLoop() {
    MSG msg{};
    for (;;) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else {
            RunIdleFrame();
        }
    }
    DestroyMainWindow();
    return static_cast<int>(msg.wParam);
}
