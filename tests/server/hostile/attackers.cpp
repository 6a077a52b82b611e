#include "attackers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "common/game_message.h"
#include "pelter8/wire.h"

namespace {

using namespace std::chrono_literals;

class Datagrams {
  public:
    explicit Datagrams(const std::string& host) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(static_cast<std::uint16_t>(GAME_PORT));
        inet_pton(AF_INET, host.c_str(), &to_.sin_addr);
    }
    ~Datagrams() { close(fd_); }
    void Send(const void* bytes, std::size_t length) {
        sendto(fd_, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    }

  private:
    int fd_;
    sockaddr_in to_{};
};

std::vector<BYTE> Record(std::uint32_t type, std::uint32_t size, std::size_t bytes) {
    std::vector<BYTE> payload(bytes, 0);
    GameMessage header{type, size};
    std::memcpy(payload.data(), &header, std::min(bytes, sizeof header));
    return payload;
}

}  // namespace

int SprayDatagrams(const std::string& host, int count, std::uint32_t seed) {
    Datagrams out(host);
    std::mt19937 random(seed);
    std::vector<BYTE> datagram(1500);
    for (int i = 0; i < count; ++i) {
        std::size_t length = random() % datagram.size();
        for (std::size_t j = 0; j < length; ++j)
            datagram[j] = static_cast<BYTE>(random());
        if (length >= 4 && i % 3 == 0) {
            datagram[0] = static_cast<BYTE>(random() % 2);  // peer ids 0 to 511, flags random
            datagram[1] = static_cast<BYTE>(random() % 2);
        }
        out.Send(datagram.data(), length);
        // Paced, so the flood does not overrun the kernel's receive buffer: what that drops is
        // lost before the relay could do anything about it.
        if (i % 100 == 99)
            std::this_thread::sleep_for(1ms);
    }
    return count;
}

