/*
 * Finds a process's window by walking the direct children of the root window and comparing the
 * process id each one declares with the one wanted. The first viewable match in the server's
 * stacking order, bottom to top, wins.
 */
#include "testing/x11_window.h"

#include <X11/Xatom.h>

namespace platform::testing {

namespace {

// The process that says it owns the window (_NET_WM_PID), or -1.
pid_t WindowPid(Display* display, Window window) {
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return -1;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    pid_t pid = -1;
    // Xlib hands 32-bit property items back as longs, hence the unsigned long read below. A
    // property of another type yields count 0, which leaves the pid at -1.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && count == 1)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr)
        XFree(data);
    return pid;
}

}  // namespace

Window ViewableWindowOf(Display* display, pid_t pid) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        if (WindowPid(display, children[i]) == pid &&
            XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable)
            found = children[i];
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

}  // namespace platform::testing
