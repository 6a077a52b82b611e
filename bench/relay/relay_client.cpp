/*
 * Runs the client side of the relay benchmark over ENet. Each client owns a host with a single
 * peer; Connect must succeed before moves are sent or events serviced. Nothing here locks, so a
 * client belongs to one thread at a time.
 */
#include "relay_client.h"

#include <chrono>
#include <cstdio>
#include <string>

RelayClient::~RelayClient() {
    // The peer lives in the host's memory, so it is told goodbye before the host goes. Either may
    // be null after a failed Connect.
    if (peer_ != nullptr)
        enet_peer_disconnect_now(peer_, pelter8::wire::kClosed);
    if (host_ != nullptr)
        enet_host_destroy(host_);
}

bool RelayClient::Connect(const char* address, enet_uint16 port, bool session, int index) {
    index_ = index;
    host_ = enet_host_create(nullptr, 1, pelter8::wire::kChannels, 0, 0);
    if (host_ == nullptr)
        return false;
    // Room for a while of deliveries, so that what is lost is lost at the relay, not here while
    // the machine runs something else.
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
    ENetAddress to{};
    enet_address_set_host_ip(&to, address);
    to.port = port;
    peer_ = enet_host_connect(host_, &to, pelter8::wire::kChannels,
                              session ? pelter8::wire::kConnectMagic : 0);
    if (peer_ == nullptr)
        return false;
    // One deadline covers both waits: if connecting takes 2 seconds, 3 are left for the welcome.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool connected = false;
    ENetEvent event;
    while (!connected && std::chrono::steady_clock::now() < until) {
        if (enet_host_service(host_, &event, 10) <= 0)
            continue;
        if (event.type == ENET_EVENT_TYPE_CONNECT)
            connected = true;
        else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            return false;
    }
    if (!connected || !session)
        return connected;

    std::string name = "bench" + std::to_string(index);
    std::vector<BYTE> hello = pelter8::wire::EncodeHello(
        {pelter8::wire::kVersion, GAME_APP_GUID, std::u16string(name.begin(), name.end()), {}});
    enet_peer_send(peer_, 0,
                   enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host_);
    while (std::chrono::steady_clock::now() < until) {
        if (enet_host_service(host_, &event, 10) <= 0)
            continue;
        if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            return false;
        if (event.type != ENET_EVENT_TYPE_RECEIVE)
            continue;
        // Decoded before the packet is destroyed, since it reads the packet's own bytes. Other
        // packets are dropped and the wait goes on.
        bool welcomed = pelter8::wire::DecodeWelcome({event.packet->data, event.packet->dataLength})
                            .has_value();
        enet_packet_destroy(event.packet);
        if (welcomed)
            return true;
    }
    return false;
}

void RelayClient::SendMove(float number) {
    // Client 3's move 7 carries x 3 and z 7, which Service reads back as sender and number.
    MoveMessage move = MakeMoveMessage({static_cast<float>(index_), 0, number});
    // Without the reliable flag ENet does not resend a lost move, so losses stay visible to the
    // count.
    ENetPacket* packet = enet_packet_create(nullptr, pelter8::wire::kDataOffset + sizeof move, 0);
    packet->data[0] = static_cast<BYTE>(pelter8::wire::Kind::kData);
    std::memcpy(packet->data + pelter8::wire::kDataOffset, &move, sizeof move);
    enet_peer_send(peer_, 0, packet);
    enet_host_flush(host_);
}

RelayClients JoinAll(enet_uint16 port, bool session, int count) {
    RelayClients clients;
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<RelayClient>());
        if (!clients.back()->Connect("127.0.0.1", port, session, i)) {
            std::fprintf(stderr, "relay at port %d: client %d cannot join\n", port, i);
            // The clients already joined are destroyed here, which disconnects them.
            return {};
        }
    }
    return clients;
}

// Holds the clients by reference, so they must outlive it, and no other thread may use them
// meanwhile.
KeptAlive::KeptAlive(const RelayClients& clients)
    : thread_([this, &clients] {
          while (!stop_) {
              for (const auto& client : clients)
                  client->Service(0, [](int, float) {});
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
      }) {}

KeptAlive::~KeptAlive() {
    // The loop sees this after its current pass and sleep, so joining takes little more than 10
    // ms.
    stop_ = true;
    thread_.join();
}
