// From starting the process to its first frame on the screen: the game against an empty SDL2
// OpenGL window, started in turns. The frame counts as shown when the middle of the window's
// client area is no longer black (the virtual display's background); both programs draw
// something other than black there.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "report.h"
#include "testing/x11_window.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 10;

bool MiddleIsDrawn(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    XImage* image = XGetImage(display, window, attributes.width / 2, attributes.height / 2, 1, 1,
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    bool drawn = (XGetPixel(image, 0, 0) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    return drawn;
}

// Milliseconds from fork to the first frame, or -1 when none came within 20 s.
double TimeToFirstFrame(Display* display, const char* program) {
    Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(PELTER_ASSETS_DIR) == 0)
            execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    double ms = -1;
    Window window = 0;
    while (Clock::now() - start < std::chrono::seconds(20)) {
        if (window == 0)
            window = platform::testing::ViewableWindowOf(display, pid);
        if (window != 0 && MiddleIsDrawn(display, window)) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return ms;
}

// Windows of programs that just ended vanish between two requests.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

int main() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 1;
    XSetErrorHandler(IgnoreXError);
    std::vector<double> game, empty;
    for (int round = 0; round < kRounds; ++round) {
        game.push_back(TimeToFirstFrame(display, PELTER_BINARY));
        empty.push_back(TimeToFirstFrame(display, EMPTY_GL_WINDOW));
    }
    bench::Print({"start-up to first frame", bench::Median(game), bench::Median(empty), "ms",
                  "empty SDL2 GL window", bench::Goal::kAtMost, 2});
    XCloseDisplay(display);
    return 0;
}
