/*
 * Ties a path's registration in the mixer to the life of this object and hands out the interfaces
 * that steer it in space. GetObjectInPath maps a stage to a new Listener on the mixer or a new
 * Buffer3D on this path; a plain path has no 3D buffer to give.
 */
#include "dmusic/audio_path.h"

#include "dmusic/spatial.h"
#include "win32/test_hooks.h"

namespace dmusic {

// mixer_ is declared before id_, so it already holds the pointer when AddPath is called through
// it.
AudioPath::AudioPath(std::shared_ptr<Mixer> mixer, bool spatial, bool active)
    : mixer_(std::move(mixer)), id_(mixer_->AddPath(spatial)), spatial_(spatial), active_(active) {}

AudioPath::~AudioPath() {
    mixer_->RemovePath(id_);
}

HRESULT AudioPath::QueryInterface(REFIID iid, void** object) {
    return com::Answer<IDirectMusicAudioPath8>(this, iid, IID_IDirectMusicAudioPath8, object);
}

HRESULT AudioPath::GetObjectInPath(DWORD, DWORD stage, DWORD buffer, REFGUID objectClass,
                                   DWORD index, REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (platform::ShouldFail("GetObjectInPath"))
        return E_FAIL;
    if (!(objectClass == GUID_NULL) || index != 0 || buffer != 0)
        return E_INVALIDARG;
    if (stage == DMUS_PATH_PRIMARY_BUFFER) {
        auto* listener = new Listener(mixer_);
        HRESULT hr = listener->QueryInterface(iid, object);
        // Drops the creating reference: the caller's one remains, or the object goes away if iid
        // was refused.
        listener->Release();
        return hr;
    }
    if (stage == DMUS_PATH_BUFFER) {
        if (!spatial_)
            return E_NOINTERFACE;
        auto* buffer3D = new Buffer3D(this);
        HRESULT hr = buffer3D->QueryInterface(iid, object);
        buffer3D->Release();
        return hr;
    }
    return E_INVALIDARG;
}

}  // namespace dmusic
