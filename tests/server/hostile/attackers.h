// Peers that break every rule, aimed at a relay on loopback port 6000. Each returns how many
// datagrams, packets or payloads it tried.
#pragma once

#include <enet/enet.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pelter8/dplay8.h"

// Random datagrams of up to 1500 bytes; some start like ENet headers aimed at low peer slots.
int SprayDatagrams(const std::string& host, int count, std::uint32_t seed);

// ENet connect commands cut at every length short of whole, then whole ones followed by junk,
// sent as raw datagrams from a socket that never answers.
int SendBrokenConnects(const std::string& host);

// One ENet connection driven directly, so it can send what no Pelter8 client would.
class RawPeer {
  public:
    RawPeer();
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    // Connects and says hello as player `name`; true once the relay welcomed it.
    bool Joins(const std::string& host, const std::u16string& name);
    void Send(const std::vector<BYTE>& bytes, enet_uint32 flags);
    // True when the relay closed the connection within `limit`.
    bool Disconnected(std::chrono::milliseconds limit);
    // Gone without a word: the relay notices only the silence.
    void Vanish();
    // The connection as this end's ENet sees it; null once gone.
    const ENetPeer* Peer() const { return peer_; }

  private:
    std::optional<ENetEvent> Await(ENetEventType type, std::chrono::milliseconds limit);

    ENetHost* host_;
    ENetPeer* peer_ = nullptr;
};

// Session packets no client sends: a data packet with no payload, one beyond the largest
// payload, a second hello. Each costs the sender its connection; returns packets tried.
int SendBrokenPackets(const std::string& host);

// Payloads that are not whole records: short, longer than their size, size 0, size beyond the
// bytes received, an unterminated text, and types 0, 6 and 0xFFFFFFFF.
std::vector<std::vector<BYTE>> BrokenPayloads();

// The relay process's resident memory in KiB, 0 when it cannot be read.
long ResidentKiB(int pid);
