/*
 * Checks the two text filters of the console: one makes a string harmless to print on a terminal,
 * the other cuts a stream of input bytes into lines. The line splitter keeps state between calls,
 * so its checks run in order on one object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/console/line_input.h"
#include "win32/console/text.h"

namespace {

using win32::console::LineInput;
using win32::console::Printable;

TEST(PrintableTest, ReplacesEverythingThatCouldControlATerminal) {
    // A valid but forbidden character gives one replacement, malformed bytes one each. Literals
    // are split where a hex digit follows, since a hex escape would swallow it.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"Bullet Fired", "Bullet Fired"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"\x1b[2Jred", "\xEF\xBF\xBD[2Jred"},
        {"a\r\nb\tc\x7f",
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c\xEF\xBF\xBD"},
        {"\xC2\x9B"
         "31m",
         "\xEF\xBF\xBD"
         "31m"},                                   // C1 control sequence introducer
        {"\x9B\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // malformed bytes
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Printable(c.in), c.out) << c.in;
}

TEST(LineInputTest, SplitsBytesIntoBoundedLines) {
    LineInput input;
    EXPECT_EQ(input.Feed("one\ntw"), (std::vector<std::string>{"one"}));
    // The kept "tw" is completed here; a carriage return before the newline is dropped, and a
    // blank line counts.
    EXPECT_EQ(input.Feed("o\r\n\nthree"), (std::vector<std::string>{"two", ""}));
    EXPECT_EQ(input.Finish(), (std::vector<std::string>{"three"}));
    EXPECT_TRUE(input.Finish().empty());

    std::string huge(LineInput::kMaxLineBytes * 3, 'x');
    std::vector<std::string> lines = input.Feed(huge + "\nnext\n");
    ASSERT_EQ(lines.size(), 2u);
    // The excess of an overlong line is discarded up to its newline, so "next" arrives whole.
    EXPECT_EQ(lines[0], std::string(LineInput::kMaxLineBytes, 'x'));
    EXPECT_EQ(lines[1], "next");
}

}  // namespace
