#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_fixture.h"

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
    SendMessageA(edit, WM_CHAR, 0xD800, 0);
    SendMessageA(edit, WM_CHAR, '\b', 0);
    Key(VK_DELETE);
    EXPECT_EQ(InputText(), "");
    EXPECT_TRUE(updates.empty());
}

TEST_F(EditBoxTest, TypingStopsShortOfTheLimitSoEnterAlwaysFits) {
    Type(std::u32string(300, U'x'));
    EXPECT_EQ(InputText().size(), 253u);
    Type(U"é");
    EXPECT_EQ(InputText().size(), 253u) << "a character that would not fit whole is refused";
    SendMessageA(edit, WM_CHAR, '\r', 0);
    char text[256] = {};
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_EQ(std::string(text), std::string(253, 'x') + "\r\n")
        << "a reader with room for 255 characters sees the Enter";
}

}  // namespace
