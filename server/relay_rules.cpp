// What the relay does with each message the session hands it.
#include <string>
#include <variant>
#include <vector>

#include "common/overloaded.h"
#include "log.h"
#include "relay_window.h"
#include "session.h"

namespace {

// Slot of an in-use player, or -1.
int SlotOf(DPNID player) {
    for (int i = 0; i < kSlotCount; ++i)
        if (slotTable[i].inUse && slotTable[i].playerId == player)
            return i;
    return -1;
}

// What a join tells the newcomer about one other player, read under slotLock.
struct Other {
    int slot;
    std::string name;
    JoinMessage answer;
};

// The newcomer's position is recorded; every other player is told of it and the newcomer of
// each of them, at the position that player joined with. The table is read under slotLock and
// the sends and log lines follow once it is released: a send takes the session's lock.
void Join(DPNID sender, const JoinMessage& join) {
    std::vector<Other> others;
    EnterCriticalSection(&slotLock);
    int newcomer = SlotOf(sender);
    if (newcomer >= 0) {
        PlayerSlot& own = slotTable[newcomer];
        own.position[0] = join.position.x;
        own.position[1] = join.position.y;
        own.position[2] = join.position.z;
        for (int i = 0; i < kSlotCount; ++i) {
            const PlayerSlot& other = slotTable[i];
            if (i != newcomer && other.inUse)
                others.push_back(
                    {i, other.name,
                     MakeJoinMessage({other.position[0], other.position[1], other.position[2]})});
        }
    }
    LeaveCriticalSection(&slotLock);
    if (newcomer < 0) {
        AddLogLine(logList, "Join from a player without a slot dropped");
        return;
    }
    for (const Other& other : others) {
        SendToSlot(other.slot, &join.header);
        AddLogLine(logList, "New Player Added:");
        AddLogLine(logList, other.name.c_str());
        SendToSlot(newcomer, &other.answer.header);
    }
}

void Relay(DPNID sender, const AnyGameMessage& message) {
    if (sender == selfPlayerId)
        return;
    std::visit(Overloaded{
                   [](const TextMessage& text) {
                       SendToAll(&text.header);
                       AddLogLine(logList, text.text);
                   },
                   [](const BulletMessage& bullet) {
                       SendToAll(&bullet.header);
                       AddLogLine(logList, "Bullet Fired");
                   },
                   [sender](const JoinMessage& join) { Join(sender, join); },
                   [](const LeaveMessage& leave) {
                       SendToAll(&leave.header);
                       AddLogLine(logList, "Old Player Removed:");
                   },
                   [](const MoveMessage& move) { SendToAll(&move.header); },
               },
               message);
}

}  // namespace

HRESULT NetMessageHandler(PVOID, DWORD messageId, PVOID message) {
    if (message == nullptr)
        return DPN_OK;
    switch (messageId) {
        case DPN_MSGID_CREATE_PLAYER:
            AddPlayer(*static_cast<const DPNMSG_CREATE_PLAYER*>(message));
            break;
        case DPN_MSGID_DESTROY_PLAYER:
            RemovePlayer(*static_cast<const DPNMSG_DESTROY_PLAYER*>(message));
            break;
        case DPN_MSGID_RECEIVE: {
            const auto& received = *static_cast<const DPNMSG_RECEIVE*>(message);
            // A payload that is not a whole record of a known type is dropped unread.
            if (auto checked = ReadGameMessage(received.pReceiveData, received.dwReceiveDataSize))
                Relay(received.dpnidSender, *checked);
            break;
        }
        default:
            break;
    }
    return DPN_OK;
}
