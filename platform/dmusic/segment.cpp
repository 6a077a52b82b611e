/*
 * Gives each loaded wave an id and passes its samples to the mixer of whichever performance or
 * path the caller names. Download and Unload both find that mixer through FindMixer, then address
 * the sound by id. The segment keeps its samples, so it can be downloaded to several mixers.
 */
#include "dmusic/segment.h"

#include <atomic>

#include "win32/test_hooks.h"

const CLSID CLSID_DirectMusicSegment = {
    0x6b3c1e22, 0x52a4, 0x4c1e, {0x9a, 0x31, 0x70, 0x0e, 0x2d, 0x41, 0x5c, 0x22}};

namespace dmusic {
namespace {

// Atomic so that segments built on different threads get different ids; the first is 1.
std::atomic<SoundId> lastSoundId{0};

// Finds the mixer of a performance or audio path of ours: E_INVALIDARG for any other object,
// E_FAIL for a performance without audio.
HRESULT FindMixer(IUnknown* performanceOrPath, std::shared_ptr<Mixer>& mixer) {
    if (performanceOrPath == nullptr)
        return E_POINTER;
    auto* user = dynamic_cast<MixerUser*>(performanceOrPath);
    if (user == nullptr)
        return E_INVALIDARG;
    mixer = user->MixerInUse();
    return mixer != nullptr ? S_OK : E_FAIL;
}

}  // namespace

Segment::Segment(std::shared_ptr<const PcmSound> sound)
    : id_(++lastSoundId), sound_(std::move(sound)) {}

HRESULT Segment::QueryInterface(REFIID iid, void** object) {
    return com::Answer<IDirectMusicSegment8>(this, iid, IID_IDirectMusicSegment8, object);
}

HRESULT Segment::Download(IUnknown* performanceOrPath) {
    if (platform::ShouldFail("Download"))
        return E_FAIL;
    std::shared_ptr<Mixer> mixer;
    HRESULT found = FindMixer(performanceOrPath, mixer);
    if (FAILED(found))
        return found;
    return mixer->Download(id_, sound_) ? S_OK : E_FAIL;
}

HRESULT Segment::Unload(IUnknown* performanceOrPath) {
    std::shared_ptr<Mixer> mixer;
    HRESULT found = FindMixer(performanceOrPath, mixer);
    if (FAILED(found))
        return found;
    // S_FALSE is still a success code, so FAILED() doesn't catch a sound the mixer did not unload.
    return mixer->Unload(id_) ? S_OK : S_FALSE;
}

}  // namespace dmusic
