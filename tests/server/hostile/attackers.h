// Peers that break every rule, aimed at a relay on loopback port 6000. Each returns how many
// datagrams, packets or payloads it tried.
#pragma once

#include <enet/enet.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/game_message.h"
#include "pelter8/dplay8.h"
#include "raw_enet.h"

// Random datagrams of up to 1500 bytes, at most `perMillisecond` a millisecond; some start like
// ENet headers aimed at low peer slots. Sent from local address `from` (any when empty) to
// `port`.
int SprayDatagrams(const std::string& host, int count, std::uint32_t seed, int perMillisecond = 100,
                   const std::string& from = "", DWORD port = GAME_PORT);

// ENet connect commands cut at every length short of whole, then whole ones followed by junk,
// sent as raw datagrams from a socket that never answers.
int SendBrokenConnects(const std::string& host);

using raw_enet::RawPeer;

// Connects and says hello to the relay as player `name`; true once the relay welcomed it.
bool JoinsRelay(RawPeer& peer, const std::string& host, const std::u16string& name);

// Session packets no client sends: a data packet with no payload, one beyond the largest
// payload, a second hello. Each costs the sender its connection; returns packets tried.
int SendBrokenPackets(const std::string& host);

// Payloads that are not whole records: short, longer than their size, size 0, size beyond the
// bytes received, an unterminated text, and types 0, 6 and 0xFFFFFFFF.
std::vector<std::vector<BYTE>> BrokenPayloads();
