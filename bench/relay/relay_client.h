// One player's connection as the benchmark drives it: plain ENet, speaking the game session's
// hello to Pelterhub and nothing extra to the minimal relay, so both relays get the same
// packets: the data kind byte and a move record whose position carries sender and number.
#pragma once

#include <enet/enet.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/game_message.h"
#include "pelter8/wire.h"

class RelayClient {
  public:
    RelayClient() = default;
    ~RelayClient();
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;

    // Connects to the relay; with `session`, also says hello and waits to be welcomed.
    bool Connect(const char* address, enet_uint16 port, bool session, int index);
    // One move, handed to the network at once as the game's session does.
    void SendMove(float number);
    // Handles what arrived, waiting up to `milliseconds` for the first; `onMove(sender, number)`
    // for every move. The number of events handled.
    template <typename OnMove>
    int Service(int milliseconds, OnMove onMove);

  private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    int index_ = 0;
};

using RelayClients = std::vector<std::unique_ptr<RelayClient>>;

// `count` clients joined to the relay on loopback at `port` in turn, each with its index; empty
// when one cannot join.
RelayClients JoinAll(enet_uint16 port, bool session, int count);

// While it lives, a thread of its own lets the clients answer their relay's pings, so that the
// relay does not give them up as gone (Pelterhub does after five silent seconds).
class KeptAlive {
  public:
    explicit KeptAlive(const RelayClients& clients);
    ~KeptAlive();
    KeptAlive(const KeptAlive&) = delete;
    KeptAlive& operator=(const KeptAlive&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

template <typename OnMove>
int RelayClient::Service(int milliseconds, OnMove onMove) {
    int handled = 0;
    ENetEvent event;
    while (enet_host_service(host_, &event, handled == 0 ? milliseconds : 0) > 0) {
        ++handled;
        if (event.type != ENET_EVENT_TYPE_RECEIVE)
            continue;
        MoveMessage move;
        if (event.packet->dataLength == pelter8::wire::kDataOffset + sizeof move) {
            std::memcpy(&move, event.packet->data + pelter8::wire::kDataOffset, sizeof move);
            if (move.header.type == GAME_MSG_MOVE)
                onMove(static_cast<int>(move.position.x), move.position.z);
        }
        enet_packet_destroy(event.packet);
    }
    return handled;
}
