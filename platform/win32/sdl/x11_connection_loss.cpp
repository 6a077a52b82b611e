#include "win32/sdl/x11_connection_loss.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace win32::sdl {

namespace {

// Xlib's own handler calls exit(), whose handlers and static destructors tear down SDL windows
// and GL contexts through the dead connection and wait for its replies for ever. Nothing may
// touch the connection any more, so the program ends here without running any of them: the
// sound mixer and the session stop with the process, unflushed.
int EndProgram(Display* display) {
    char line[512];
    int length = std::snprintf(line, sizeof line, "%s: lost the connection to the display %s\n",
                               program_invocation_short_name, DisplayString(display));
    if (length > 0) {
        size_t size = std::min(static_cast<size_t>(length), sizeof line - 1);
        line[size - 1] = '\n';  // also when a very long name was cut short
        [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line, size);
    }
    _exit(1);
}

}  // namespace

// SDL loads libX11 at run time, but into this process, where it is the library this file is
// linked with: the handler set here is the one Xlib calls for SDL's connection too.
void EndProgramWhenX11ConnectionIsLost() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && strcasecmp(driver, "x11") == 0)
        XSetIOErrorHandler(EndProgram);
}

}  // namespace win32::sdl
