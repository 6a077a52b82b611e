// An audio path of a performance: plain, or 3D with a 3D buffer of its own.
#pragma once

#include <memory>

#include "dmusic/dmusic.h"
#include "dmusic/mixer.h"

namespace dmusic {

class AudioPath final : public IDirectMusicAudioPath8, public com::RefCounted, public MixerUser {
  public:
    AudioPath(std::shared_ptr<Mixer> mixer, bool spatial, bool active);
    ~AudioPath() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT GetObjectInPath(DWORD pchannel, DWORD stage, DWORD buffer, REFGUID objectClass,
                            DWORD index, REFIID iid, void** object) override;

    std::shared_ptr<Mixer> MixerInUse() const override { return mixer_; }
    PathId Id() const { return id_; }
    bool Active() const { return active_; }

  private:
    std::shared_ptr<Mixer> mixer_;
    PathId id_;
    bool spatial_;
    bool active_;
};

}  // namespace dmusic
