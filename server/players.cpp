// Players coming and going: each client the session reports takes the lowest free slot.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/text_fit.h"
#include "log.h"
#include "relay_window.h"
#include "session.h"

namespace {

std::string AnsiName(const WCHAR* name) {
    if (name == nullptr)
        return {};
    int bytes = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminator, so 1 is an empty name and 0 a failed conversion.
    if (bytes <= 1)
        return {};
    std::string text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, name, -1, text.data(), bytes, nullptr, nullptr);
    text.resize(std::strlen(text.c_str()));
    return CutToFit(text, kSlotNameBytes - 1);
}

// The caller holds slotLock until it has claimed the slot, or two arrivals could pick the same
// one. With 0 and 2 taken this returns 1.
int LowestFreeSlot() {
    for (int i = 0; i < kSlotCount; ++i)
        if (!slotTable[i].inUse)
            return i;
    return -1;
}

}  // namespace

void AddPlayer(const DPNMSG_CREATE_PLAYER& created) {
    DWORD size = 0;
    // Asking with no buffer is expected to fail and give the size needed. DPNERR_INVALIDPLAYER is
    // taken to mean the server's own player, which gets no slot on this path.
    HRESULT hr = server->GetClientInfo(created.dpnidPlayer, nullptr, &size, 0);
    if (hr != DPNERR_BUFFERTOOSMALL) {
        if (hr == DPNERR_INVALIDPLAYER)
            AddLogLine(logList, "Adding Ourselves");
        return;
    }
    // The name that pwszName points to lies in this buffer behind the struct, so the buffer must
    // outlive info.
    std::vector<BYTE> buffer(std::max<size_t>(size, sizeof(DPN_PLAYER_INFO)), 0);
    auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
    info->dwSize = sizeof(DPN_PLAYER_INFO);
    size = static_cast<DWORD>(buffer.size());
    if (FAILED(server->GetClientInfo(created.dpnidPlayer, info, &size, 0))) {
        AddLogLine(logList, "Error Getting Client Info");
        return;
    }

    std::string name = AnsiName(info->pwszName);
    // This text stands if no slot is free. Nothing here disconnects the client then, and Join
    // drops its join message.
    char line[128] = "No free slots in game!";
    // The line is logged once slotLock is released, as everything that calls out is.
    EnterCriticalSection(&slotLock);
    int slot = LowestFreeSlot();
    if (slot >= 0) {
        PlayerSlot& s = slotTable[slot];
        s.inUse = 1;
        s.playerId = created.dpnidPlayer;
        std::memset(s.name, 0, sizeof s.name);
        // AnsiName left room for the terminator, which the memset has already written.
        std::memcpy(s.name, name.data(), name.size());
        if ((info->dwPlayerFlags & DPNPLAYER_LOCAL) != 0) {
            selfPlayerId = created.dpnidPlayer;
            std::snprintf(line, sizeof line, "<Slot%d> Added Ourselves", slot);
        } else {
            std::snprintf(line, sizeof line, "<Slot%d><%s> Is In The Game", slot, s.name);
        }
    }
    LeaveCriticalSection(&slotLock);
    AddLogLine(logList, line);
}

void RemovePlayer(const DPNMSG_DESTROY_PLAYER& destroyed) {
    char line[128] = "";
    EnterCriticalSection(&slotLock);
    for (int i = 0; i < kSlotCount; ++i) {
        PlayerSlot& s = slotTable[i];
        // A freed slot keeps its old playerId, so inUse has to be tested too.
        if (!s.inUse || s.playerId != destroyed.dpnidPlayer)
            continue;
        s.inUse = 0;
        std::snprintf(line, sizeof line, "<Slot%d><%s> Left The Game", i, s.name);
        break;
    }
    LeaveCriticalSection(&slotLock);
    // The line is still empty for a player that had no slot, and nothing is logged.
    if (line[0] != '\0')
        AddLogLine(logList, line);
}
