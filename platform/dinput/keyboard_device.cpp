// The system keyboard: a bounded buffer of key transitions, filled only while acquired.
#include <deque>
#include <mutex>

#include "dinput/dinput.h"
#include "dinput/scan_codes.h"
#include "win32/sdl/sdl_presenter.h"
#include "win32/test_hooks.h"
#include "win32/user.h"

// The extern declarations in the header give these constants external linkage; a const at this
// scope would otherwise be local to the file.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 256};
const GUID GUID_SysKeyboard = {
    0x7E1A5C01, 0x3B2D, 0x4C8F, {0x9A, 0x11, 0x5E, 0x0D, 0x4B, 0x61, 0x00, 0x01}};
const IID IID_IDirectInput8A = {
    0x7E1A5C01, 0x3B2D, 0x4C8F, {0x9A, 0x11, 0x5E, 0x0D, 0x4B, 0x61, 0x00, 0x02}};
const IID IID_IDirectInputDevice8A = {
    0x7E1A5C01, 0x3B2D, 0x4C8F, {0x9A, 0x11, 0x5E, 0x0D, 0x4B, 0x61, 0x00, 0x03}};
const GUID DIPROP_BUFFERSIZE = {
    0x7E1A5C01, 0x3B2D, 0x4C8F, {0x9A, 0x11, 0x5E, 0x0D, 0x4B, 0x61, 0x00, 0x04}};

namespace {

// Larger requests are cut to this, so a caller can never make the buffer unbounded.
constexpr DWORD kMaxBufferSize = 1024;

// Joins two sides under `mutex_`: the listener calls append key events or end the acquisition, and
// the program's calls configure the device and drain the buffer. Events are kept only between
// Acquire and the next Unacquire or loss of focus.
class KeyboardDevice final : public IDirectInputDevice8A,
                             public win32::sdl::KeyboardListener,
                             private com::RefCounted {
  public:
    // Events can arrive from here on, before a format or window is set; OnKey drops them while
    // `acquired_` is false.
    KeyboardDevice() { win32::sdl::AddKeyboardListener(this); }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return com::Answer<IDirectInputDevice8A>(this, iid, IID_IDirectInputDevice8A, object);
    }
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }

    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        std::lock_guard lock(mutex_);
        // Settings are frozen during an acquisition, so OnKey never sees them change between two
        // buffered events.
        if (acquired_)
            return DIERR_ACQUIRED;
        if (format == nullptr || format->dwSize != sizeof(DIDATAFORMAT) ||
            format->dwDataSize != 256)
            return DIERR_INVALIDPARAM;
        formatSet_ = true;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        bool exclusive = (flags & DISCL_EXCLUSIVE) != 0, shared = (flags & DISCL_NONEXCLUSIVE) != 0;
        bool foreground = (flags & DISCL_FOREGROUND) != 0,
             background = (flags & DISCL_BACKGROUND) != 0;
        // Equal values mean that both flags of a pair were given or neither was, and either is
        // refused. The window must also exist and have no parent.
        if (exclusive == shared || foreground == background || !IsWindow(window) ||
            GetParent(window) != nullptr)
            return DIERR_INVALIDPARAM;
        std::lock_guard lock(mutex_);
        if (acquired_)
            return DIERR_ACQUIRED;
        window_ = window;
        foregroundOnly_ = foreground;
        return DI_OK;
    }

    HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) override {
        // The size must be checked before the cast below, which reads past the header.
        if (!(property == DIPROP_BUFFERSIZE) || header == nullptr ||
            header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER) ||
            header->dwHow != DIPH_DEVICE || header->dwObj != 0)
            return DIERR_INVALIDPARAM;
        std::lock_guard lock(mutex_);
        if (acquired_)
            return DIERR_ACQUIRED;
        DWORD wanted = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        // A request for 5000 becomes 1024. A request for 0 is accepted and turns buffering off, so
        // GetDeviceData then fails.
        capacity_ = wanted < kMaxBufferSize ? wanted : kMaxBufferSize;
        return DI_OK;
    }

    HRESULT Acquire() override {
        if (platform::ShouldFail("IDirectInputDevice8A::Acquire"))
            return DIERR_OTHERAPPHASPRIO;
        std::lock_guard lock(mutex_);
        // Both SetDataFormat and SetCooperativeLevel must have succeeded; the buffer size may
        // still be unset.
        if (!formatSet_ || window_ == nullptr)
            return DIERR_INVALIDPARAM;
        // A repeated Acquire leaves the buffered events in place.
        if (acquired_)
            return DI_NOEFFECT;
        if (foregroundOnly_ && !win32::sdl::HasKeyboardFocus(window_))
            return DIERR_OTHERAPPHASPRIO;
        acquired_ = true;
        // A fresh acquisition drops an unreported loss.
        lost_ = false;
        ClearBuffer();
        return DI_OK;
    }

    HRESULT Unacquire() override {
        std::lock_guard lock(mutex_);
        if (!acquired_)
            return DI_NOEFFECT;
        // `lost_` stays false here, so a read after a deliberate Unacquire gives
        // DIERR_NOTACQUIRED, not DIERR_INPUTLOST.
        acquired_ = false;
        ClearBuffer();
        return DI_OK;
    }

    HRESULT GetDeviceData(DWORD objectDataSize, DIDEVICEOBJECTDATA* data, DWORD* inOut,
                          DWORD flags) override {
        if (objectDataSize != sizeof(DIDEVICEOBJECTDATA) || inOut == nullptr ||
            (flags & ~DIGDD_PEEK) != 0)
            return DIERR_INVALIDPARAM;
        std::lock_guard lock(mutex_);
        // The count is saved and then zeroed, so the failures below report no events delivered.
        DWORD wanted = *inOut;
        *inOut = 0;
        if (!acquired_) {
            HRESULT result = lost_ ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
            // Cleared once reported, so the caller learns of the loss a single time.
            lost_ = false;
            return result;
        }
        if (capacity_ == 0)
            return DIERR_NOTBUFFERED;
        // A null buffer with a count only removes events, as a flush does.
        DWORD count = wanted < buffer_.size() ? wanted : static_cast<DWORD>(buffer_.size());
        // With 5 events buffered and room for 3, the oldest 3 are copied and 2 remain; with
        // DIGDD_PEEK all 5 remain.
        for (DWORD i = 0; i < count && data != nullptr; ++i)
            data[i] = buffer_[i];
        if ((flags & DIGDD_PEEK) == 0)
            buffer_.erase(buffer_.begin(), buffer_.begin() + count);
        *inOut = count;
        // Events are delivered along with the overflow result. The flag is cleared even by a peek,
        // so the next read gives DI_OK unless more events were dropped.
        HRESULT result = overflowed_ ? DI_BUFFEROVERFLOW : DI_OK;
        overflowed_ = false;
        return result;
    }

    void OnKey(const win32::sdl::KeyEvent& event) override {
        // 0 stands for a key without a DIK_ code, which is ignored.
        DWORD key = dinput::KeyCodeOf(event.scancode);
        if (key == 0 || event.repeat)
            return;  // the device reports transitions, not auto-repeat
        std::lock_guard lock(mutex_);
        // A background device takes keys whichever window they came from.
        if (!acquired_ || (foregroundOnly_ && event.window != window_))
            return;
        // A full buffer keeps its oldest events and drops the new one. After an overflow a caller
        // may have missed a release and should not rely on its record of which keys are down.
        if (buffer_.size() >= capacity_) {
            overflowed_ = true;
            return;
        }
        buffer_.push_back(
            {key, event.pressed ? 0x80u : 0u, event.timeMilliseconds, ++sequence_, 0});
    }

    void OnFocusChanged(HWND window, bool focused) override {
        std::lock_guard lock(mutex_);
        // Gaining focus does nothing here: the program has to call Acquire again. A background
        // device is not affected by focus.
        if (!focused && foregroundOnly_ && acquired_ && window == window_) {
            acquired_ = false;
            lost_ = true;
            ClearBuffer();
        }
    }

  private:
    // Private, since the object is deleted by ReleaseCount when the last reference goes. Removing
    // the listener ends the registration made in the constructor.
    ~KeyboardDevice() override { win32::sdl::RemoveKeyboardListener(this); }

    // Called with `mutex_` held. It must not lock it again, because std::mutex is not recursive.
    void ClearBuffer() {
        buffer_.clear();
        overflowed_ = false;
    }

    // Guards all the fields below.
    std::mutex mutex_;
    HWND window_ = nullptr;
    bool foregroundOnly_ = false;
    bool formatSet_ = false;
    bool acquired_ = false;
    // Set only while `acquired_` is false, after a loss of focus that has not been reported yet.
    bool lost_ = false;
    bool overflowed_ = false;
    // Number of events, at most kMaxBufferSize.
    DWORD capacity_ = 0;
    // Not reset by Acquire or ClearBuffer, so numbers keep rising across acquisitions.
    DWORD sequence_ = 0;
    std::deque<DIDEVICEOBJECTDATA> buffer_;
};

