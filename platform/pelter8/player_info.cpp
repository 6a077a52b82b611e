/*
 * Checks the player information a caller passes in, keeps it as owned strings and bytes, and lays
 * it out again in one block the caller supplies. Merging and writing both test dwSize with the
 * same size check, and names come in through CopyName, which enforces the length limit. Nothing
 * here takes a lock or keeps state of its own, so callers must guard a shared PlayerInfo
 * themselves.
 */
#include "pelter8/player_info.h"

#include <cstring>

namespace pelter8 {

namespace {
constexpr DWORD kPlayerInfoSize32 = 24;
constexpr DWORD kApplicationDescSize32 = 72;
}  // namespace

bool IsPlayerInfoSize(DWORD size) {
    return size == sizeof(DPN_PLAYER_INFO) || size == kPlayerInfoSize32;
}

bool IsApplicationDescSize(DWORD size) {
    return size == sizeof(DPN_APPLICATION_DESC) || size == kApplicationDescSize32;
}

HRESULT CopyName(const WCHAR* name, std::u16string* copy) {
    if (name == nullptr)
        return DPNERR_INVALIDPOINTER;
    std::size_t units = 0;
    // With a limit of N, a name of N units passes; one more non-zero unit ends the scan. No more
    // than N + 1 units are read.
    while (name[units] != u'\0')
        if (++units > DPN_MAX_NAME_CHARS)
            return DPNERR_INVALIDSTRING;
    copy->assign(name, units);
    return DPN_OK;
}

HRESULT MergePlayerInfo(const DPN_PLAYER_INFO* info, PlayerInfo* stored) {
    if (info == nullptr)
        return DPNERR_INVALIDPOINTER;
    if (!IsPlayerInfoSize(info->dwSize))
        return DPNERR_INVALIDPARAM;
    if ((info->dwInfoFlags & ~(DPNINFO_NAME | DPNINFO_DATA)) != 0)
        return DPNERR_INVALIDFLAGS;
    // Changes go to a copy, so data that fails its checks also leaves the stored name as it was.
    PlayerInfo merged = *stored;
    if ((info->dwInfoFlags & DPNINFO_NAME) != 0) {
        // A name marked present but null clears the stored one.
        if (info->pwszName == nullptr) {
            merged.name.clear();
        } else if (HRESULT result = CopyName(info->pwszName, &merged.name); FAILED(result)) {
            return result;
        }
    }
    if ((info->dwInfoFlags & DPNINFO_DATA) != 0) {
        if (info->dwDataSize > DPN_MAX_PLAYER_DATA)
            return DPNERR_INVALIDPARAM;
        if (info->pvData == nullptr && info->dwDataSize > 0)
            return DPNERR_INVALIDPOINTER;
        const BYTE* bytes = static_cast<const BYTE*>(info->pvData);
        merged.data.assign(bytes, bytes + info->dwDataSize);
    }
    *stored = std::move(merged);
    return DPN_OK;
}

HRESULT WritePlayerInfo(const PlayerInfo& player, DWORD playerFlags, DPN_PLAYER_INFO* buffer,
                        DWORD* bufferSize) {
    if (bufferSize == nullptr)
        return DPNERR_INVALIDPOINTER;
    // Counts the terminator: "Bob" takes (3 + 1) * 2 = 8 bytes.
    std::size_t nameBytes = (player.name.size() + 1) * sizeof(WCHAR);
    std::size_t needed = sizeof(DPN_PLAYER_INFO) + nameBytes + player.data.size();
    // Tested before dwSize is read, so a null buffer can ask for the size.
    if (buffer == nullptr || *bufferSize < needed) {
        *bufferSize = static_cast<DWORD>(needed);
        return DPNERR_BUFFERTOOSMALL;
    }
    if (!IsPlayerInfoSize(buffer->dwSize))
        return DPNERR_INVALIDPARAM;
    BYTE* base = reinterpret_cast<BYTE*>(buffer);
    auto* name = reinterpret_cast<WCHAR*>(base + sizeof(DPN_PLAYER_INFO));
    std::memcpy(name, player.name.c_str(), nameBytes);
    BYTE* data = base + sizeof(DPN_PLAYER_INFO) + nameBytes;
    if (!player.data.empty())
        std::memcpy(data, player.data.data(), player.data.size());
    buffer->dwInfoFlags = DPNINFO_NAME | DPNINFO_DATA;
    buffer->pwszName = name;
    buffer->pvData = player.data.empty() ? nullptr : data;
    buffer->dwDataSize = static_cast<DWORD>(player.data.size());
    buffer->dwPlayerFlags = playerFlags;
    *bufferSize = static_cast<DWORD>(needed);
    return DPN_OK;
}

}  // namespace pelter8
