/*
 * Checks that CutToFit shortens UTF-8 text to a byte limit without leaving part of a character at
 * the end.
 */
#include "common/text_fit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextFit, KeepsTheLongestStartThatEndsOnACharacter) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t maxBytes;
        std::string kept;
    };
    const std::string e = "\xC3\xA9";         // two bytes
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    // "a" and the two-byte character take 3 bytes: a limit of 3 keeps both, while a limit of 2
    // drops the character whole and leaves 1 byte.
    const Case cases[] = {
        {"fits", "abc", 3, "abc"},
        {"ASCII cut", "abcdef", 4, "abcd"},
        {"cut after a whole character", "a" + e + "b", 3, "a" + e},
        {"cut inside a two-byte character", "a" + e, 2, "a"},
        {"cut inside a three-byte character", "ab" + euro, 4, "ab"},
        {"nothing fits", e, 1, ""},
        {"no room at all", "abc", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutToFit(c.text, c.maxBytes), c.kept) << c.what;
}

}  // namespace
