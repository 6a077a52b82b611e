// Results of the sound operations: 0 for success, otherwise one of these (negative) codes.
#pragma once

constexpr int SOUND_OK = 0;
constexpr int SOUND_E_CREATE_LOADER = static_cast<int>(0x85000001);
constexpr int SOUND_E_NO_PERFORMANCE = static_cast<int>(0x85000002);
constexpr int SOUND_E_INIT_AUDIO = static_cast<int>(0x85000003);
constexpr int SOUND_E_AUDIO_PATH = static_cast<int>(0x85000004);
constexpr int SOUND_E_LOAD = static_cast<int>(0x85000006);
constexpr int SOUND_E_DOWNLOAD = static_cast<int>(0x85000007);
constexpr int SOUND_E_NOT_LOADED = static_cast<int>(0x85000008);
constexpr int SOUND_E_PLAY = static_cast<int>(0x85000009);
