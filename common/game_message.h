// The records the game client and the relay server exchange, one per session payload, and the
// session parameters both must agree on. Fields are packed back to back, little-endian.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "win32/types.h"

static_assert(std::endian::native == std::endian::little,
              "the records are laid out in memory exactly as they travel");

inline constexpr DWORD GAME_PORT = 6000;
inline constexpr GUID GAME_APP_GUID = {
    0x84A23AAA, 0x23F9, 0x459D, {0xA2, 0xFA, 0x4C, 0xCA, 0x20, 0xEE, 0xB5, 0x43}};

inline constexpr std::uint32_t GAME_MSG_BULLET = 1;
inline constexpr std::uint32_t GAME_MSG_TEXT = 2;
inline constexpr std::uint32_t GAME_MSG_MOVE = 3;
inline constexpr std::uint32_t GAME_MSG_JOIN = 4;
inline constexpr std::uint32_t GAME_MSG_LEAVE = 5;

// Room coordinates, single precision.
struct WireVector3 {
    float x;
    float y;
    float z;
};

// At the start of every record. `size` counts the whole record, header included.
struct GameMessage {
    std::uint32_t type;
    std::uint32_t size;
};

struct BulletMessage {
    GameMessage header;
    WireVector3 origin;
    WireVector3 direction;  // not normalised; the receiver normalises it
};

inline constexpr std::size_t GAME_TEXT_BYTES = 128;
struct TextMessage {
    GameMessage header;
    char text[GAME_TEXT_BYTES];  // NUL-terminated, at most 127 characters, zeros after
};

struct MoveMessage {
    GameMessage header;
    WireVector3 position;
};

struct JoinMessage {
    GameMessage header;
    WireVector3 position;
};

struct LeaveMessage {
    GameMessage header;
    BYTE reserved[12];  // zero; ignored by every receiver
};

static_assert(sizeof(GameMessage) == 8);
static_assert(sizeof(BulletMessage) == 32 && offsetof(BulletMessage, origin) == 8 &&
              offsetof(BulletMessage, direction) == 20);
static_assert(sizeof(TextMessage) == 136 && offsetof(TextMessage, text) == 8);
static_assert(sizeof(MoveMessage) == 20 && offsetof(MoveMessage, position) == 8);
static_assert(sizeof(JoinMessage) == 20 && offsetof(JoinMessage, position) == 8);
static_assert(sizeof(LeaveMessage) == 20 && offsetof(LeaveMessage, reserved) == 8);

// Senders build records here, so `type` and `size` always match the layout.
BulletMessage MakeBulletMessage(WireVector3 origin, WireVector3 direction);
// Takes at most 127 bytes of `text` (up to its first NUL); the rest of the field is zero.
TextMessage MakeTextMessage(const char* text);
MoveMessage MakeMoveMessage(WireVector3 position);
JoinMessage MakeJoinMessage(WireVector3 position);
LeaveMessage MakeLeaveMessage();

// One received record that passed the checks, copied out of the payload.
using AnyGameMessage =
    std::variant<BulletMessage, TextMessage, MoveMessage, JoinMessage, LeaveMessage>;

// The one way either program looks at a received payload. A record is taken only when the
// payload holds a whole header, `size` equals the bytes received and the layout of `type`, and a
// text is terminated inside its field; anything else gives nothing.
std::optional<AnyGameMessage> ReadGameMessage(std::span<const BYTE> payload);
std::optional<AnyGameMessage> ReadGameMessage(const void* payload, std::size_t bytes);

// The bytes of a checked record, exactly `header.size` of them, for forwarding it unchanged.
std::span<const BYTE> BytesOf(const AnyGameMessage& message);
