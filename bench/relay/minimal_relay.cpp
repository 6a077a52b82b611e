// The floor a relay could reach: plain ENet on one thread, every packet received passed on as
// it is to every connected peer, its sender included, as the game's relay does, with ENet's
// throttle off and the same socket receive buffer as the game's relay has them. No session, no
// slots, no checks.
// Usage: minimal_relay <address> <port>; prints "listening" once it is.
#include <enet/enet.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

volatile std::sig_atomic_t stopping = 0;

void Stop(int) {
    stopping = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || enet_initialize() != 0)
        return 2;
    std::signal(SIGTERM, Stop);
    ENetAddress address{};
    enet_address_set_host_ip(&address, argv[1]);
    address.port = static_cast<enet_uint16>(std::atoi(argv[2]));
    ENetHost* host = enet_host_create(&address, 32, 1, 0, 0);
    if (host == nullptr)
        return 1;
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
    std::printf("listening\n");
    std::fflush(stdout);
    ENetEvent event;
    while (stopping == 0) {
        if (enet_host_service(host, &event, 10) <= 0)
            continue;
        if (event.type == ENET_EVENT_TYPE_CONNECT)
            enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                         ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
        if (event.type != ENET_EVENT_TYPE_RECEIVE)
            continue;
        for (std::size_t i = 0; i < host->peerCount; ++i) {
            ENetPeer* peer = &host->peers[i];
            if (peer->state == ENET_PEER_STATE_CONNECTED)
                enet_peer_send(peer, 0, event.packet);
        }
        if (event.packet->referenceCount == 0)
            enet_packet_destroy(event.packet);
    }
    enet_host_destroy(host);
    enet_deinitialize();
    return 0;
}
