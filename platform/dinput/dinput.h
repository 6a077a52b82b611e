// The buffered system keyboard of DirectInput 8, fed by the SDL2 presenter's key events.
#pragma once

#include "com/com.h"
#include "win32/types.h"

// One key transition. Callers pass the size of this struct to GetDeviceData, which refuses any
// other size.
struct DIDEVICEOBJECTDATA {
    DWORD dwOfs;        // the key's DIK_ code
    DWORD dwData;       // 0x80 when pressed
    DWORD dwTimeStamp;  // milliseconds
    // Goes up by one for each event stored; an event dropped from a full buffer uses no number.
    DWORD dwSequence;
    // The keyboard fills in 0.
    DWORD uAppData;
};
// Five 4-byte fields without padding.
static_assert(sizeof(DIDEVICEOBJECTDATA) == 20);

// Starts each property struct. SetProperty receives a pointer to this part and uses the sizes to
// confirm what follows it.
struct DIPROPHEADER {
    // Size of the whole property struct, 20 for DIPROPDWORD.
    DWORD dwSize;
    // Size of this header alone, 16.
    DWORD dwHeaderSize;
    // The keyboard requires 0 here, together with DIPH_DEVICE in dwHow.
    DWORD dwObj;
    DWORD dwHow;
};

// `diph` must stay the first member, because the device casts the header pointer back to this
// type.
struct DIPROPDWORD {
    DIPROPHEADER diph;
    // For DIPROP_BUFFERSIZE, the number of events to hold, not bytes.
    DWORD dwData;
};
static_assert(sizeof(DIPROPDWORD) == 20);

struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwDataSize;  // bytes of device state: 256 for the keyboard
};
extern const DIDATAFORMAT c_dfDIKeyboard;

extern const GUID GUID_SysKeyboard;
extern const IID IID_IDirectInput8A;
extern const IID IID_IDirectInputDevice8A;
// The one property the keyboard accepts.
extern const GUID DIPROP_BUFFERSIZE;

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;
// SetCooperativeLevel wants exactly one of the first two flags and exactly one of the last two.
// DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, 0x6, is accepted; 0x3 is not.
constexpr DWORD DISCL_EXCLUSIVE = 0x1;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
constexpr DWORD DISCL_FOREGROUND = 0x4;
constexpr DWORD DISCL_BACKGROUND = 0x8;
constexpr DWORD DIPH_DEVICE = 0;
// Reads events without removing them from the buffer.
constexpr DWORD DIGDD_PEEK = 0x1;

constexpr HRESULT DI_OK = S_OK;
// Shares its value with DI_BUFFEROVERFLOW, so the meaning depends on the method that returned it.
// Both count as success: a caller testing just for failure will not notice lost events.
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DI_BUFFEROVERFLOW = S_FALSE;
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DIERR_DEVICENOTREG = REGDB_E_CLASSNOTREG;
// Acquire returns this when a foreground device's window lacks the keyboard focus.
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000C);
// Reported once after focus loss ended the acquisition; later reads give DIERR_NOTACQUIRED until
// the device is acquired again.
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001E);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015);
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AA);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047E);
// GetDeviceData returns this while the buffer size is 0, as it is until DIPROP_BUFFERSIZE is set.
constexpr HRESULT DIERR_NOTBUFFERED = static_cast<HRESULT>(0x80040207);

// Set the data format, the cooperative level and the buffer size first, in any order, then
// Acquire. The setters answer DIERR_ACQUIRED while the device is acquired.
struct IDirectInputDevice8A : IUnknown {
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    // `inOut` brings in the room in `data`, counted in events, and takes back the number
    // delivered.
    virtual HRESULT GetDeviceData(DWORD objectDataSize, DIDEVICEOBJECTDATA* data, DWORD* inOut,
                                  DWORD flags) = 0;

  protected:
    // Protected, so that holders of the interface let go through Release and cannot delete it.
    ~IDirectInputDevice8A() = default;
};

struct IDirectInput8A : IUnknown {
    // The new device carries one reference, which the caller must release.
    virtual HRESULT CreateDevice(REFGUID device, IDirectInputDevice8A** created,
                                 IUnknown* outer) = 0;

  protected:
    ~IDirectInput8A() = default;
};

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, void** object,
                           IUnknown* outer);

