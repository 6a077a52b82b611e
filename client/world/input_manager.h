// The keyboard as a table of keys held down, read from the buffered keyboard device.
#pragma once

#include "dinput/dinput.h"
#include "win32/types.h"

class InputManager {
  public:
    using KeyCallback = void (*)(DWORD key);

    InputManager() = default;
    // Creates and acquires the keyboard for `window`; the first failing result, or 0.
    HRESULT Init(HWND window);
    void SetKeyDownCallback(KeyCallback callback) { onKeyDown = callback; }
    void SetKeyUpCallback(KeyCallback callback) { onKeyUp = callback; }
    // Applies the key events buffered since the last call; always 0.
    HRESULT Poll(HWND window);
    // Gives the device back; safe to call repeatedly and before Init.
    void Release();

    unsigned char keys[256] = {};

  private:
    static constexpr DWORD kBufferedEvents = 16;

    IDirectInput8A* directInput = nullptr;
    IDirectInputDevice8A* keyboard = nullptr;
    KeyCallback onKeyDown = nullptr;
    KeyCallback onKeyUp = nullptr;
};
