// The game's one connection to the relay: set-up, joining, sending, and the messages received.
#pragma once

#include <vector>

#include "common/game_message.h"
#include "net/received_messages.h"
#include "pelter8/dplay8.h"
#include "win32/windows.h"

class NetConnection {
  public:
    // COM, the session client and its two addresses; 0, the CoInitialize result, or -1.
    int InitNetwork(HWND window);
    // Reads config.txt and starts connecting: the Connect result (E_PENDING), or -1.
    int hrJoinGame();
    // Hands `message` (its `size` bytes) to the session; always 0.
    int Send(const GameMessage* message);
    void CleanupNetwork();

    // The checked messages received since the last call, in arrival order.
    void TakeReceived(std::vector<ReceivedMessage>& out) { received.TakeAll(out); }

    static HRESULT NetMessageHandler(PVOID context, DWORD messageId, PVOID message);

  private:
    IDirectPlay8Client* client = nullptr;
    IDirectPlay8Address* deviceAddress = nullptr;
    IDirectPlay8Address* hostAddress = nullptr;
    HWND window = nullptr;
    // Only a CoInitialize that succeeded is undone, so a failed set-up never ends the COM use of
    // the sound system on the same thread.
    bool comInitialized = false;
    ReceivedMessages received;
};
