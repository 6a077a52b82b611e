/*
 * Converts text between the ANSI code page, which here behaves as UTF-8, and UTF-16, in both
 * directions. The helpers ask for the size first and then convert into a buffer of exactly that
 * size, checking that both calls agree.
 */
#include <gtest/gtest.h>

#include <string>

#include "win32/kernel.h"

namespace {

std::u16string ToWide(const std::string& text, int bytes) {
    int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, nullptr, 0);
    // With an explicit length no terminator is counted, so the string gets exactly the converted
    // characters.
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, wide.data(), needed), needed);
    return wide;
}

std::string ToNarrow(const std::u16string& wide, int chars) {
    int needed = WideCharToMultiByte(CP_ACP, 0, wide.data(), chars, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(needed), '\0');
    EXPECT_EQ(
        WideCharToMultiByte(CP_ACP, 0, wide.data(), chars, text.data(), needed, nullptr, nullptr),
        needed);
    return text;
}

TEST(TextConversion, RoundTripsAndRepairs) {
    struct Case {
        std::string narrow;
        std::u16string wide;
    };
    // The cases take one to four bytes per character; the last becomes a surrogate pair, so 4
    // bytes turn into 2 UTF-16 units.
    const Case cases[] = {
        {"red", u"red"},
        {"J\xC3\xBCrgen", u"J\u00FCrgen"},
        {"\xE2\x82\xAC 5", u"\u20AC 5"},
        {"\xF0\x9F\x8E\xAE", u"\U0001F3AE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.narrow);
        EXPECT_EQ(ToWide(c.narrow, static_cast<int>(c.narrow.size())), c.wide);
        EXPECT_EQ(ToNarrow(c.wide, static_cast<int>(c.wide.size())), c.narrow);
    }
    // Broken input never reads on and becomes U+FFFD: a cut sequence, a stray continuation,
    // an overlong encoding and a lone surrogate.
    EXPECT_EQ(ToWide("a\xE2\x82", 3), u"a\uFFFD\uFFFD");
    EXPECT_EQ(ToWide("\x80z", 2), u"\uFFFDz");
    EXPECT_EQ(ToWide("\xC0\xAF", 2), u"\uFFFD\uFFFD");
    // The three expected bytes are U+FFFD in UTF-8.
    EXPECT_EQ(ToNarrow(std::u16string(1, u'\xD800'), 1), "\xEF\xBF\xBD");
}

TEST(TextConversion, SizeProtocol) {
    // -1 counts the terminator; a buffer one short fails without writing past it.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    // The '#' lies just past the three places offered below and shows whether the call wrote too
    // far.
    WCHAR small[4] = {u'x', u'x', u'x', u'#'};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, small, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small[3], u'#');
    WCHAR wide[8];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 8), 4);
    EXPECT_EQ(std::u16string(wide), u"abc");
    char narrow[8];
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, 8, nullptr, nullptr), 4);
    EXPECT_STREQ(narrow, "abc");
    // A null source is refused with 0 even though the output buffer is valid.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, -1, wide, 8), 0);
}

}  // namespace
