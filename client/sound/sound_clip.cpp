/*
 * Loads wave files as DirectMusic segments and plays them either flat or through the shared 3D
 * audio path. A clip needs the manager from EnsureSoundManager before Load, and a successful Load
 * before Play. Load fetches the segment, takes the 3D buffer for a placed clip and downloads the
 * segment's data; the position and distance calls then act on that buffer. When the manager lacks
 * an interface, the methods return a code or do nothing, so the game runs on without sound.
 */
#include "sound/sound_clip.h"

#include <cerrno>
#include <cstring>

#include "render/unreadable_asset.h"
#include "sound/sound_result.h"

namespace {

// Room for 255 characters and the terminator.
constexpr int kMaxFileNameChars = 256;

// Turns the loader's result into the cause reported with the file name; a failure other than the
// two tested is put down to the file's content.
const char* LoadFailure(HRESULT result) {
    if (result == DMUS_LOAD_E_NO_FILE)
        return std::strerror(ENOENT);
    if (result == DMUS_LOAD_E_UNREADABLE)
        return std::strerror(EACCES);
    return "not a wave file the game can play";
}

}  // namespace

SoundClip::SoundClip() {
    ++liveClips_;
}

SoundClip::~SoundClip() {
    // The segment is unloaded through the manager's performance, so it has to go before the
    // manager is deleted. With four clips alive, the first three destructors leave the manager
    // alone.
    DropSegment();
    DropBuffer();
    if (--liveClips_ == 0 && soundManager_ != nullptr) {
        delete soundManager_;
        soundManager_ = nullptr;
    }
}

int SoundClip::EnsureSoundManager(HWND window) {
    MakeManager(window);
    soundWindow_ = window;
    return SOUND_OK;
}

int SoundClip::EnsureSoundManager() {
    // Uses the window recorded by the other overload, which is null until that has been called.
    MakeManager(soundWindow_);
    return SOUND_OK;
}

void SoundClip::MakeManager(HWND window) {
    if (soundManager_ != nullptr)
        return;
    soundManager_ = new SoundManager;
    // A manager that could not get all of its interfaces is kept: the clips then stay silent.
    soundManager_->Initialize(window);
}

void SoundClip::DropSegment() {
    if (segment_ == nullptr)
        return;
    if (soundManager_ != nullptr && soundManager_->performance != nullptr)
        segment_->Unload(soundManager_->performance);
    segment_->Release();
    segment_ = nullptr;
}

void SoundClip::DropBuffer() {
    if (buffer3D_ == nullptr)
        return;
    buffer3D_->Release();
    buffer3D_ = nullptr;
}

int SoundClip::Load(const char* fileName, bool placeInSpace) {
    // A name that does not fit is refused: cut short it could name another file.
    WCHAR wideName[kMaxFileNameChars];
    // The length -1 converts the terminator too, so 255 single-byte characters fit and 256 make
    // the call return 0. This test precedes DropSegment, so a refused name leaves the clip's
    // earlier sound in place.
    if (fileName == nullptr ||
        MultiByteToWideChar(CP_ACP, 0, fileName, -1, wideName, kMaxFileNameChars) <= 0)
        return SOUND_E_LOAD;
    // From here on a failure leaves the clip with no segment, and Play cannot repeat the old
    // sound.
    DropSegment();
    if (soundManager_ == nullptr || soundManager_->loader == nullptr)
        return SOUND_E_LOAD;
    const HRESULT loaded = soundManager_->loader->LoadObjectFromFile(
        CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, wideName,
        reinterpret_cast<void**>(&segment_));
    if (FAILED(loaded)) {
        ReportUnreadableAsset(fileName, LoadFailure(loaded));
        return SOUND_E_LOAD;
    }
    is3D_ = placeInSpace;
    // The old buffer is released only after the new file has loaded, and before GetObjectInPath
    // overwrites the pointer, which would otherwise lose a reference.
    DropBuffer();

    if (is3D_) {
        IDirectMusicAudioPath8* path = soundManager_->audioPath3D;
        // Without a 3D path the clip stays loaded but silent, which counts as success.
        if (path == nullptr)
            return SOUND_OK;
        if (SUCCEEDED(path->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 0, GUID_NULL, 0,
                                            IID_IDirectSound3DBuffer,
                                            reinterpret_cast<void**>(&buffer3D_)))) {
            DS3DBUFFER parameters{};
            // The size has to be set before the call; reading the whole block first keeps the
            // buffer's other settings.
            parameters.dwSize = sizeof(DS3DBUFFER);
            buffer3D_->GetAllParameters(&parameters);
            parameters.dwMode = DS3DMODE_NORMAL;
            buffer3D_->SetAllParameters(&parameters, DS3D_IMMEDIATE);
        }
        segment_->Download(path);
        return SOUND_OK;
    }
    IDirectMusicPerformance8* performance = soundManager_->performance;
    if (performance == nullptr || FAILED(segment_->Download(performance)))
        return SOUND_E_DOWNLOAD;
    return SOUND_OK;
}

int SoundClip::Play() {
    if (soundManager_ == nullptr || soundManager_->performance == nullptr)
        return SOUND_E_NO_PERFORMANCE;
    if (segment_ == nullptr)
        return SOUND_E_NOT_LOADED;
    IDirectMusicPerformance8* performance = soundManager_->performance;
    if (is3D_) {
        if (soundManager_->audioPath3D != nullptr)
            performance->PlaySegmentEx(segment_, nullptr, nullptr, DMUS_SEGF_SECONDARY, 0, nullptr,
                                       nullptr, soundManager_->audioPath3D);
        return SOUND_OK;
    }
    if (FAILED(performance->PlaySegmentEx(segment_, nullptr, nullptr,
                                          DMUS_SEGF_SECONDARY | DMUS_SEGF_DEFAULT, 0, nullptr,
                                          nullptr, nullptr)))
        return SOUND_E_PLAY;
    return SOUND_OK;
}

void SoundClip::SetSoundPosition(float x, float y, float z) {
    // DirectSound's z axis points the opposite way to the game's, so (1, 2, 3) is passed on as (1,
    // 2, -3).
    if (buffer3D_ != nullptr)
        buffer3D_->SetPosition(x, y, -z, DS3D_IMMEDIATE);
}

void SoundClip::SetDistances(float minDistance, float maxDistance) {
    if (buffer3D_ == nullptr)
        return;
    DS3DBUFFER parameters{};
    parameters.dwSize = sizeof(DS3DBUFFER);
    buffer3D_->GetAllParameters(&parameters);
    parameters.flMinDistance = minDistance;
    parameters.flMaxDistance = maxDistance;
    buffer3D_->SetAllParameters(&parameters, DS3D_IMMEDIATE);
}

void SoundClip::SetListenerPosition(float x, float y, float z) {
    if (soundManager_ == nullptr || soundManager_->listener == nullptr)
        return;
    DS3DLISTENER& parameters = soundManager_->listenerParams;
    parameters.dwSize = sizeof(DS3DLISTENER);
    soundManager_->listener->GetAllParameters(&parameters);
    parameters.vPosition = {x, y, -z};
    soundManager_->listener->SetAllParameters(&parameters, DS3D_IMMEDIATE);
}

void SoundClip::SetListenerOrientation(float frontX, float frontY, float frontZ, float topX,
                                       float topY, float topZ) {
    if (soundManager_ == nullptr || soundManager_->listener == nullptr)
        return;
    soundManager_->listener->SetOrientation(frontX, frontY, frontZ, topX, topY, topZ,
                                            DS3D_IMMEDIATE);
}
