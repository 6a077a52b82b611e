/*
 * Plays the ill-behaved ends of an ENet connection for the tests, both as client and as server.
 * RawPeer drives its host only while one of its methods runs, whereas RawServer services its host
 * on a thread of its own until destroyed. Where ENet would not send what a test needs, the
 * datagrams are built by hand: held-back commands go out through the host's own socket on a live
 * connection, and connects through a plain UDP socket that never completes the handshake. Connect
 * or Joins has to come before Send, which does nothing without a peer.
 */
#include "raw_enet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "pelter8/wire.h"

namespace raw_enet {

namespace {

using namespace std::chrono_literals;

// An empty host leaves the any-address in place, and port 0 lets the system choose one.
ENetAddress Address(const std::string& host, DWORD port) {
    ENetAddress address{ENET_HOST_ANY, static_cast<enet_uint16>(port)};
    if (!host.empty())
        enet_address_set_host_ip(&address, host.c_str());
    return address;
}

// Copied in after growing, not inserted: GCC 12 at -O3 sees an overflow in the inserting copy
// that is not there.
void PutCommand(std::vector<BYTE>& datagram, const void* command, std::size_t size) {
    // The offset is taken before growing, and data() after it, because resize may move the bytes.
    const std::size_t at = datagram.size();
    datagram.resize(at + size);
    std::memcpy(datagram.data() + at, command, size);
}

// A datagram on `peer`'s connection holding nothing yet: the header that makes the other end
// take it as the peer's.
std::vector<BYTE> DatagramFor(const ENetPeer& peer) {
    // The other end finds the connection by the peer number it assigned, with the session number
    // in the bits above. No sent-time flag is set, so these two bytes are the whole header.
    enet_uint16 peerID = static_cast<enet_uint16>(
        peer.outgoingPeerID | (peer.outgoingSessionID << ENET_PROTOCOL_HEADER_SESSION_SHIFT));
    peerID = ENET_HOST_TO_NET_16(peerID);
    std::vector<BYTE> datagram;
    PutCommand(datagram, &peerID, sizeof peerID);
    return datagram;
}

}  // namespace

RawPeer::RawPeer(const std::string& from) {
    enet_initialize();
    ENetAddress bind = Address(from, 0);
    // There is room for one connection, so a second Connect while the first still holds the slot
    // gets no peer.
    host_ = enet_host_create(from.empty() ? nullptr : &bind, 1, pelter8::wire::kChannels, 0, 0);
}

RawPeer::~RawPeer() {
    if (host_ == nullptr)
        return;
    // The notice goes out at once, without waiting for an answer, since the host is destroyed
    // next. After a disconnect seen by Await, or after Vanish, there is no peer left to notify.
    if (peer_ != nullptr)
        enet_peer_disconnect_now(peer_, pelter8::wire::kClosed);
    enet_host_destroy(host_);
}

// True once ENet reports the connection. On a timeout peer_ stays set, so a caller can still await
// the disconnect; if the disconnect arrives during the wait, Await clears it.
bool RawPeer::Connect(const std::string& host, DWORD port, DWORD data) {
    if (host_ == nullptr)
        return false;
    ENetAddress where = Address(host, port);
    peer_ = enet_host_connect(host_, &where, pelter8::wire::kChannels, data);
    if (peer_ == nullptr || !Await(ENET_EVENT_TYPE_CONNECT).has_value())
        return false;
    enet_host_flush(host_);  // the acknowledgement that completes the other end's connect
    return true;
}

bool RawPeer::Joins(const std::string& host, DWORD port, const GUID& application,
                    const std::u16string& name) {
    if (!Connect(host, port, pelter8::wire::kConnectMagic))
        return false;
    Send(pelter8::wire::EncodeHello({pelter8::wire::kVersion, application, {name, {}}}),
         ENET_PACKET_FLAG_RELIABLE);
    // The first packet of whatever content counts as the welcome; it is not decoded.
    return Await(ENET_EVENT_TYPE_RECEIVE).has_value();
}

void RawPeer::Send(const std::vector<BYTE>& bytes, enet_uint32 flags) {
    if (peer_ == nullptr)
        return;
    enet_peer_send(peer_, 0, enet_packet_create(bytes.data(), bytes.size(), flags));
    // Nothing services the host between calls, so without the flush the packet would stay queued
    // until the next Await.
    enet_host_flush(host_);
}

// Services the host in steps of up to 5 ms until the wanted event or the limit. Other events met
// on the way are consumed and lost to later calls. A returned receive event tells only that a
// packet came: its packet is already destroyed and must not be read.
std::optional<ENetEvent> RawPeer::Await(ENetEventType type, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (host_ != nullptr && std::chrono::steady_clock::now() < until) {
        ENetEvent event;
        if (enet_host_service(host_, &event, 5) <= 0)
            continue;
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            peer_ = nullptr;
        if (event.type == type)
            return event;
    }
    return std::nullopt;
}

bool RawPeer::Disconnected(std::chrono::milliseconds limit) {
    return Await(ENET_EVENT_TYPE_DISCONNECT, limit).has_value();
}

// The reset tells the other end nothing, so it must notice the silence by itself. Clearing both
// pointers turns later sends, waits and the destructor into no-ops.
void RawPeer::Vanish() {
    if (peer_ != nullptr)
        enet_peer_reset(peer_);
    peer_ = nullptr;
    if (host_ != nullptr)
        enet_host_destroy(host_);
    host_ = nullptr;
}

int RawPeer::SendHeldBackCommands(int count, int datagramsPerMillisecond) {
    return peer_ == nullptr
               ? 0
               : raw_enet::SendHeldBackCommands(host_, *peer_, count, datagramsPerMillisecond);
}

RawServer::RawServer(const std::string& host, DWORD port, std::vector<std::vector<BYTE>> replies,
                     int heldBack, int datagramsPerMillisecond)
    : replies_(std::move(replies)),
      heldBack_(heldBack),
      datagramsPerMillisecond_(datagramsPerMillisecond) {
    enet_initialize();
    ENetAddress where = Address(host, port);
    host_ = enet_host_create(&where, 4, pelter8::wire::kChannels, 0, 0);
    // Without a host no thread starts, and the destructor then has nothing to join.
    if (host_ != nullptr)
        thread_ = std::thread([this] { Serve(); });
}

// The thread uses the host, so it is stopped and joined before the host is destroyed. It sees the
// flag after its current service call, which waits at most 5 ms.
RawServer::~RawServer() {
    done_ = true;
    if (thread_.joinable())
        thread_.join();
    if (host_ != nullptr)
        enet_host_destroy(host_);
}

void RawServer::Serve() {
    ENetEvent event;
    while (!done_) {
        if (enet_host_service(host_, &event, 5) <= 0)
            continue;
        if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            clientLeft_ = true;
        if (event.type != ENET_EVENT_TYPE_RECEIVE)
            continue;
        enet_packet_destroy(event.packet);
        // Packets are counted across all connections: the first brings the replies, the second the
        // held-back commands, and later ones are only destroyed.
        if (++received_ == 2)
            SendHeldBackCommands(host_, *event.peer, heldBack_, datagramsPerMillisecond_);
        if (received_ != 1)
            continue;
        // Reliable packets on one channel arrive in the order given, so a test can rely on what
        // follows the welcome.
        for (const auto& reply : replies_)
            enet_peer_send(
                event.peer, 0,
                enet_packet_create(reply.data(), reply.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host_);
    }
}

int SendHeldBackCommands(ENetHost* host, const ENetPeer& peer, int count,
                         int datagramsPerMillisecond) {
    // Two past the last reliable number sent: the one before it never comes. Behind one
    // reliable number an unreliable one counts only to 65535, so further commands wait behind
    // the next reliable numbers: none repeats another, which ENet would drop.
    constexpr int kPerReliableNumber = 0xFFFF;
    const int heldBehind = peer.channels[0].outgoingReliableSequenceNumber + 2;
    ENetProtocolSendUnreliable command{};
    command.header.command = ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE;
    command.header.channelID = 0;
    command.dataLength = 0;
    std::vector<BYTE> datagram = DatagramFor(peer);
    const std::size_t empty = datagram.size();
    int datagrams = 0;
    auto slice = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        // With 400000 commands, i / 65535 runs from 0 to 6, so seven successive reliable numbers
        // are used. The unreliable number runs from 1 to 65535 behind each and then starts at 1
        // again.
        command.header.reliableSequenceNumber =
            ENET_HOST_TO_NET_16(static_cast<enet_uint16>(heldBehind + i / kPerReliableNumber));
        command.unreliableSequenceNumber =
            ENET_HOST_TO_NET_16(static_cast<enet_uint16>(1 + i % kPerReliableNumber));
        PutCommand(datagram, &command, sizeof command);
        // Sends when another command would not fit, or after the last one. A command takes 8 bytes
        // after the 2-byte header, so 511 of them fill 4090 of the 4096 bytes allowed.
        if (datagram.size() + sizeof command > ENET_PROTOCOL_MAXIMUM_MTU || i + 1 == count) {
            ENetBuffer buffer{datagram.data(), datagram.size()};
            // Writing to the socket directly bypasses ENet's queues, so the sending host keeps no
            // record of these commands and its own sequence numbers do not move.
            enet_socket_send(host->socket, &peer.address, &buffer, 1);
            datagram.resize(empty);
            ++datagrams;
            if (datagramsPerMillisecond > 0 && datagrams % datagramsPerMillisecond == 0) {
                // A sender that fell behind starts afresh rather than catching up in a burst.
                slice = std::max(slice + 1ms, std::chrono::steady_clock::now() - 1ms);
                std::this_thread::sleep_until(slice);
            }
        }
    }
    // This counts datagrams, not commands: 400000 commands make 783.
    return datagrams;
}

std::vector<BYTE> ConnectDatagram(enet_uint32 connectID, enet_uint32 data, enet_uint32 channels) {
    // The highest peer number marks a sender that has not been assigned a slot yet, as in every
    // first connect.
    enet_uint16 peerID = ENET_HOST_TO_NET_16(ENET_PROTOCOL_MAXIMUM_PEER_ID);
    ENetProtocolConnect connect{};
    connect.header.command = static_cast<enet_uint8>(ENET_PROTOCOL_COMMAND_CONNECT) |
                             static_cast<enet_uint8>(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
    connect.header.channelID = 0xFF;
    connect.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(1);
    connect.mtu = ENET_HOST_TO_NET_32(ENET_HOST_DEFAULT_MTU);
    connect.windowSize = ENET_HOST_TO_NET_32(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
    connect.channelCount = ENET_HOST_TO_NET_32(channels);
    connect.packetThrottleInterval = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_INTERVAL);
    connect.packetThrottleAcceleration =
        ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_ACCELERATION);
    connect.packetThrottleDeceleration =
        ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_DECELERATION);
    // Left in host order because ENet treats the ID as opaque and does not convert it.
    connect.connectID = connectID;
    connect.data = ENET_HOST_TO_NET_32(data);
    std::vector<BYTE> datagram;
    PutCommand(datagram, &peerID, sizeof peerID);
    PutCommand(datagram, &connect, sizeof connect);
    return datagram;
}

Datagrams::Datagrams(const std::string& host, DWORD port, const std::string& from)
    : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    // Binding sets only the source address; the port stays 0, so the system picks one.
    if (!from.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    to_.sin_family = AF_INET;
    to_.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &to_.sin_addr);
}

Datagrams::~Datagrams() {
    if (fd_ >= 0)
        close(fd_);
}

void Datagrams::Send(const void* bytes, std::size_t length) {
    // The result is ignored: a datagram that fails to leave counts as one lost on the way.
    sendto(fd_, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
}

void SendHalfOpenConnects(const std::string& host, DWORD port, int count, const std::string& from) {
    Datagrams out(host, port, from);
    for (int i = 0; i < count; ++i) {
        // All of these come from one socket, so each needs its own connect ID: ENet takes the same
        // address, port and ID as a repeat of one connect. Nobody reads the answers, which leaves
        // the handshakes half open.
        std::vector<BYTE> datagram = ConnectDatagram(0xC0DE0000u + static_cast<enet_uint32>(i),
                                                     pelter8::wire::kConnectMagic);
        out.Send(datagram.data(), datagram.size());
    }
}

}  // namespace raw_enet
