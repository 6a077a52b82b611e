// The whole game on one machine: the real relay and two real game clients under X, played
// through their keyboards, seen through their screens and the relay's log.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "eventually.h"
#include "game_process.h"
#include "private_network.h"
#include "process_figures.h"
#include "relay_process.h"

namespace {

using e2e::GameProcess;
using e2e::Pixel;

const bool privateNetwork = e2e::EnterPrivateNetwork();

void Wait(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void Focus(const GameProcess& game) {
    std::string command = "xdotool windowfocus --sync " + std::to_string(game.Window());
    ASSERT_EQ(std::system(command.c_str()), 0);
    Wait(300);
}

// F6 stays down until the relay has logged the player's arrival, however long frames take.
bool Join(GameProcess& game, RelayProcess& relay, const std::string& arrival) {
    game.KeyDown("F6");
    bool arrived = relay.WaitForLine(arrival);
    game.KeyUp("F6");
    return arrived;
}

// The game announces its join two seconds after connecting, and from then on sends its position
// 15 times a second, each passed back by the relay. In the test's own network that stream
// stands out from the session's keep-alives (a ping each way per idle half second): a second
// that brings more datagrams than they could shows the announcement made. On the machine's
// network other traffic counts too, and may end the wait early.
bool WaitForPositionStream() {
    constexpr long kMoreThanKeepAlives = 15;
    for (int second = 0; second < 10; ++second) {
        long before = DatagramsReceived();
        Wait(1000);
        if (DatagramsReceived() - before >= kMoreThanKeepAlives)
            return true;
    }
    return false;
}

// The two windows share the screen without a window manager: the one looked at goes on top
// and draws a few frames there first.
std::vector<Pixel> Screen(const GameProcess& game) {
    std::string command = "xdotool windowraise " + std::to_string(game.Window());
    EXPECT_EQ(std::system(command.c_str()), 0);
    Wait(100);
    int width = 0, height = 0;
    return game.Screenshot(width, height);
}

// Pixels that differ above the heads-up bar along the bottom.
size_t ChangedInScene(const std::vector<Pixel>& before, const std::vector<Pixel>& after) {
    constexpr size_t kWidth = 800, kSceneRows = 540;
    size_t changed = 0;
    for (size_t i = 0; i < std::min({before.size(), after.size(), kWidth * kSceneRows}); ++i)
        changed += before[i].red != after[i].red || before[i].green != after[i].green ||
                   before[i].blue != after[i].blue;
    return changed;
}

// A remote sphere follows every move the relay passes on, the player's own echoed moves too,
// and while it stands on the player's own sphere it is hidden; so the screen is looked at
// frame by frame for two seconds, until it shows a sphere more than before.
bool ShowsAnotherSphere(const GameProcess& game, const std::vector<Pixel>& before) {
    constexpr size_t kSpherePixels = 200;
    if (ChangedInScene(before, Screen(game)) > kSpherePixels)
        return true;
    int width = 0, height = 0;
    return e2e::Eventually(
        [&] { return ChangedInScene(before, game.Screenshot(width, height)) > kSpherePixels; }, 2);
}

// Walks along +x for a few frames, however fast they come: the key stays down until the
// player's own view has moved on three times, so the player ends a step of at least three
// frames aside and still in view of the other.
void StepAside(GameProcess& game) {
    std::vector<Pixel> last = Screen(game);
    game.KeyDown("a");
    int width = 0, height = 0;
    for (int moved = 0, look = 0; moved < 3 && look < 500; ++look) {
        std::vector<Pixel> now = game.Screenshot(width, height);
        if (ChangedInScene(last, now) > 0) {
            ++moved;
            last = std::move(now);
        }
    }
    game.KeyUp("a");
}

size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

TEST(GameEndToEndTest, TwoPlayersMeetShootAndOneLeaves) {
    ASSERT_TRUE(privateNetwork || WaitUntilPortFree());
    RelayProcess relay;
    ASSERT_TRUE(relay.WaitForLine("<- Login Server Listening ->"))
        << relay.Output() << relay.Errors();

    GameProcess red("127.0.0.1\nred\n");
    ASSERT_TRUE(red.WaitForWindow());
    ASSERT_TRUE(Join(red, relay, "<Slot0><red> Is In The Game")) << relay.Output();
    ASSERT_TRUE(WaitForPositionStream()) << "red never announced its join";

    GameProcess blue("127.0.0.1\nblue\n");
    ASSERT_TRUE(blue.WaitForWindow());
    StepAside(blue);  // so that the two spheres do not cover each other
    Wait(300);
    std::vector<Pixel> redAlone = Screen(red);
    std::vector<Pixel> blueAlone = Screen(blue);
    ASSERT_TRUE(Join(blue, relay, "<Slot1><blue> Is In The Game")) << relay.Output();
    ASSERT_TRUE(relay.WaitForLine("New Player Added:") && relay.WaitForLine("red"))
        << relay.Output();
    std::vector<std::string> lines = relay.Lines();
    EXPECT_EQ(lines[IndexOf(lines, "New Player Added:") + 1], "red");
    EXPECT_TRUE(ShowsAnotherSphere(red, redAlone)) << "red draws blue's sphere";
    EXPECT_TRUE(ShowsAnotherSphere(blue, blueAlone)) << "blue draws red's sphere";

    // A bullet lives for 50 frames, a fraction of a second where nothing waits for the display,
    // so red keeps the trigger down (a shot every half second) while both screens are looked
    // at in turns.
    Focus(red);
    std::vector<Pixel> redBefore = Screen(red);
    std::vector<Pixel> blueBefore = Screen(blue);
    red.KeyDown("i");
    ASSERT_TRUE(relay.WaitForLine("Bullet Fired")) << relay.Output();
    bool redSaw = false, blueSaw = false;
    for (int look = 0; look < 10 && !(redSaw && blueSaw); ++look) {
        redSaw = redSaw || ChangedInScene(redBefore, Screen(red)) > 0;
        blueSaw = blueSaw || ChangedInScene(blueBefore, Screen(blue)) > 0;
    }
    red.KeyUp("i");
    EXPECT_TRUE(redSaw) << "the shooter draws its echoed bullet";
    EXPECT_TRUE(blueSaw) << "the other player draws it too";

    Focus(blue);
    blue.KeyDown("Alt_L");
    blue.KeyDown("F4");
    EXPECT_EQ(blue.WaitForExit(), 0) << blue.ErrorOutput();
    blue.KeyUp("F4");
    blue.KeyUp("Alt_L");
    ASSERT_TRUE(relay.WaitForLine("<Slot1><blue> Left The Game")) << relay.Output();
    lines = relay.Lines();
    EXPECT_LT(IndexOf(lines, "Old Player Removed:"), IndexOf(lines, "<Slot1><blue> Left The Game"));

    red.AskToClose();
    EXPECT_EQ(red.WaitForExit(), 0) << red.ErrorOutput();
    relay.Signal(SIGTERM);
    EXPECT_EQ(relay.WaitExit(), 0);
}

}  // namespace
