#include "game_under_test.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "addresses.h"
#include "process_lookup.h"

namespace {

using namespace std::chrono_literals;

// Software rendering on a shared machine: the first frame may take a while.
constexpr int kWindowSeconds = 30;
// A key must be down for at least a frame of the game's.
constexpr auto kKeyHeld = 150ms;

}  // namespace

GameUnderTest::GameUnderTest(const std::string& binary, const std::string& player) {
    game_ = std::make_unique<e2e::GameProcess>(kRelayHost + "\n" + player + "\n",
                                               e2e::TestDisplay(), binary);
    if (game_->WaitForWindow(kWindowSeconds))
        pid_ = game_->Pid();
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
