// Finding another process's window on the X server, for tests and benchmarks that start the
// programs as a user would.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

namespace platform::testing {

// The top-level window that `pid` has mapped and that is viewable, or 0 while it has none.
Window ViewableWindowOf(Display* display, pid_t pid);

}  // namespace platform::testing
