/*
 * Sends characters and keys straight to the edit control and checks its text, its notifications
 * and its history of entered lines. SendMessageA returns only after the control has handled the
 * message, so nothing needs to be pumped between typing and checking. Each WM_CHAR carries a whole
 * code point, while the expected texts are UTF-8.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_fixture.h"
#include "win32/console/controls.h"

namespace {

class EditBoxTest : public ::testing::Test, public ConsoleWindowTest {
  protected:
    void Type(const std::u32string& text) {
        for (char32_t c : text)
            SendMessageA(edit, WM_CHAR, c, 0);
    }
    void Key(WPARAM key) { SendMessageA(edit, WM_KEYDOWN, key, 0); }
};

TEST_F(EditBoxTest, EveryChangeNotifiesTheParentAndEnterEndsTheText) {
    Type(U"hi");
    SendMessageA(edit, WM_CHAR, '\r', 0);
    EXPECT_EQ(updates, (std::vector<std::string>{"h", "hi", "hi\r\n"}));
    SetWindowTextA(edit, "");
    EXPECT_EQ(updates.back(), "") << "setting the text notifies too";
    EXPECT_EQ(InputText(), "");
}

TEST_F(EditBoxTest, EditsAtTheCaretByWholeCharacters) {
    Type(U"aé€𝄞");
    Key(VK_LEFT);
    SendMessageA(edit, WM_CHAR, '\b', 0);  // takes the three-byte euro sign
    EXPECT_EQ(InputText(), "aé𝄞");
    Key(VK_HOME);
    Key(VK_DELETE);
    EXPECT_EQ(InputText(), "é𝄞");
    Key(VK_RIGHT);
    Type(U"x");
    EXPECT_EQ(InputText(), "éx𝄞");
    SendMessageA(edit, WM_CHAR, '\r', 0);
    EXPECT_EQ(InputText(), "éx𝄞\r\n") << "Enter ends the line wherever the caret is";
}

TEST_F(EditBoxTest, IgnoresControlCharactersAndChangesNothingAtTheEdges) {
    Type(U"\x1b\t\x7f\x9b");
    // A lone surrogate is no character and has no UTF-8 form. The box is still empty here, so
    // Backspace and Delete have nothing on either side of the caret.
    SendMessageA(edit, WM_CHAR, 0xD800, 0);
    SendMessageA(edit, WM_CHAR, '\b', 0);
    Key(VK_DELETE);
    EXPECT_EQ(InputText(), "");
    EXPECT_TRUE(updates.empty());
}

TEST_F(EditBoxTest, TypingStopsShortOfTheLimitSoEnterAlwaysFits) {
    Type(std::u32string(300, U'x'));
    // 253 bytes, the two of "\r\n" and the terminating null make 256, exactly the buffer read into
    // below.
    EXPECT_EQ(InputText().size(), 253u);
    Type(U"é");
    EXPECT_EQ(InputText().size(), 253u) << "a character that would not fit whole is refused";
    SendMessageA(edit, WM_CHAR, '\r', 0);
    char text[256] = {};
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_EQ(std::string(text), std::string(253, 'x') + "\r\n")
        << "a reader with room for 255 characters sees the Enter";
}

// Each case types its text, moves the caret left `left` characters and presses its keys.
TEST_F(EditBoxTest, ControlKeysEditAsInReadline) {
    constexpr char32_t kA = 1, kE = 5, kK = 11, kU = 21, kW = 23;
    // In "héllo wörld" five steps left put the caret just before the w, so Ctrl+U removes "héllo "
    // and Ctrl+K removes "wörld". Ctrl+W first passes over blanks and then takes the word before
    // them, so "one  twö  " becomes "one  ". The "edge" cases have nothing to delete on the key's
    // side of the caret.
    struct Case {
        std::u32string typed;
        int left;
        std::u32string keys;
        std::string text;
    } cases[] = {
        {U"bc", 1, {kA, U'a'}, "abc"},      {U"ab", 2, {kE, U'c'}, "abc"},
        {U"héllo wörld", 5, {kU}, "wörld"}, {U"héllo wörld", 5, {kK}, "héllo "},
        {U"one  twö  ", 0, {kW}, "one  "},  {U"one two three", 0, {kW, kW}, "one "},
        {U"a b", 1, {kW, U'x'}, "xb"},      {U"edge", 4, {kU, kW}, "edge"},
        {U"edge", 0, {kK}, "edge"},
    };
    for (const Case& c : cases) {
        SetWindowTextA(edit, "");
        Type(c.typed);
        for (int i = 0; i < c.left; ++i)
            Key(VK_LEFT);
        Type(c.keys);
        EXPECT_EQ(InputText(), c.text) << InputText();
    }
}

TEST_F(EditBoxTest, UpAndDownWalkTheLastHundredLinesEnteredWithoutEmptyOrRepeatedOnes) {
    using win32::console::VK_DOWN;
    using win32::console::VK_UP;
    clearOnEnter = true;
    for (int i = 0; i < 103; ++i)
        for (int times = 0; times < 2; ++times) {
            Type(U"line " + std::u32string(1, static_cast<char32_t>(U'0' + i % 10)) +
                 std::u32string(static_cast<size_t>(i / 10), U'+'));
            SendMessageA(edit, WM_CHAR, '\r', 0);
            SendMessageA(edit, WM_CHAR, '\r', 0);  // an empty line
        }
    Type(U"typed");
    std::vector<std::string> walked;
    for (int i = 0; i < 120; ++i) {
        Key(VK_UP);
        // At the oldest line the text stops changing, so the presses beyond the hundredth add
        // nothing to walked.
        if (walked.empty() || walked.back() != InputText())
            walked.push_back(InputText());
    }
    ASSERT_EQ(walked.size(), 100u);
    EXPECT_EQ(walked.front(), "line 2++++++++++");
    EXPECT_EQ(walked.back(), "line 3") << "the oldest kept";
    for (int i = 0; i < 120; ++i)
        Key(VK_DOWN);
    EXPECT_EQ(InputText(), "typed") << "the line being typed waits at the newest end";

    Key(VK_UP);
    SetWindowTextA(edit, "replaced");
    // If the walk were still on, this would bring back "typed".
    Key(VK_DOWN);
    EXPECT_EQ(InputText(), "replaced") << "setting the text ends the walk";
}

}  // namespace
