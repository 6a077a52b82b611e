// The real game binary, played through the X display as a person would play it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "eventually.h"
#include "game_process.h"
#include "mix_capture.h"
#include "private_x_server.h"

namespace {

using e2e::GameProcess;
using e2e::Pixel;
using e2e::PrivateXServer;

void Wait(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Pixels of the ammunition figure on the bar at the bottom left of the window.
int CountInAmmoFigure(GameProcess& game, bool (*match)(const Pixel&)) {
    int width = 0, height = 0;
    std::vector<Pixel> pixels = game.Screenshot(width, height);
    int count = 0;
    for (int y = height - 50; y < height; ++y)
        for (int x = 170; x < 260 && x < width; ++x)
            count += match(pixels[static_cast<size_t>(y * width + x)]);
    return count;
}

bool Yellow(const Pixel& p) {
    return p.red > 200 && p.green > 200 && p.blue < 80;
}
bool White(const Pixel& p) {
    return p.red > 200 && p.green > 200 && p.blue > 200;
}

TEST(ClientProcess, OpensItsWindowAndEndsWithZeroWhenClosed) {
    GameProcess game;
    ASSERT_TRUE(game.WaitForWindow());
    int width = 0, height = 0;
    game.Screenshot(width, height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    game.AskToClose();
    EXPECT_EQ(game.WaitForExit(), 0);
    EXPECT_EQ(game.ErrorOutput().find("ERROR"), std::string::npos);
}

// The game ends with its sound manager alive and sound still playing; the sound library tears
// itself down after the game, which once made about one exit in six abort.
TEST(ClientProcess, EndsCleanlyEveryTime) {
    for (int run = 0; run < 8; ++run) {
        GameProcess game;
        ASSERT_TRUE(game.WaitForWindow());
        game.AskToClose();
        ASSERT_EQ(game.WaitForExit(), 0) << "run " << run;
    }
}

TEST(ClientProcess, TheStartupSoundIsHeardInTheFirstSeconds) {
    sound_testing::CaptureMixToFile();
    GameProcess game;
    ASSERT_TRUE(game.WaitForWindow());
    Wait(2500);
    game.AskToClose();
    ASSERT_EQ(game.WaitForExit(), 0);
    // The start-up chord lasts a little over two seconds.
    EXPECT_GT(sound_testing::ReadCapturedMix().AudibleSeconds(0.01f), 1.5);
}

// A termination request closes the window as its close box does: the game leaves its loop and
// tears down as after Alt+F4, instead of dying of the signal.
TEST(ClientProcess, EndsCleanlyOnEachTerminationSignal) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        GameProcess game;
        ASSERT_TRUE(game.WaitForWindow());
        ASSERT_EQ(kill(game.Pid(), signal), 0);
        EXPECT_EQ(game.WaitForExit(), 0) << "-1: died of the signal, -2: still running";
        EXPECT_EQ(game.ErrorOutput().find("ERROR"), std::string::npos);
    }
}

TEST(ClientProcess, WithoutADisplayReportsTheFailingStepAndEnds) {
    GameProcess game("", e2e::kNoDisplay);
    EXPECT_EQ(game.WaitForExit(), 0);
    EXPECT_NE(game.ErrorOutput().find("ERROR: Window Creation Error."), std::string::npos);
}

std::vector<std::string> LinesContaining(const std::string& text, const std::string& word) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(word) != std::string::npos)
            lines.push_back(line);
    return lines;
}

// Leaving through Xlib's own handler ran the exit handlers, which tore the windows down over
// the dead connection and spun there for ever, deaf to SIGTERM.
TEST(ClientProcess, EndsWithAFailureWhenItsDisplayGoesAway) {
    PrivateXServer server;
    ASSERT_FALSE(server.Name().empty());
    GameProcess game("", server.Name());
    ASSERT_TRUE(game.WaitForWindow());
    server.Stop();
    EXPECT_GT(game.WaitForExit(30), 0) << "-1: died of a signal, -2: still running";
    std::string errors = game.ErrorOutput();
    EXPECT_THAT(
        LinesContaining(errors, "display"),
        testing::ElementsAre("Pelter: lost the connection to the display " + server.Name()));
    EXPECT_THAT(errors, testing::Not(testing::HasSubstr("X connection")));
}

TEST(ClientProcess, WalkingFiringAndQuittingWithTheKeys) {
    GameProcess game;
    ASSERT_TRUE(game.WaitForWindow());
    int width = 0, height = 0;
    std::vector<Pixel> before = game.Screenshot(width, height);
    EXPECT_GT(CountInAmmoFigure(game, White), 0);
    EXPECT_EQ(CountInAmmoFigure(game, Yellow), 0);

    // The camera follows the player, so walking shows as the room sliding by: the key stays
    // down until the frames have shown it.
    auto slidBy = [&] {
        std::vector<Pixel> after = game.Screenshot(width, height);
        size_t changed = 0;
        for (size_t i = 0; i < before.size() && i < after.size(); ++i)
            changed += before[i].red != after[i].red || before[i].green != after[i].green;
        return after.size() == before.size() && changed > before.size() / 10;
    };
    game.KeyDown("w");
    EXPECT_TRUE(e2e::Eventually(slidBy));
    game.KeyUp("w");

    // Without a relay the shot is never echoed, but the weapon has one round less: 9, in yellow.
    game.KeyDown("i");
    EXPECT_TRUE(e2e::Eventually([&] { return CountInAmmoFigure(game, Yellow) > 0; }));
    game.KeyUp("i");

    game.KeyDown("Alt_L");
    game.KeyDown("F4");
    EXPECT_EQ(game.WaitForExit(), 0);
    game.KeyUp("F4");
    game.KeyUp("Alt_L");
}

}  // namespace