// Key codes are the PC keyboard's scan codes; extended keys carry 0x80.
constexpr DWORD DIK_ESCAPE = 0x01;
// Digits 1 to 9 run from 0x02 to 0x0A, so digit d has code d + 1, and 0 comes after 9.
constexpr DWORD DIK_1 = 0x02;
constexpr DWORD DIK_0 = 0x0B;
constexpr DWORD DIK_MINUS = 0x0C;
constexpr DWORD DIK_EQUALS = 0x0D;
constexpr DWORD DIK_BACK = 0x0E;
constexpr DWORD DIK_TAB = 0x0F;
// Letters follow their places on the keyboard, row by row, so a code cannot be computed from the
// alphabet.
constexpr DWORD DIK_Q = 0x10;
constexpr DWORD DIK_W = 0x11;
constexpr DWORD DIK_E = 0x12;
constexpr DWORD DIK_R = 0x13;
constexpr DWORD DIK_T = 0x14;
constexpr DWORD DIK_Y = 0x15;
constexpr DWORD DIK_U = 0x16;
constexpr DWORD DIK_I = 0x17;
constexpr DWORD DIK_O = 0x18;
constexpr DWORD DIK_P = 0x19;
constexpr DWORD DIK_LBRACKET = 0x1A;
constexpr DWORD DIK_RBRACKET = 0x1B;
constexpr DWORD DIK_RETURN = 0x1C;
constexpr DWORD DIK_LCONTROL = 0x1D;
constexpr DWORD DIK_A = 0x1E;
constexpr DWORD DIK_S = 0x1F;
constexpr DWORD DIK_D = 0x20;
constexpr DWORD DIK_F = 0x21;
constexpr DWORD DIK_G = 0x22;
constexpr DWORD DIK_H = 0x23;
constexpr DWORD DIK_J = 0x24;
constexpr DWORD DIK_K = 0x25;
constexpr DWORD DIK_L = 0x26;
constexpr DWORD DIK_SEMICOLON = 0x27;
constexpr DWORD DIK_APOSTROPHE = 0x28;
constexpr DWORD DIK_GRAVE = 0x29;
constexpr DWORD DIK_LSHIFT = 0x2A;
constexpr DWORD DIK_BACKSLASH = 0x2B;
constexpr DWORD DIK_Z = 0x2C;
constexpr DWORD DIK_X = 0x2D;
constexpr DWORD DIK_C = 0x2E;
constexpr DWORD DIK_V = 0x2F;
constexpr DWORD DIK_B = 0x30;
constexpr DWORD DIK_N = 0x31;
constexpr DWORD DIK_M = 0x32;
constexpr DWORD DIK_COMMA = 0x33;
constexpr DWORD DIK_PERIOD = 0x34;
constexpr DWORD DIK_SLASH = 0x35;
constexpr DWORD DIK_RSHIFT = 0x36;
constexpr DWORD DIK_MULTIPLY = 0x37;
constexpr DWORD DIK_LMENU = 0x38;
constexpr DWORD DIK_SPACE = 0x39;
constexpr DWORD DIK_CAPITAL = 0x3A;
constexpr DWORD DIK_F1 = 0x3B;
constexpr DWORD DIK_F2 = 0x3C;
constexpr DWORD DIK_F3 = 0x3D;
constexpr DWORD DIK_F4 = 0x3E;
constexpr DWORD DIK_F5 = 0x3F;
constexpr DWORD DIK_F6 = 0x40;
constexpr DWORD DIK_F7 = 0x41;
constexpr DWORD DIK_F8 = 0x42;
constexpr DWORD DIK_F9 = 0x43;
constexpr DWORD DIK_F10 = 0x44;
constexpr DWORD DIK_NUMLOCK = 0x45;
constexpr DWORD DIK_SCROLL = 0x46;
// The keypad also runs by position, 7-8-9 first with minus and plus in between, so its digits are
// not consecutive.
constexpr DWORD DIK_NUMPAD7 = 0x47;
constexpr DWORD DIK_NUMPAD8 = 0x48;
constexpr DWORD DIK_NUMPAD9 = 0x49;
constexpr DWORD DIK_SUBTRACT = 0x4A;
constexpr DWORD DIK_NUMPAD4 = 0x4B;
constexpr DWORD DIK_NUMPAD5 = 0x4C;
constexpr DWORD DIK_NUMPAD6 = 0x4D;
constexpr DWORD DIK_ADD = 0x4E;
constexpr DWORD DIK_NUMPAD1 = 0x4F;
constexpr DWORD DIK_NUMPAD2 = 0x50;
constexpr DWORD DIK_NUMPAD3 = 0x51;
constexpr DWORD DIK_NUMPAD0 = 0x52;
constexpr DWORD DIK_DECIMAL = 0x53;
constexpr DWORD DIK_OEM_102 = 0x56;
// F11 and F12 do not continue from F10, which is 0x44.
constexpr DWORD DIK_F11 = 0x57;
constexpr DWORD DIK_F12 = 0x58;
// Return's 0x1C with 0x80 added. In the same way right Control is 0x1D + 0x80, and Home is keypad
// 7's 0x47 + 0x80.
constexpr DWORD DIK_NUMPADENTER = 0x9C;
constexpr DWORD DIK_RCONTROL = 0x9D;
constexpr DWORD DIK_DIVIDE = 0xB5;
constexpr DWORD DIK_SYSRQ = 0xB7;
constexpr DWORD DIK_RMENU = 0xB8;
constexpr DWORD DIK_PAUSE = 0xC5;
constexpr DWORD DIK_HOME = 0xC7;
constexpr DWORD DIK_UP = 0xC8;
constexpr DWORD DIK_PRIOR = 0xC9;
constexpr DWORD DIK_LEFT = 0xCB;
constexpr DWORD DIK_RIGHT = 0xCD;
constexpr DWORD DIK_END = 0xCF;
constexpr DWORD DIK_DOWN = 0xD0;
constexpr DWORD DIK_NEXT = 0xD1;
constexpr DWORD DIK_INSERT = 0xD2;
constexpr DWORD DIK_DELETE = 0xD3;
constexpr DWORD DIK_LWIN = 0xDB;
constexpr DWORD DIK_RWIN = 0xDC;
// The highest code here, within the 256 bytes of the keyboard's data format.
constexpr DWORD DIK_APPS = 0xDD;