int SendBrokenConnects(const std::string& host) {
    Datagrams out(host);
    struct {
        enet_uint16 peerId;
        enet_uint16 sentTime;
        ENetProtocolConnect connect;
    } ENET_PACKED datagram{};
    datagram.peerId = htons(static_cast<enet_uint16>(ENET_PROTOCOL_MAXIMUM_PEER_ID) |
                            static_cast<enet_uint16>(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME));
    ENetProtocolConnect& c = datagram.connect;
    c.header.command = static_cast<enet_uint8>(ENET_PROTOCOL_COMMAND_CONNECT) |
                       static_cast<enet_uint8>(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
    c.header.channelID = 0xFF;
    c.header.reliableSequenceNumber = htons(1);
    c.mtu = htonl(ENET_HOST_DEFAULT_MTU);
    c.windowSize = htonl(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
    c.channelCount = htonl(1);
    c.data = htonl(pelter8::wire::kConnectMagic);
    int sent = 0;
    for (std::size_t length = 1; length < sizeof datagram; ++length, ++sent) {
        c.connectID = static_cast<enet_uint32>(length);
        out.Send(&datagram, length);
    }
    std::vector<BYTE> longer(4000, 0xA5);
    for (enet_uint32 channels : {1u, 0xFFFFFFFFu}) {
        c.channelCount = htonl(channels);
        c.connectID = 1000 + channels;
        std::memcpy(longer.data(), &datagram, sizeof datagram);
        out.Send(longer.data(), longer.size());
        ++sent;
    }
    return sent;
}

RawPeer::RawPeer() : host_(enet_host_create(nullptr, 1, pelter8::wire::kChannels, 0, 0)) {}

RawPeer::~RawPeer() {
    if (host_ == nullptr)
        return;
    if (peer_ != nullptr)
        enet_peer_disconnect_now(peer_, pelter8::wire::kClosed);
    enet_host_destroy(host_);
}

bool RawPeer::Joins(const std::string& host, const std::u16string& name) {
    ENetAddress where{0, static_cast<enet_uint16>(GAME_PORT)};
    enet_address_set_host_ip(&where, host.c_str());
    peer_ =
        enet_host_connect(host_, &where, pelter8::wire::kChannels, pelter8::wire::kConnectMagic);
    if (peer_ == nullptr || !Await(ENET_EVENT_TYPE_CONNECT, 3s))
        return false;
    Send(pelter8::wire::EncodeHello({pelter8::wire::kVersion, GAME_APP_GUID, {name, {}}}),
         ENET_PACKET_FLAG_RELIABLE);
    return Await(ENET_EVENT_TYPE_RECEIVE, 3s).has_value();
}

void RawPeer::Send(const std::vector<BYTE>& bytes, enet_uint32 flags) {
    if (peer_ == nullptr)
        return;
    enet_peer_send(peer_, 0, enet_packet_create(bytes.data(), bytes.size(), flags));
    enet_host_flush(host_);
}

bool RawPeer::Disconnected(std::chrono::milliseconds limit) {
    bool gone = Await(ENET_EVENT_TYPE_DISCONNECT, limit).has_value();
    if (gone)
        peer_ = nullptr;
    return gone;
}

void RawPeer::Vanish() {
    if (peer_ != nullptr)
        enet_peer_reset(peer_);
    peer_ = nullptr;
    enet_host_destroy(host_);
    host_ = nullptr;
}

std::optional<ENetEvent> RawPeer::Await(ENetEventType type, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        ENetEvent event;
        if (enet_host_service(host_, &event, 5) <= 0)
            continue;
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        if (event.type == type)
            return event;
    }
    return std::nullopt;
}

int SendBrokenPackets(const std::string& host) {
    const BYTE data = static_cast<BYTE>(pelter8::wire::Kind::kData);
    std::vector<BYTE> oversized(pelter8::wire::kDataOffset + DPN_MAX_PAYLOAD + 1, 0x5A);
    oversized[0] = data;
    const std::vector<std::vector<BYTE>> packets = {
        {},
        {data},
        oversized,
        pelter8::wire::EncodeHello({pelter8::wire::kVersion, GAME_APP_GUID, {u"again", {}}}),
        {0x7F, 1, 2, 3},
    };
    int tried = 0;
    for (const std::vector<BYTE>& packet : packets) {
        for (enet_uint32 flags : {static_cast<enet_uint32>(ENET_PACKET_FLAG_RELIABLE), 0u}) {
            RawPeer peer;
            if (!peer.Joins(host, u"broken"))
                continue;
            peer.Send(packet, flags);
            ++tried;
            // The oversized one never arrives whole, so the relay never sees it.
            if (&packet != &oversized)
                peer.Disconnected(2s);
        }
    }
    return tried;
}

std::vector<std::vector<BYTE>> BrokenPayloads() {
    const auto move = static_cast<std::uint32_t>(sizeof(MoveMessage));
    const auto text = static_cast<std::uint32_t>(sizeof(TextMessage));
    std::vector<BYTE> unterminated = Record(GAME_MSG_TEXT, text, text);
    std::memset(unterminated.data() + sizeof(GameMessage), 'x', GAME_TEXT_BYTES);
    return {
        Record(GAME_MSG_MOVE, move, 4),         // short of a header
        Record(GAME_MSG_MOVE, move, move - 1),  // short of its layout
        Record(GAME_MSG_MOVE, move, move + 8),  // longer than its size
        Record(GAME_MSG_MOVE, 0, move),         // size 0
        Record(GAME_MSG_MOVE, 4096, move),      // size beyond the bytes received
        Record(GAME_MSG_BULLET, move, move),    // size of another layout
        unterminated,
        Record(0, move, move),
        Record(6, move, move),
        Record(0xFFFFFFFF, move, move),
        Record(0xFFFFFFFF, 0xFFFFFFFF, move),
    };
}

long ResidentKiB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return 0;
}
