// A playable wave file. All clips share one SoundManager, made by the first EnsureSoundManager
// and destroyed with the last clip; every 3D clip plays through the manager's one 3D buffer,
// so placing one 3D clip places them all.
#pragma once

#include "dmusic/dmusic.h"
#include "sound/sound_manager.h"
#include "win32/windows.h"

class SoundClip {
  public:
    SoundClip();
    ~SoundClip();
    SoundClip(const SoundClip&) = delete;
    SoundClip& operator=(const SoundClip&) = delete;

    // Both create the manager if there is none; the first also records the window for it.
    int EnsureSoundManager(HWND window);
    int EnsureSoundManager();

    // fileName is resolved in the directory that was current when the manager was made. A file
    // that cannot be read is named, with the cause, on standard error.
    int Load(const char* fileName, bool placeInSpace);
    // Starts a new overlapping voice each time; never waits for the mixer.
    int Play();

    // Place the shared 3D buffer; nothing for a clip that is not 3D.
    void SetSoundPosition(float x, float y, float z);
    void SetDistances(float minDistance, float maxDistance);
    // Move the shared listener, whichever clip they are called on.
    void SetListenerPosition(float x, float y, float z);
    void SetListenerOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                                float topZ);

    static SoundManager* Manager() { return soundManager_; }
    static int LiveClips() { return liveClips_; }
    static HWND Window() { return soundWindow_; }

  private:
    static void MakeManager(HWND window);
    void DropSegment();
    void DropBuffer();

    IDirectMusicSegment8* segment_ = nullptr;
    IDirectSound3DBuffer* buffer3D_ = nullptr;
    bool is3D_ = false;

    static inline SoundManager* soundManager_ = nullptr;
    static inline int liveClips_ = 0;
    static inline HWND soundWindow_ = nullptr;
};
