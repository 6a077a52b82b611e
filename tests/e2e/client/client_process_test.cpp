// The real game binary, started as a player would start it.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Child {
    pid_t pid = -1;
    int errorPipe = -1;
};

Child Start(bool withDisplay) {
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        if (!withDisplay) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
        }
        execl(PELTER_BINARY, "Pelter", nullptr);
        _exit(127);
    }
    close(pipeEnds[1]);
    child.errorPipe = pipeEnds[0];
    return child;
}

// Waits up to `seconds` for the child; its exit code, or -1 when it did not end normally.
int WaitForExit(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -2;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

::Window FindTopLevel(Display* display, const char* title) {
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name != nullptr) {
            if (std::strcmp(name, title) == 0)
                found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// What a window manager sends when the user clicks the close box.
void AskToClose(Display* display, ::Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

TEST(ClientProcess, OpensItsWindowAndEndsWithZeroWhenClosed) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "needs an X display";
    Child child = Start(true);
    ::Window window = 0;
    for (int i = 0; i < 200 && window == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        window = FindTopLevel(display, "OpenGL");
    }
    ASSERT_NE(window, 0u) << "no window titled OpenGL appeared";
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 600);
    AskToClose(display, window);
    EXPECT_EQ(WaitForExit(child.pid, 10), 0);
    EXPECT_EQ(ReadAll(child.errorPipe).find("ERROR"), std::string::npos);
    XCloseDisplay(display);
}

TEST(ClientProcess, WithoutADisplayReportsTheFailingStepAndEnds) {
    Child child = Start(false);
    EXPECT_EQ(WaitForExit(child.pid, 10), 0);
    EXPECT_NE(ReadAll(child.errorPipe).find("ERROR: Window Creation Error."), std::string::npos);
}

}  // namespace
