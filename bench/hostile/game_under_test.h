// The real game, started as a player starts it through the end-to-end tests' harness, with a
// config.txt that names the server on kRelayHost; joined with F6 as a player joins.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "game_process.h"

class GameUnderTest {
  public:
    // The game at `binary`, as player `player`.
    GameUnderTest(const std::string& binary, const std::string& player);
    // True once its window is on the display and its process found.
    bool Started() const { return pid_ != 0; }
    pid_t Pid() const { return pid_; }
    void PressJoin();
    // True while the process runs and its window is still on the display.
    bool RunsOn();
    // Closes the window as a user does; the exit code (negative when it did not end by itself)
    // and what the game wrote on standard error.
    int Close(std::string* errors);

  private:
    std::unique_ptr<e2e::GameProcess> game_;
    pid_t pid_ = 0;
};
