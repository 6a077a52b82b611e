// A loaded wave, playable once downloaded to a performance or one of its audio paths.
#pragma once

#include <memory>

#include "dmusic/dmusic.h"
#include "dmusic/mixer.h"
#include "dmusic/wave_reader.h"

namespace dmusic {

class Segment final : public IDirectMusicSegment8, public com::RefCounted {
  public:
    explicit Segment(std::shared_ptr<const PcmSound> sound);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT Download(IUnknown* performanceOrPath) override;
    HRESULT Unload(IUnknown* performanceOrPath) override;

    SoundId Id() const { return id_; }

  private:
    SoundId id_;
    std::shared_ptr<const PcmSound> sound_;
};

}  // namespace dmusic
