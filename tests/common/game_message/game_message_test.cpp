/*
 * Checks the game's message records from both sides: the Make functions that build them, and
 * ReadGameMessage, which turns received bytes back into one of the record types or into nothing. A
 * record starts with a four-byte type and a four-byte size that counts the whole record, header
 * included. Good records are copied out as raw bytes and read back; bad ones are mostly made by
 * changing or cutting those bytes.
 */
#include "common/game_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

template <typename Layout>
std::vector<BYTE> BytesOfLayout(const Layout& layout) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&layout);
    return std::vector<BYTE>(bytes, bytes + sizeof(layout));
}

// Writes value over four bytes, low byte first, as the header fields are stored: Patched(move, 4,
// 21) puts 21, 0, 0, 0 at offsets 4 to 7.
std::vector<BYTE> Patched(std::vector<BYTE> bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<BYTE>(value >> (8 * i));
    return bytes;
}

TEST(GameMessageTest, BuiltRecordsCarryTheirTypeAndExactSize) {
    struct Case {
        std::vector<BYTE> bytes;
        std::uint32_t type;
        std::size_t size;
    };
    const Case cases[] = {
        {BytesOfLayout(MakeBulletMessage({1, 2, 3}, {4, 5, 6})), GAME_MSG_BULLET, 32},
        {BytesOfLayout(MakeTextMessage("hi")), GAME_MSG_TEXT, 136},
        {BytesOfLayout(MakeMoveMessage({1, 2, 3})), GAME_MSG_MOVE, 20},
        {BytesOfLayout(MakeJoinMessage({1, 2, 3})), GAME_MSG_JOIN, 20},
        {BytesOfLayout(MakeLeaveMessage()), GAME_MSG_LEAVE, 20},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.bytes.size(), c.size);
        // Little-endian on the wire: the low byte comes first.
        EXPECT_EQ(c.bytes[0], c.type);
        // The largest record, 136 bytes, still fits in one byte, so the low byte alone must equal
        // the size and the upper three must be 0.
        EXPECT_EQ(c.bytes[4], c.size);
        EXPECT_EQ(c.bytes[5] | c.bytes[6] | c.bytes[7], 0);
        auto read = ReadGameMessage(c.bytes);
        ASSERT_TRUE(read.has_value()) << "type " << c.type;
        auto echoed = BytesOf(*read);
        EXPECT_EQ(std::vector<BYTE>(echoed.begin(), echoed.end()), c.bytes);
    }
}

TEST(GameMessageTest, BulletFieldsSitAtTheirOffsets) {
    auto bytes = BytesOfLayout(MakeBulletMessage({1.5f, 0, 0}, {0, 0, -2.0f}));
    float originX;
    float directionZ;
    // The origin follows the 8-byte header and the direction starts after its three floats, at 20,
    // so the direction's z is at 20 + 8 = 28.
    std::memcpy(&originX, bytes.data() + 8, 4);
    std::memcpy(&directionZ, bytes.data() + 28, 4);
    EXPECT_EQ(originX, 1.5f);
    EXPECT_EQ(directionZ, -2.0f);
}

TEST(GameMessageTest, TextIsCutAtOneHundredTwentySevenAndStaysTerminated) {
    std::string longText(200, 'x');
    TextMessage message = MakeTextMessage(longText.c_str());
    EXPECT_EQ(std::strlen(message.text), 127u);
    // The text starts at offset 8, so its 128th byte, the terminator, is at 8 + 127 = 135.
    EXPECT_EQ(reinterpret_cast<const BYTE*>(&message)[135], 0);
    TextMessage shortText = MakeTextMessage("ab");
    for (std::size_t i = 2; i < GAME_TEXT_BYTES; ++i)
        EXPECT_EQ(shortText.text[i], 0);
}

TEST(GameMessageTest, ReaderTakesOnlyWholeConsistentRecords) {
    auto move = BytesOfLayout(MakeMoveMessage({1, 2, 3}));
    auto text = BytesOfLayout(MakeTextMessage("hello"));
    auto unterminated = text;
    std::memset(unterminated.data() + 8, 'a', GAME_TEXT_BYTES);
    auto longer = move;
    longer.push_back(0);
    struct Case {
        const char* what;
        std::vector<BYTE> payload;
        bool taken;
    };
    // The header's size has to match both the bytes received and the layout of its type. The
    // 12-byte move agrees with its own header but lacks part of the position; the bullet
    // relabelled as a move has 32 bytes where a move has 20.
    const Case cases[] = {
        {"a whole move", move, true},
        {"a whole text", text, true},
        {"nothing", {}, false},
        {"part of a header", {3, 0, 0, 0, 20, 0}, false},
        {"a header alone", std::vector<BYTE>(move.begin(), move.begin() + 8), false},
        {"cut short", std::vector<BYTE>(move.begin(), move.end() - 1), false},
        {"more bytes than its size", longer, false},
        {"size larger than received", Patched(move, 4, 21), false},
        {"size smaller than its layout",
         Patched(std::vector<BYTE>(move.begin(), move.begin() + 12), 4, 12), false},
        {"size of another layout",
         Patched(BytesOfLayout(MakeBulletMessage({}, {})), 0, GAME_MSG_MOVE), false},
        {"type zero", Patched(move, 0, 0), false},
        {"type six", Patched(move, 0, 6), false},
        {"a text without its terminator", unterminated, false},
        {"huge size", Patched(move, 4, 0xFFFFFFFF), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadGameMessage(c.payload).has_value(), c.taken) << c.what;
    EXPECT_FALSE(ReadGameMessage(nullptr, 20).has_value());
}

TEST(GameMessageTest, ReaderCopiesTheFieldsOut) {
    auto bytes = BytesOfLayout(MakeJoinMessage({7, 8, 9}));
    auto read = ReadGameMessage(bytes.data(), bytes.size());
    // Wiping the source first shows that the result holds its own copy: y still reads 8.
    bytes.assign(bytes.size(), 0);
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(std::holds_alternative<JoinMessage>(*read));
    EXPECT_EQ(std::get<JoinMessage>(*read).position.y, 8.0f);
}

}  // namespace