// Holds no state beyond its reference count; its work is to check requests and make keyboard
// devices.
class DirectInput final : public IDirectInput8A, private com::RefCounted {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return com::Answer<IDirectInput8A>(this, iid, IID_IDirectInput8A, object);
    }
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }

    HRESULT CreateDevice(REFGUID device, IDirectInputDevice8A** created, IUnknown* outer) override {
        if (created == nullptr)
            return DIERR_INVALIDPARAM;
        *created = nullptr;
        if (outer != nullptr)
            return DIERR_NOINTERFACE;
        // The system keyboard is the one device on offer.
        if (!(device == GUID_SysKeyboard))
            return DIERR_DEVICENOTREG;
        if (platform::ShouldFail("IDirectInput8A::CreateDevice"))
            return DIERR_DEVICENOTREG;
        *created = new KeyboardDevice();
        return DI_OK;
    }

  private:
    ~DirectInput() override = default;
};

}  // namespace

// Each kind of bad argument has its own result, and `object` is nulled first, so a failure after
// that leaves the caller with null.
HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, void** object,
                           IUnknown* outer) {
    if (object == nullptr)
        return DIERR_INVALIDPARAM;
    *object = nullptr;
    if (instance == nullptr || outer != nullptr)
        return DIERR_INVALIDPARAM;
    if (version != DIRECTINPUT_VERSION)
        return DIERR_OLDDIRECTINPUTVERSION;
    // Stricter than QueryInterface on the object itself, which also answers to IID_IUnknown.
    if (!(iid == IID_IDirectInput8A))
        return DIERR_NOINTERFACE;
    // Checked after the arguments, so a forced failure does not hide a wrong call.
    if (platform::ShouldFail("DirectInput8Create"))
        return DIERR_NOTINITIALIZED;
    *object = static_cast<IDirectInput8A*>(new DirectInput());
    return DI_OK;
}
