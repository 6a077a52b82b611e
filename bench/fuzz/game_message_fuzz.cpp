// The one reader of received payloads: whatever it takes is a whole, well-formed record that
// forwards as exactly the bytes received.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <variant>

#include "common/game_message.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<AnyGameMessage> message = ReadGameMessage(data, size);
    FUZZ_CHECK(message.has_value() == ReadGameMessage(std::span(data, size)).has_value());
    if (!message)
        return 0;
    std::span<const BYTE> bytes = BytesOf(*message);
    FUZZ_CHECK(bytes.size() == size);
    FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), data));
    GameMessage header;
    std::memcpy(&header, data, sizeof header);
    FUZZ_CHECK(header.type >= GAME_MSG_BULLET && header.type <= GAME_MSG_LEAVE);
    FUZZ_CHECK(header.size == size);
    if (const auto* text = std::get_if<TextMessage>(&*message))
        FUZZ_CHECK(std::memchr(text->text, '\0', GAME_TEXT_BYTES) != nullptr);
    return 0;
}
