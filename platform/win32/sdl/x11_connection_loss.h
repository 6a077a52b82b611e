// Ends the program at once when its X display goes away.
#pragma once

namespace win32::sdl {

// Call once SDL's video is up. When SDL drives an X11 display, a lost connection to it (the
// server was stopped or died) makes the program say so in one line on standard error and end
// with status 1 straight away. Does nothing under other video drivers.
void EndProgramWhenX11ConnectionIsLost();

}  // namespace win32::sdl
