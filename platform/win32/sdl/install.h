// The game's presenter: its windows on an SDL2 display. A program calls this once, before it
// makes its first window.
#pragma once

namespace win32::sdl {

void InstallPresenter();

}  // namespace win32::sdl
