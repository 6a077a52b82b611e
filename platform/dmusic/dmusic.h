// DirectMusic as the game uses it: a loader that reads wave files from a search directory, a
// performance that mixes them, audio paths (plain or 3D) and segments played as secondary
// segments. Every play is a new voice that overlaps the ones still sounding.
#pragma once

#include "com/com.h"
#include "dmusic/dsound3d.h"

struct IDirectMusic;
struct IDirectSound;
struct IDirectMusicSegmentState;
struct DMUS_AUDIOPARAMS;

// Audio path types. Every plain type plays its voices unplaced and dry: the shared path's
// reverb is not mixed in.
constexpr DWORD DMUS_APATH_SHARED_STEREOPLUSREVERB = 1;
constexpr DWORD DMUS_APATH_DYNAMIC_3D = 6;
constexpr DWORD DMUS_APATH_DYNAMIC_MONO = 7;
constexpr DWORD DMUS_APATH_DYNAMIC_STEREO = 8;

// InitAudio feature flags; whatever is asked for, the mixer has all of its features on.
constexpr DWORD DMUS_AUDIOF_ALL = 0x3F;

// Stages of an audio path for GetObjectInPath.
constexpr DWORD DMUS_PATH_BUFFER = 0x6000;
constexpr DWORD DMUS_PATH_PRIMARY_BUFFER = 0x7000;
constexpr DWORD DMUS_PCHANNEL_ALL = 0xFFFFFFFB;

// PlaySegmentEx flags.
constexpr DWORD DMUS_SEGF_SECONDARY = 0x80;
constexpr DWORD DMUS_SEGF_DEFAULT = 0x4000;

// What LoadObjectFromFile answers for a file it cannot read: the Win32 errors "file not found"
// and "access denied" as HRESULTs. A file that is not a wave file it plays gives E_FAIL.
constexpr HRESULT DMUS_LOAD_E_NO_FILE = static_cast<HRESULT>(0x80070002);
constexpr HRESULT DMUS_LOAD_E_UNREADABLE = static_cast<HRESULT>(0x80070005);

// Music time, in the performance's reference clock.
using REFERENCE_TIME = LONGLONG;

extern const CLSID CLSID_DirectMusicLoader;
extern const CLSID CLSID_DirectMusicPerformance;
extern const CLSID CLSID_DirectMusicSegment;

inline constexpr IID IID_IDirectMusicLoader8 = {
    0x6b3c1e10, 0x52a4, 0x4c1e, {0x9a, 0x31, 0x70, 0x0e, 0x2d, 0x41, 0x5c, 0x10}};
inline constexpr IID IID_IDirectMusicPerformance8 = {
    0x6b3c1e11, 0x52a4, 0x4c1e, {0x9a, 0x31, 0x70, 0x0e, 0x2d, 0x41, 0x5c, 0x11}};
inline constexpr IID IID_IDirectMusicAudioPath8 = {
    0x6b3c1e12, 0x52a4, 0x4c1e, {0x9a, 0x31, 0x70, 0x0e, 0x2d, 0x41, 0x5c, 0x12}};
inline constexpr IID IID_IDirectMusicSegment8 = {
    0x6b3c1e13, 0x52a4, 0x4c1e, {0x9a, 0x31, 0x70, 0x0e, 0x2d, 0x41, 0x5c, 0x13}};
inline constexpr GUID GUID_DirectMusicAllTypes = {
    0x6b3c1e14, 0x52a4, 0x4c1e, {0x9a, 0x31, 0x70, 0x0e, 0x2d, 0x41, 0x5c, 0x14}};

// A loaded wave. Download makes it playable on a performance (directly or through one of its
// audio paths); Unload takes it back and silences its voices.
struct IDirectMusicSegment8 : IUnknown {
    virtual HRESULT Download(IUnknown* performanceOrPath) = 0;
    virtual HRESULT Unload(IUnknown* performanceOrPath) = 0;

  protected:
    ~IDirectMusicSegment8() = default;
};

struct IDirectMusicAudioPath8 : IUnknown {
    // DMUS_PATH_PRIMARY_BUFFER gives the performance's listener, DMUS_PATH_BUFFER buffer 0 the
    // path's 3D buffer (3D paths only). Any channel is accepted; object class and index must
    // be GUID_NULL and 0.
    virtual HRESULT GetObjectInPath(DWORD pchannel, DWORD stage, DWORD buffer, REFGUID objectClass,
                                    DWORD index, REFIID iid, void** object) = 0;

  protected:
    ~IDirectMusicAudioPath8() = default;
};

struct IDirectMusicPerformance8 : IUnknown {
    // Opens the default output device. No DirectMusic or DirectSound object is handed out,
    // and no audio parameters are taken: those arguments must be null.
    virtual HRESULT InitAudio(IDirectMusic** music, IDirectSound** sound, HWND window,
                              DWORD defaultPathType, DWORD pchannelCount, DWORD flags,
                              DMUS_AUDIOPARAMS* params) = 0;
    virtual HRESULT CreateStandardAudioPath(DWORD type, DWORD pchannelCount, BOOL activate,
                                            IDirectMusicAudioPath8** path) = 0;
    // Starts `source` (a downloaded segment) now, on `audioPath` or the default path. Without
    // DMUS_SEGF_SECONDARY the play replaces the primary segment that is sounding. Segment
    // names, transitions, start times, segment states and replacing are not offered.
    virtual HRESULT PlaySegmentEx(IUnknown* source, WCHAR* segmentName, IUnknown* transition,
                                  DWORD flags, REFERENCE_TIME startTime,
                                  IDirectMusicSegmentState** segmentState, IUnknown* from,
                                  IUnknown* audioPath) = 0;

  protected:
    ~IDirectMusicPerformance8() = default;
};

struct IDirectMusicLoader8 : IUnknown {
    virtual HRESULT SetSearchDirectory(REFGUID objectClass, WCHAR* path, BOOL clear) = 0;
    // Reads a RIFF wave file (PCM of 8, 16, 24 or 32 bits or 32-bit float; one or two
    // channels) named relative to the search directory, or by an absolute path.
    virtual HRESULT LoadObjectFromFile(REFGUID classId, REFIID iid, WCHAR* fileName,
                                       void** object) = 0;

  protected:
    ~IDirectMusicLoader8() = default;
};
