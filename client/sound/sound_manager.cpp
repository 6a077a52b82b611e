/*
 * Obtains the DirectMusic objects through which clips load and play, and gives them back.
 * Initialize starts COM, creates the loader and the performance, opens audio on the performance,
 * makes the 3D path from it and takes the listener from the path. An early return leaves the later
 * pointers null, so users of the manager have to test them.
 */
#include "sound/sound_manager.h"

#include "com/com.h"
#include "sound/sound_result.h"

namespace {

constexpr DWORD kPerformanceChannels = 64;

// Clearing the pointer lets ReleaseInterfaces run again, as it does from both Initialize and the
// destructor, without a second Release.
template <typename Interface>
void ReleaseAndClear(Interface*& object) {
    if (object == nullptr)
        return;
    object->Release();
    object = nullptr;
}

}  // namespace

SoundManager::~SoundManager() {
    ReleaseInterfaces();
    // COM may end only once the interfaces obtained through it have been released.
    if (comInitialized_)
        CoUninitialize();
}

void SoundManager::ReleaseInterfaces() {
    // Objects go in the reverse of the order in which they were obtained, so the listener and path
    // are given up before the performance they came from.
    ReleaseAndClear(listener);
    ReleaseAndClear(audioPath3D);
    ReleaseAndClear(performance);
    ReleaseAndClear(loader);
}

int SoundManager::Initialize(HWND window) {
    ReleaseInterfaces();
    // Only a successful CoInitialize is balanced later, so a failure cannot end another
    // user's COM on this thread.
    if (!comInitialized_)
        comInitialized_ = SUCCEEDED(CoInitialize(nullptr));

    if (FAILED(CoCreateInstance(CLSID_DirectMusicLoader, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                IID_IDirectMusicLoader8, reinterpret_cast<void**>(&loader))))
        return SOUND_E_CREATE_LOADER;
    if (FAILED(CoCreateInstance(
            CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
            IID_IDirectMusicPerformance8, reinterpret_cast<void**>(&performance))))
        return SOUND_E_NO_PERFORMANCE;
    if (FAILED(performance->InitAudio(nullptr, nullptr, window, DMUS_APATH_SHARED_STEREOPLUSREVERB,
                                      kPerformanceChannels, DMUS_AUDIOF_ALL, nullptr)))
        return SOUND_E_INIT_AUDIO;
    if (FAILED(performance->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, kPerformanceChannels,
                                                    TRUE, &audioPath3D)))
        return SOUND_E_AUDIO_PATH;
    if (FAILED(audioPath3D->GetObjectInPath(0, DMUS_PATH_PRIMARY_BUFFER, 0, GUID_NULL, 0,
                                            IID_IDirectSound3DListener,
                                            reinterpret_cast<void**>(&listener))))
        return SOUND_E_AUDIO_PATH;

    listenerParams.dwSize = sizeof(DS3DLISTENER);
    listener->GetAllParameters(&listenerParams);
    listenerParams.vPosition = {0.0f, 0.0f, 0.0f};
    listener->SetAllParameters(&listenerParams, DS3D_IMMEDIATE);

    // A directory that does not fit leaves the loader without a search directory rather than
    // with part of one.
    char directory[MAX_PATH];
    // MAX_PATH is 260: a directory of 259 characters fits and returns 259, while one of 260
    // returns the needed size, 261, and is skipped. Zero means the call failed.
    DWORD length = GetCurrentDirectoryA(MAX_PATH, directory);
    WCHAR wideDirectory[MAX_PATH];
    if (length > 0 && length < MAX_PATH &&
        MultiByteToWideChar(CP_ACP, 0, directory, -1, wideDirectory, MAX_PATH) > 0)
        loader->SetSearchDirectory(GUID_DirectMusicAllTypes, wideDirectory, FALSE);
    return SOUND_OK;
}
