#include "attackers.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

#include "common/game_message.h"
#include "pelter8/wire.h"

namespace {

using namespace std::chrono_literals;

std::vector<BYTE> Record(std::uint32_t type, std::uint32_t size, std::size_t bytes) {
    std::vector<BYTE> payload(bytes, 0);
    GameMessage header{type, size};
    std::memcpy(payload.data(), &header, std::min(bytes, sizeof header));
    return payload;
}

}  // namespace

int SprayDatagrams(const std::string& host, int count, std::uint32_t seed, int perMillisecond,
                   const std::string& from, DWORD port) {
    raw_enet::Datagrams out(host, port, from);
    auto slice = std::chrono::steady_clock::now();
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
        // lost before the relay could do anything about it. Each millisecond's slice starts on
        // the clock, so sleeps that overshoot do not slow the flood below its rate; a sender
        // that fell further behind starts afresh rather than catching up in a burst.
        if (i % perMillisecond == perMillisecond - 1) {
            slice = std::max(slice + 1ms, std::chrono::steady_clock::now() - 1ms);
            std::this_thread::sleep_until(slice);
        }
    }
    return count;
}

int SendBrokenConnects(const std::string& host) {
    raw_enet::Datagrams out(host, GAME_PORT);
    const std::vector<BYTE> whole = raw_enet::ConnectDatagram(1, pelter8::wire::kConnectMagic);
    int sent = 0;
    for (std::size_t length = 1; length < whole.size(); ++length, ++sent) {
        std::vector<BYTE> cut = raw_enet::ConnectDatagram(static_cast<enet_uint32>(length),
                                                          pelter8::wire::kConnectMagic);
        out.Send(cut.data(), length);
    }
    for (enet_uint32 channels : {1u, 0xFFFFFFFFu}) {
        std::vector<BYTE> longer =
            raw_enet::ConnectDatagram(1000 + channels, pelter8::wire::kConnectMagic, channels);
        longer.resize(4000, 0xA5);
        out.Send(longer.data(), longer.size());
        ++sent;
    }
    return sent;
}

bool JoinsRelay(RawPeer& peer, const std::string& host, const std::u16string& name) {
    return peer.Joins(host, GAME_PORT, GAME_APP_GUID, name);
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
            if (!JoinsRelay(peer, host, u"broken"))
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
