// The hosted session: set-up and hosting, the player slots, and sending records to players.
#pragma once

#include <string>

#include "common/game_message.h"
#include "pelter8/dplay8.h"
#include "win32/windows.h"

constexpr int kSlotCount = 16;
constexpr size_t kSlotNameBytes = 32;

struct PlayerSlot {
    BYTE inUse;
    DPNID playerId;
    char name[kSlotNameBytes];  // ANSI, NUL-terminated
    float position[3];          // from the player's join, never from its moves
};

extern IDirectPlay8Server* server;
extern IDirectPlay8Address* deviceAddress;
// Guards slotTable. Never held while calling into the session or the log, which take locks of
// their own.
extern CRITICAL_SECTION slotLock;
extern PlayerSlot slotTable[kSlotCount];
extern DPNID selfPlayerId;
// Why the last hrHostGame failed, for the operator ("UDP port 6000 is in use").
extern std::string hostFailure;

// 0 on success, the CoInitialize result when COM cannot start, -1 on any other failure; each
// failure has shown its message box.
int InitNetwork(HWND window);
// The Host result on success, -1 (after its message box) on failure.
int hrHostGame(HWND window);
void CleanupNetwork();

HRESULT NetMessageHandler(PVOID context, DWORD messageId, PVOID message);
void AddPlayer(const DPNMSG_CREATE_PLAYER& created);
void RemovePlayer(const DPNMSG_DESTROY_PLAYER& destroyed);

// Send `message->size` bytes from `message`, which must hold that many; a size of 0 sends
// nothing. Results are not reported. Call without holding slotLock; SendToSlot takes it only to
// read the slot's player.
void SendToSlot(int slot, const GameMessage* message);
void SendToAll(const GameMessage* message);
