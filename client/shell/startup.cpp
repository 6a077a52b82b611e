#include "shell/startup.h"

#include "shell/main_window.h"
#include "shell/message_loop.h"

bool StartUp(bool fullscreenWanted) {
    return CreateMainWindow("OpenGL", 800, 600, 32, fullscreenWanted);
}

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (!StartUp(false))
        return 0;
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    RunMessageLoop();
    return 0;
}
