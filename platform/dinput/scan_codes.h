// SDL's scan codes (USB usage ids) to the PC scan codes that DirectInput calls key codes.
#pragma once

#include <SDL.h>

#include "win32/types.h"

namespace dinput {

// 0 for keys a PC keyboard does not have.
DWORD KeyCodeOf(SDL_Scancode scancode);

}  // namespace dinput
