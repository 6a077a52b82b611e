// The DirectSound 3D objects handed out by audio paths. Their state lives in the mixer, so
// every listener object of a performance is the one listener, and every 3D buffer object of a
// path is that path's one buffer.
#pragma once

#include <memory>

#include "dmusic/audio_path.h"
#include "dmusic/dsound3d.h"
#include "dmusic/mixer.h"

namespace dmusic {

class Listener final : public IDirectSound3DListener, public com::RefCounted {
  public:
    explicit Listener(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT GetAllParameters(DS3DLISTENER* parameters) override;
    HRESULT SetAllParameters(const DS3DLISTENER* parameters, DWORD apply) override;
    HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                           float topZ, DWORD apply) override;

  private:
    std::shared_ptr<Mixer> mixer_;
};

class Buffer3D final : public IDirectSound3DBuffer, public com::RefCounted {
  public:
    // Keeps its path alive, so the path's 3D state lasts as long as any of its buffers.
    explicit Buffer3D(AudioPath* path);
    ~Buffer3D() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT GetAllParameters(DS3DBUFFER* parameters) override;
    HRESULT SetAllParameters(const DS3DBUFFER* parameters, DWORD apply) override;
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override;
    HRESULT SetMinDistance(float distance, DWORD apply) override;
    HRESULT SetMaxDistance(float distance, DWORD apply) override;

  private:
    // Validates and stores a changed copy of the buffer's parameters.
    template <typename Change>
    HRESULT Modify(DWORD apply, Change change);

    AudioPath* path_;
};

}  // namespace dmusic
