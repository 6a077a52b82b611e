#include "game_under_test.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "addresses.h"
#include "process_lookup.h"

namespace {

using namespace std::chrono_literals;

// Where this benchmark's build of the harness takes the game from.
constexpr const char* kGameVariable = "HOSTILE_BENCH_GAME";

// Software rendering on a shared machine: the first frame may take a while.
constexpr int kWindowSeconds = 30;
// A key must be down for at least a frame of the game's.
constexpr auto kKeyHeld = 150ms;

}  // namespace

void ChooseGame(const std::string& binary) {
    setenv(kGameVariable, binary.c_str(), 1);
}

GameUnderTest::GameUnderTest(const std::string& player) {
    game_ = std::make_unique<e2e::GameProcess>(kRelayHost + "\n" + player + "\n");
    if (game_->WaitForWindow(kWindowSeconds))
        pid_ = ChildRunning(std::getenv(kGameVariable));
}

void GameUnderTest::PressJoin() {
    game_->KeyDown("F6");
    std::this_thread::sleep_for(kKeyHeld);
    game_->KeyUp("F6");
}

bool GameUnderTest::RunsOn() {
    int width = 0, height = 0;
    return Alive(pid_) && !game_->Screenshot(width, height).empty();
}

int GameUnderTest::Close(std::string* errors) {
    game_->AskToClose();
    const int code = game_->WaitForExit(10);
    *errors = game_->ErrorOutput();
    return code;
}
