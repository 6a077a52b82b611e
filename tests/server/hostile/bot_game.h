// One game of the soak: bots join the real relay, walk, fire and talk for a while, then leave;
// what was due to every bot against what reached it.
#pragma once

#include <chrono>
#include <cstdint>

#include "relay_process.h"

struct GameFigures {
    std::uint64_t due = 0;      // messages of bots times the bots they were relayed to
    std::uint64_t relayed = 0;  // of those, the ones that arrived
    std::uint64_t duplicates = 0;
    std::uint64_t malformed = 0;  // records no bot sent, or broken payloads
    bool everyoneCame = true;
    bool everyoneLeft = true;
};

constexpr int kGameBots = 15;

// Game number `game` (from 1) on `relay`, which has seen only such games before.
GameFigures PlayOneGame(RelayProcess& relay, int game, std::chrono::duration<double> length);
