/*
 * Opens the system keyboard through DirectInput and turns its buffered press and release events
 * into the keys table. Init configures the device before acquiring it; Poll then applies events in
 * order, and when the device is lost tries to take it back. Both callbacks must be set before Poll
 * meets an event.
 */
#include "world/input_manager.h"

#include "win32/kernel.h"

HRESULT InputManager::Init(HWND window) {
    Release();
    HRESULT hr =
        DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                           reinterpret_cast<void**>(&directInput), nullptr);
    if (FAILED(hr))
        return hr;
    hr = directInput->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr);
    if (FAILED(hr))
        return hr;
    hr = keyboard->SetDataFormat(&c_dfDIKeyboard);
    if (FAILED(hr))
        return hr;
    hr = keyboard->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    if (FAILED(hr))
        return hr;
    // GetDeviceData returns events only from a device with a buffer, and the size can be set only
    // while the device is not acquired.
    DIPROPDWORD bufferSize{};
    bufferSize.diph.dwSize = sizeof(DIPROPDWORD);
    bufferSize.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    bufferSize.diph.dwObj = 0;
    bufferSize.diph.dwHow = DIPH_DEVICE;
    bufferSize.dwData = kBufferedEvents;
    hr = keyboard->SetProperty(DIPROP_BUFFERSIZE, &bufferSize.diph);
    if (FAILED(hr))
        return hr;
    keyboard->Acquire();  // the window need not have the focus yet
    return 0;
}

HRESULT InputManager::Poll(HWND) {
    if (keyboard == nullptr)
        return 0;
    DIDEVICEOBJECTDATA events[kBufferedEvents];
    DWORD count = kBufferedEvents;
    HRESULT hr = keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &count, 0);
    if (hr != DI_OK) {
        // Lost or overflowed: this batch is dropped and the device taken back when possible.
        while (keyboard->Acquire() == DIERR_INPUTLOST) {
        }
        return 0;
    }
    for (DWORD i = 0; i < count; ++i) {
        DWORD code = events[i].dwOfs & 0xFF;
        // The high bit is set for a press and clear for a release; the callback runs before the
        // table changes.
        if ((events[i].dwData & 0x80) != 0) {
            onKeyDown(code);
            keys[code] = 1;
        } else {
            onKeyUp(code);
            keys[code] = 0;
        }
    }
    return 0;
}

void InputManager::Release() {
    // The device goes before the DirectInput object that created it.
    if (keyboard != nullptr) {
        keyboard->Unacquire();
        keyboard->Release();
        keyboard = nullptr;
    }
    if (directInput != nullptr) {
        directInput->Release();
        directInput = nullptr;
    }
}
