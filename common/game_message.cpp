/*
 * Builds outgoing records and turns received bytes back into typed ones. The Make functions take a
 * zeroed record with its header filled in and set the fields that follow. ReadGameMessage checks
 * the header, picks a layout by `type` and copies the record out, so the result does not refer to
 * the receive buffer. BytesOf goes the other way and exposes a held record as bytes.
 */
#include "common/game_message.h"

#include <cstring>

namespace {

template <typename Layout>
Layout MakeHeaded(std::uint32_t type) {
    // Zeroes the whole record, so the tail of a text and the reserved bytes travel as zeros.
    Layout message{};
    message.header = {type, static_cast<std::uint32_t>(sizeof(Layout))};
    return message;
}

template <typename Layout>
std::optional<AnyGameMessage> CopyOut(std::span<const BYTE> payload) {
    // A bullet record of 20 bytes stops here, because BulletMessage takes 32, even when its header
    // agrees with the payload.
    if (payload.size() != sizeof(Layout))
        return std::nullopt;
    // Copied rather than cast, since the payload may not be aligned for the layout.
    Layout message;
    std::memcpy(&message, payload.data(), sizeof(Layout));
    return AnyGameMessage{message};
}

}  // namespace

BulletMessage MakeBulletMessage(WireVector3 origin, WireVector3 direction) {
    auto message = MakeHeaded<BulletMessage>(GAME_MSG_BULLET);
    message.origin = origin;
    message.direction = direction;
    return message;
}

TextMessage MakeTextMessage(const char* text) {
    auto message = MakeHeaded<TextMessage>(GAME_MSG_TEXT);
    // At most 127 bytes are copied, so the last zero of the field stays as terminator. A null
    // `text` gives an empty one.
    if (text != nullptr)
        std::strncpy(message.text, text, GAME_TEXT_BYTES - 1);
    return message;
}

MoveMessage MakeMoveMessage(WireVector3 position) {
    auto message = MakeHeaded<MoveMessage>(GAME_MSG_MOVE);
    message.position = position;
    return message;
}

JoinMessage MakeJoinMessage(WireVector3 position) {
    auto message = MakeHeaded<JoinMessage>(GAME_MSG_JOIN);
    message.position = position;
    return message;
}

LeaveMessage MakeLeaveMessage() {
    return MakeHeaded<LeaveMessage>(GAME_MSG_LEAVE);
}

std::optional<AnyGameMessage> ReadGameMessage(std::span<const BYTE> payload) {
    GameMessage header;
    if (payload.size() < sizeof(header))
        return std::nullopt;
    std::memcpy(&header, payload.data(), sizeof(header));
    if (header.size != payload.size())
        return std::nullopt;
    switch (header.type) {
        case GAME_MSG_BULLET:
            return CopyOut<BulletMessage>(payload);
        case GAME_MSG_TEXT: {
            // The header check guarantees the 8 bytes skipped here. The size test must come before
            // memchr, which reads the full 128 bytes of the field.
            auto field = payload.subspan(offsetof(TextMessage, text));
            if (payload.size() != sizeof(TextMessage) ||
                std::memchr(field.data(), '\0', GAME_TEXT_BYTES) == nullptr)
                return std::nullopt;
            return CopyOut<TextMessage>(payload);
        }
        case GAME_MSG_MOVE:
            return CopyOut<MoveMessage>(payload);
        case GAME_MSG_JOIN:
            return CopyOut<JoinMessage>(payload);
        case GAME_MSG_LEAVE:
            return CopyOut<LeaveMessage>(payload);
        default:
            return std::nullopt;
    }
}

std::optional<AnyGameMessage> ReadGameMessage(const void* payload, std::size_t bytes) {
    if (payload == nullptr)
        return std::nullopt;
    return ReadGameMessage(std::span(static_cast<const BYTE*>(payload), bytes));
}

std::span<const BYTE> BytesOf(const AnyGameMessage& message) {
    return std::visit(
        [](const auto& layout) {
            // The span points into `message` and is valid only while that variant lives and keeps
            // its value.
            return std::span(reinterpret_cast<const BYTE*>(&layout), sizeof(layout));
        },
        message);
}
