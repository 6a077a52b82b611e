// The console window on a real terminal: a demo program run inside tmux.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tmux_session.h"

namespace {

std::string Demo(const std::string& arguments = "") {
    return std::string(CONSOLE_DEMO) + " " + arguments;
}

// The newline that ends the last row adds no extra empty one, while blank rows in between are
// kept, so an index is the row's position on the screen.
std::vector<std::string> Rows(const std::string& screen) {
    std::vector<std::string> rows;
    std::istringstream in(screen);
    for (std::string row; std::getline(in, row);)
        rows.push_back(row);
    return rows;
}

bool Has(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

TEST(TerminalTest, TypedTextStaysWhileLogLinesArriveAndEnterLogsIt) {
    TmuxSession tmux(Demo("--tick"));
    ASSERT_TRUE(tmux.WaitForText("tick 3")) << tmux.last;
    EXPECT_EQ(tmux.Title(), "Console Demo\n");
    // The text is sent with true as the second argument, key names such as BSpace without it. The
    // backspace then removes the final r, which leaves "wo".
    tmux.Keys("h\xC3\xA9llo wor", true);
    tmux.Keys("BSpace");
    ASSERT_TRUE(tmux.WaitForText("> héllo wo")) << tmux.last;
    // The demo goes on logging after the text was typed, so reaching tick 10 proves that new lines
    // did not disturb the unfinished input.
    ASSERT_TRUE(tmux.WaitForText("tick 10")) << tmux.last;
    std::vector<std::string> rows = Rows(tmux.last);
    // This has to be an ASSERT, since rows 22 and 23 are indexed below.
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[23], "> héllo wo") << "the input line is the bottom row";
    EXPECT_TRUE(Has(rows[22], "Console Demo")) << "the rule above it carries the title";

    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitForText("typed: héllo wo")) << tmux.last;
    rows = Rows(tmux.last);
    EXPECT_EQ(rows[23], ">") << "the input line is empty again";
}

TEST(TerminalTest, PageKeysScrollTheLogBack) {
    TmuxSession tmux(Demo());
    ASSERT_TRUE(tmux.WaitForText("early 39")) << tmux.last;
    EXPECT_EQ(Rows(tmux.last)[0], "early 18") << "the newest line is in view at the bottom";
    tmux.Keys("PPage");
    ASSERT_TRUE(tmux.WaitForText("Page Down for newer")) << tmux.last;
    // Only 18 older lines lie above the view, fewer than a page, so scrolling stops at the oldest
    // one.
    EXPECT_EQ(Rows(tmux.last)[0], "early 0");
    EXPECT_FALSE(Has(tmux.last, "early 39"));
    tmux.Keys("NPage");
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return !Has(s, "Page Down for newer"); }))
        << tmux.last;
    EXPECT_TRUE(Has(tmux.last, "early 39"));
}

TEST(TerminalTest, ControlDClosesOnlyAnEmptyLine) {
    TmuxSession tmux(Demo());
    ASSERT_TRUE(tmux.WaitForText("early 39")) << tmux.last;
    // With an x in the line Control-D must leave the program running; once the backspace has
    // emptied the line, the same key ends it with status 0.
    tmux.Keys("x", true);
    tmux.Keys("C-d");
    ASSERT_TRUE(tmux.WaitForText("> x")) << tmux.last;
    tmux.Keys("BSpace");
    tmux.Keys("C-d");
    ASSERT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.last;
}

TEST(TerminalTest, InterruptAndTerminationCloseTheWindowCleanly) {
    // Each way of ending gets its own session, because the demo is gone afterwards.
    for (const char* how : {"C-c", "TERM", "HUP"}) {
        TmuxSession tmux(Demo());
        ASSERT_TRUE(tmux.WaitForText("early 39")) << tmux.last;
        // Control-C is typed as a key, while the signals go through pkill, whose -P picks the
        // children of the pane's process and so spares that process itself.
        if (std::string(how) == "C-c")
            tmux.Keys(how);
        else
            std::system(("pkill -" + std::string(how) + " -P " + tmux.PanePid()).c_str());
        EXPECT_TRUE(tmux.WaitForText("EXIT=0")) << how << "\n" << tmux.last;
    }
}

TEST(TerminalTest, AMessageBoxShowsOnTheTerminalAndStaysReadableAfterTheEnd) {
    TmuxSession tmux(Demo("--box"));
    ASSERT_TRUE(tmux.WaitForText("Demo Caption")) << tmux.last;
    EXPECT_TRUE(Has(tmux.last, "Demo text"));
    EXPECT_TRUE(Has(tmux.last, "[ OK ]"));
    tmux.Keys("Enter");
    // The box must be gone before Control-C is sent, so that the key reaches the console window
    // and not the box.
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return !Has(s, "[ OK ]"); })) << tmux.last;
    tmux.Keys("C-c");
    ASSERT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.last;
    EXPECT_TRUE(Has(tmux.last, "Demo Caption: Demo text")) << tmux.last;
}

}  // namespace
