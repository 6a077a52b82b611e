// The hosted session: set-up and hosting, the player slots, and sending records to players.
//
// Threads: the UI thread (the relay window's) sets up, hosts and cleans up; the session's service
// thread runs NetMessageHandler and what it calls. Any thread may send.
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

// Set and cleared on the UI thread only, by InitNetwork and CleanupNetwork; read by any thread
// in between.
extern IDirectPlay8Server* server;
extern IDirectPlay8Address* deviceAddress;
// Guards slotTable. Never held while calling into the session or the log, which take locks of
// their own.
extern CRITICAL_SECTION slotLock;
extern PlayerSlot slotTable[kSlotCount];
// The service thread's (written by AddPlayer, read by the relay rules).
extern DPNID selfPlayerId;
// Why the last hrHostGame failed, for the operator ("UDP port 6000 is in use"). UI thread only.
extern std::string hostFailure;

// UI thread. 0 on success, the CoInitialize result when COM cannot start, -1 on any other
// failure; each failure has shown its message box.
int InitNetwork(HWND window);
// UI thread. The Host result on success, -1 (after its message box) on failure.
int hrHostGame(HWND window);
// UI thread. Undoes what InitNetwork set up, and only that, so it is safe after any failure of
// InitNetwork and a second time; closing the session first ends the service thread's calls.
void CleanupNetwork();

// The session's service thread.
HRESULT NetMessageHandler(PVOID context, DWORD messageId, PVOID message);
void AddPlayer(const DPNMSG_CREATE_PLAYER& created);
void RemovePlayer(const DPNMSG_DESTROY_PLAYER& destroyed);

// Any thread. Send `message->size` bytes from `message`, which must hold that many; a size of 0
// sends nothing. Results are not reported. Call without holding slotLock; SendToSlot takes it
// only to read the slot's player.
void SendToSlot(int slot, const GameMessage* message);
void SendToAll(const GameMessage* message);
