/*
 * Drives the list box with the messages a program would send and checks its count, its selection
 * and the index of its top line. The messages are handled before SendMessageA returns, so no
 * pumping is needed. The scrolling tests work with 25 lines and ten visible rows, which makes 15
 * the last possible top.
 */
#include <gtest/gtest.h>

#include <string>

#include "console_fixture.h"
#include "win32/console/controls.h"

namespace {

class ListBoxTest : public ::testing::Test, public ConsoleWindowTest {
  protected:
    void Add(int lines) {
        for (int i = 0; i < lines; ++i) {
            std::string text = "line " + std::to_string(i);
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
    }
    LRESULT Top() { return SendMessageA(list, LB_GETTOPINDEX, 0, 0); }
    std::string Text(WPARAM index) {
        // The length leaves out the terminating null that LB_GETTEXT also writes; it lands on the
        // string's own. The index must exist, as LB_ERR would turn into a huge size.
        std::string text(static_cast<size_t>(SendMessageA(list, LB_GETTEXTLEN, index, 0)), '\0');
        SendMessageA(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
        return text;
    }
};

constexpr int kRows = 10;  // 160 pixels of list

TEST_F(ListBoxTest, AppendsInOrderAndSelectingALineScrollsItIntoView) {
    Add(25);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 25);
    EXPECT_EQ(Text(0), "line 0");
    EXPECT_EQ(Text(24), "line 24");
    EXPECT_EQ(Top(), 0) << "adding alone does not scroll";

    EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 24, 0), 24);
    EXPECT_EQ(Top(), 24 - kRows + 1);
    EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(Top(), 24 - kRows + 1) << "clearing the selection keeps the view";

    EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 3, 0), 3);
    EXPECT_EQ(Top(), 3);
    EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 25, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_GETTEXTLEN, 25, 0), LB_ERR);
}

TEST_F(ListBoxTest, PageKeysScrollByAScreenWithinTheLines) {
    Add(25);
    SendMessageA(list, LB_SETCURSEL, 24, 0);
    // Starting from 15, Page Up goes to 5, then to 0 instead of -5, and stays; Page Down goes to
    // 10, then to 15 instead of 20, and stays.
    struct Step {
        WPARAM key;
        LRESULT top;
    } steps[] = {{VK_PRIOR, 15 - kRows}, {VK_PRIOR, 0}, {VK_PRIOR, 0},
                 {VK_NEXT, kRows},       {VK_NEXT, 15}, {VK_NEXT, 15}};
    for (const Step& step : steps) {
        SendMessageA(list, WM_KEYDOWN, step.key, 0);
        EXPECT_EQ(Top(), step.top) << (step.key == VK_PRIOR ? "Page Up" : "Page Down");
    }
}

TEST_F(ListBoxTest, KeepsTheNewestLinesWhenFull) {
    size_t max = win32::console::ListBoxState::kMaxLines;
    Add(static_cast<int>(max) + 5);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), static_cast<LRESULT>(max));
    EXPECT_EQ(Text(0), "line 5");
    EXPECT_EQ(Text(max - 1), "line " + std::to_string(max + 4));
}

}  // namespace
