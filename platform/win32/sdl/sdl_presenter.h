// What the SDL2 presenter offers the other SDL-based stand-ins: the native window behind an
// HWND (for OpenGL contexts) and the keyboard and focus events (for the keyboard device).
#pragma once

#include <SDL.h>

#include "win32/types.h"

namespace win32::sdl {

struct KeyEvent {
    HWND window;
    SDL_Scancode scancode;
    bool pressed;
    bool repeat;
    DWORD timeMilliseconds;
};

// Receives keys and focus changes on the thread that pumps the window messages.
class KeyboardListener {
  public:
    virtual void OnKey(const KeyEvent& event) = 0;
    virtual void OnFocusChanged(HWND window, bool focused) = 0;

  protected:
    ~KeyboardListener() = default;
};

void AddKeyboardListener(KeyboardListener* listener);
void RemoveKeyboardListener(KeyboardListener* listener);

// The SDL window showing `window`, or null when it is not a shown top-level window.
SDL_Window* NativeWindow(HWND window);
bool HasKeyboardFocus(HWND window);

}  // namespace win32::sdl
