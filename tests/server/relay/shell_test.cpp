// The relay's window around the session: the operator's broadcast and the start-up failures.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "game_port.h"
#include "relay_fixture.h"
#include "relay_window.h"
#include "session.h"
#include "testing/testing.h"

namespace {

using platform::testing::FaultScope;
using platform::testing::MessageBoxRecorder;

// Operates the real input line through posted character messages, as typing would, on a relay that
// is already hosting.
class BroadcastTest : public RelayTest {
  protected:
    void Type(const std::string& utf8) {
        // UTF-8 never has fewer bytes than the text has UTF-16 units, so this is room enough:
        // "\xC3\xA9" is two bytes but one unit. Empty text converts to 0 units and posts nothing.
        std::u16string wide(static_cast<size_t>(utf8.size()), u'\0');
        int n = MultiByteToWideChar(CP_ACP, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    wide.data(), static_cast<int>(wide.size()));
        for (int i = 0; i < n; ++i)
            PostMessageA(inputLine, WM_CHAR, wide[static_cast<size_t>(i)], 0);
        // One drain handles every posted character, so the text is in the input line on return.
        PumpFor(0);
    }
    void Enter() {
        PostMessageA(inputLine, WM_CHAR, '\r', 0);
        PumpFor(0);
    }
    std::string Input() {
        // The longest input kept is 126 characters of two bytes, 252 in all, which fits with its
        // terminator.
        char text[300] = {};
        GetWindowTextA(inputLine, text, sizeof text);
        return text;
    }
};

TEST_F(BroadcastTest, TypingWithoutEnterSendsNothing) {
    TestClient& red = Connect("red");
    // Counted after connecting, so that red's own log lines do not matter.
    size_t lines = Log().size();
    Type("hello");
    PumpFor(0.3);
    EXPECT_EQ(Input(), "hello");
    EXPECT_EQ(Log().size(), lines);
    EXPECT_TRUE(red.Received().empty());
}

TEST_F(BroadcastTest, EnterSendsTheLineAsLoggedAndLeavesItLastInViewUnselected) {
    TestClient& red = Connect("red");
    std::string longTyped;
    for (int i = 0; i < 200; ++i)
        longTyped += "\xC3\xA9";  // the input line keeps 126 of them
    // The prefix takes 20 bytes and leaves 107 of the 127. Fifty-three characters of two bytes
    // fill 106, and the last byte stays unused rather than hold half a character. An empty input
    // still sends the prefix alone.
    struct Case {
        std::string typed;
        std::string line;
    } cases[] = {
        {"", "<Server(BROADCAST)> "},
        {"game starts in 5", "<Server(BROADCAST)> game starts in 5"},
        // 127 bytes hold the prefix and 53 whole characters of two bytes
        {longTyped, "<Server(BROADCAST)> " + longTyped.substr(0, 106)},
    };
    // The client keeps everything it received, so each case expects one payload more than the one
    // before: 1, 2, then 3.
    size_t sent = 0;
    for (const Case& c : cases) {
        Type(c.typed);
        Enter();
        std::vector<std::string> log = Log();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), c.line);
        EXPECT_EQ(Input(), "");
        LRESULT last = SendMessageA(logList, LB_GETCOUNT, 0, 0) - 1;
        EXPECT_EQ(SendMessageA(logList, LB_GETCURSEL, 0, 0), LB_ERR) << "no line stays selected";
        LRESULT top = SendMessageA(logList, LB_GETTOPINDEX, 0, 0);
        EXPECT_LE(top, last);
        EXPECT_GT(top + 21, last) << "the new line is in view";

        std::vector<Payload> received = red.WaitReceived(++sent);
        ASSERT_EQ(received.size(), sent);
        // The clients get exactly the logged line, cut at the same place.
        EXPECT_EQ(received.back(), BytesOfRecord(MakeTextMessage(c.line.c_str()))) << c.line;
    }
}

using HostingTest = RelayWindowTest;

// All cases run against one window and one session object, so every failed attempt must also leave
// the relay able to try hosting again.
TEST_F(HostingTest, EachFailingStepShowsItsBoxKeepsItsCauseAndTheWindowStaysUp) {
    struct Case {
        const char* fault;
        const char* text;
        const char* caption;
        const char* cause;
    } cases[] = {
        {"IDirectPlay8Server::SetServerInfo", "Failed to SetServerInfo()", "Unknown Error",
         "the session layer could not host (error 0x80004005)"},
        {"IDirectPlay8Address::AddComponent", "Failed to AddComponent()", "hrHostGame()",
         "the session layer could not host (error 0x80004005)"},
        {"IDirectPlay8Server::Host", "Failed to Host()", "Pelter Error",
         "the session layer could not host (error 0x80004005)"},
        {nullptr, "Failed to Host()", "Pelter Error", "UDP port 6000 is in use"},  // taken
    };
    for (const Case& c : cases) {
        // The recorder and the fault last for one round, so each case sees only its own box and
        // its own failure.
        MessageBoxRecorder boxes;
        std::unique_ptr<FaultScope> fault =
            c.fault ? std::make_unique<FaultScope>(c.fault) : nullptr;
        // The last case injects nothing: the port is really held on the relay's own address. Its
        // box is the same as for a failing Host, and only hostFailure tells the two apart.
        std::unique_ptr<e2e::GamePortHeld> taken =
            c.fault ? nullptr : std::make_unique<e2e::GamePortHeld>(host);
        // If the port could not be taken, hosting might succeed and the case would prove nothing.
        EXPECT_TRUE(taken == nullptr || taken->Held());
        EXPECT_EQ(hrHostGame(window), -1) << c.text;
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.text;
        EXPECT_EQ(boxes.Boxes()[0].text, c.text);
        EXPECT_EQ(boxes.Boxes()[0].caption, c.caption);
        EXPECT_EQ(boxes.Boxes()[0].owner, window);
        EXPECT_EQ(boxes.Boxes()[0].style, MB_ICONERROR);
        EXPECT_EQ(hostFailure, c.cause);
    }
    EXPECT_FALSE(LogHas("<- Login Server Listening ->"));
    EXPECT_TRUE(IsWindow(window));
}

TEST(StartUpTest, AFailingSetUpStepShowsItsBoxAndEndsWithExitCodeOne) {
    // This style runs the test program afresh for each child instead of going on from a fork, so
    // threads left by earlier tests do not disturb WinMain.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* fault;
        // Which call of the function fails: the first CoCreateInstance makes the server, the
        // second the device address.
        int nth;
        const char* box;
    } cases[] = {
        {"CoInitialize", 1, "Pelter Error: Error Initializing COM"},
        {"CoCreateInstance", 1, "Pelter Error: Can't Create DPlayServer"},
        {"IDirectPlay8Server::Initialize", 1, "Pelter Error: Failed to Message Handler"},
        {"CoCreateInstance", 2, "CoCreateInstance\\(\\): Failed to Create Device"},
        {"IDirectPlay8Address::SetSP", 1,
         "Invalid Param: Failed to SetSP\\(\\) for Device Address"},
    };
    for (const Case& c : cases) {
        // WinMain runs in a child process and its return value becomes the exit code. The box text
        // is matched as a regular expression against the child's error output, which is why its
        // parentheses are escaped.
        EXPECT_EXIT(
            {
                FaultScope fault(c.fault, c.nth);
                std::exit(WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOW));
            },
            ::testing::ExitedWithCode(1), c.box);
    }
}

}  // namespace
