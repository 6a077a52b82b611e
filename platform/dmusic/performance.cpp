// The performance: owns the mixer from InitAudio on, with an optional default path, and
// starts segments on it. Releasing the last reference closes the output device.
#include <memory>

#include "dmusic/audio_path.h"
#include "dmusic/dmusic.h"
#include "dmusic/mixer.h"
#include "dmusic/segment.h"
#include "win32/test_hooks.h"

const CLSID CLSID_DirectMusicPerformance = {
    0x6b3c1e21, 0x52a4, 0x4c1e, {0x9a, 0x31, 0x70, 0x0e, 0x2d, 0x41, 0x5c, 0x21}};

namespace dmusic {
namespace {

// PlaySegmentEx refuses a call that sets a bit outside this mask.
constexpr DWORD kKnownPlayFlags = DMUS_SEGF_SECONDARY | DMUS_SEGF_DEFAULT;

bool IsPathType(DWORD type) {
    return type == DMUS_APATH_SHARED_STEREOPLUSREVERB || type == DMUS_APATH_DYNAMIC_3D ||
           type == DMUS_APATH_DYNAMIC_MONO || type == DMUS_APATH_DYNAMIC_STEREO;
}

class Performance final : public IDirectMusicPerformance8,
                          public com::RefCounted,
                          public MixerUser {
  public:
    // The mixer is closed explicitly rather than left to the shared_ptr, because MixerInUse hands
    // out copies that can keep the Mixer object alive after this destructor.
    ~Performance() override {
        if (defaultPath_ != nullptr)
            defaultPath_->Release();
        if (mixer_ != nullptr)
            mixer_->Close();
    }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return com::Answer<IDirectMusicPerformance8>(this, iid, IID_IDirectMusicPerformance8,
                                                     object);
    }
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    std::shared_ptr<Mixer> MixerInUse() const override { return mixer_; }

    HRESULT InitAudio(IDirectMusic** music, IDirectSound** sound, HWND, DWORD defaultPathType,
                      DWORD, DWORD, DMUS_AUDIOPARAMS* params) override {
        if (platform::ShouldFail("InitAudio"))
            return E_FAIL;
        // A successful InitAudio can't be repeated. A failed Open leaves mixer_ null, so the call
        // may be tried again.
        if (mixer_ != nullptr)
            return E_UNEXPECTED;
        if (music != nullptr || sound != nullptr || params != nullptr)
            return E_NOTIMPL;
        // Type 0 means no default path, and PlaySegmentEx must then be given one on each call.
        if (defaultPathType != 0 && !IsPathType(defaultPathType))
            return E_INVALIDARG;
        mixer_ = Mixer::Open();
        if (mixer_ == nullptr)
            return E_FAIL;
        if (defaultPathType != 0)
            defaultPath_ = new AudioPath(mixer_, defaultPathType == DMUS_APATH_DYNAMIC_3D, true);
        return S_OK;
    }

    HRESULT CreateStandardAudioPath(DWORD type, DWORD, BOOL activate,
                                    IDirectMusicAudioPath8** path) override {
        // The result is nulled before the remaining checks, so a later failure leaves the caller
        // with null and not a stale pointer.
        if (path == nullptr)
            return E_POINTER;
        *path = nullptr;
        if (platform::ShouldFail("CreateStandardAudioPath"))
            return E_FAIL;
        if (mixer_ == nullptr)
            return E_UNEXPECTED;
        if (!IsPathType(type))
            return E_INVALIDARG;
        *path = new AudioPath(mixer_, type == DMUS_APATH_DYNAMIC_3D, activate != FALSE);
        return S_OK;
    }

    HRESULT PlaySegmentEx(IUnknown* source, WCHAR* segmentName, IUnknown* transition, DWORD flags,
                          REFERENCE_TIME startTime, IDirectMusicSegmentState** segmentState,
                          IUnknown* from, IUnknown* audioPath) override {
        if (platform::ShouldFail("PlaySegmentEx"))
            return E_FAIL;
        if (source == nullptr)
            return E_POINTER;
        if (segmentName != nullptr || transition != nullptr || startTime != 0 ||
            segmentState != nullptr || from != nullptr)
            return E_NOTIMPL;
        if ((flags & ~kKnownPlayFlags) != 0)
            return E_INVALIDARG;
        // The cast to the concrete class accepts only this library's own segments, since Id() is
        // not part of the COM interface.
        auto* segment = dynamic_cast<Segment*>(source);
        if (segment == nullptr)
            return E_INVALIDARG;
        if (mixer_ == nullptr)
            return E_UNEXPECTED;
        // A null audioPath selects the default path. An object of another class casts to null and
        // ends in the same E_INVALIDARG as a missing default.
        AudioPath* path = audioPath != nullptr ? dynamic_cast<AudioPath*>(audioPath) : defaultPath_;
        // Path ids are handed to this performance's mixer, so a path that belongs to another mixer
        // is refused.
        if (path == nullptr || path->MixerInUse() != mixer_)
            return E_INVALIDARG;
        if (!path->Active())
            return E_FAIL;
        // Flags of 0 or DMUS_SEGF_DEFAULT alone give a primary segment; adding DMUS_SEGF_SECONDARY
        // makes it secondary. The default flag has no further effect here.
        bool primary = (flags & DMUS_SEGF_SECONDARY) == 0;
        return mixer_->Play(segment->Id(), path->Id(), primary) ? S_OK : E_FAIL;
    }

  private:
    std::shared_ptr<Mixer> mixer_;
    // An owned reference, released in the destructor; null when InitAudio was given type 0.
    AudioPath* defaultPath_ = nullptr;
};

HRESULT CreatePerformance(REFIID iid, void** object) {
    auto* performance = new Performance;
    HRESULT hr = performance->QueryInterface(iid, object);
    // Drops the creation reference. After a successful query the caller holds the remaining one;
    // after a failed query this destroys the object.
    performance->Release();
    return hr;
}

const com::ComClassRegistration registration(CLSID_DirectMusicPerformance, CreatePerformance);

}  // namespace
}  // namespace dmusic
