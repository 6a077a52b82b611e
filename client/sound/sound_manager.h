// The DirectMusic objects that all sound clips share: a loader searching the directory that
// was current at Initialize, a performance, the 3D audio path and its listener.
#pragma once

#include "dmusic/dmusic.h"
#include "win32/windows.h"

class SoundManager {
  public:
    SoundManager() = default;
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;
    // Releases what Initialize obtained and ends this thread's COM use of it.
    ~SoundManager();

    // Stops at the first step that fails and returns its code; the manager keeps whatever
    // interfaces it got before that step.
    int Initialize(HWND window);

    IDirectMusicLoader8* loader = nullptr;
    IDirectMusicPerformance8* performance = nullptr;
    IDirectMusicAudioPath8* audioPath3D = nullptr;
    IDirectSound3DListener* listener = nullptr;
    DS3DLISTENER listenerParams{};

  private:
    void ReleaseInterfaces();

    bool comInitialized_ = false;
};
