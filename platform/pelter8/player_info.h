// Player information as the caller hands it in and as GetClientInfo hands it out, and the
// sizes of the caller's structures this platform accepts.
#pragma once

#include <string>
#include <vector>

#include "pelter8/dplay8.h"

namespace pelter8 {

struct PlayerInfo {
    std::u16string name;
    std::vector<BYTE> data;
};

// dwSize of the native structure or of its 32-bit original.
bool IsPlayerInfoSize(DWORD size);
bool IsApplicationDescSize(DWORD size);

// Copies the fields `info` marks present over `stored`. Checks pointers, flags and limits.
HRESULT MergePlayerInfo(const DPN_PLAYER_INFO* info, PlayerInfo* stored);

// The size protocol of GetClientInfo: the structure, then the name and the data it points to.
HRESULT WritePlayerInfo(const PlayerInfo& player, DWORD playerFlags, DPN_PLAYER_INFO* buffer,
                        DWORD* bufferSize);

// A zero-terminated UTF-16 string of at most DPN_MAX_NAME_CHARS units.
HRESULT CopyName(const WCHAR* name, std::u16string* copy);

}  // namespace pelter8
