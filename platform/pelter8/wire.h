// The stand-in's own packets inside ENet (docs/pelter8-wire.md). Every packet starts with one
// kind byte; decoders take only packets whose every length and count is right.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pelter8/dplay8.h"
#include "pelter8/player_info.h"

namespace pelter8::wire {

inline constexpr BYTE kVersion = 1;
// Carried in ENet's connect data, so strangers speaking other ENet protocols are turned away.
inline constexpr DWORD kConnectMagic = 0x38504C50;
// ENet disconnect data for an orderly close by either side; refusals carry their result.
inline constexpr DWORD kClosed = 1;
inline constexpr std::size_t kChannels = 1;

enum class Kind : BYTE { kHello = 1, kWelcome = 2, kData = 3 };

struct Hello {
    BYTE version;
    GUID application;
    PlayerInfo client;
};

struct Welcome {
    DPNID player;
    DPNID server;
    PlayerInfo serverInfo;
};

std::vector<BYTE> EncodeHello(const Hello& hello);
std::optional<Hello> DecodeHello(std::span<const BYTE> packet);
std::vector<BYTE> EncodeWelcome(const Welcome& welcome);
std::optional<Welcome> DecodeWelcome(std::span<const BYTE> packet);

// A data packet is the kind byte followed by the payload, one byte at least.
inline constexpr std::size_t kDataOffset = 1;
std::optional<std::span<const BYTE>> DataPayload(std::span<const BYTE> packet);

// The result a refusing server sent, if it is one a server may send; otherwise nothing.
std::optional<HRESULT> RefusalFrom(DWORD disconnectData);

}  // namespace pelter8::wire
