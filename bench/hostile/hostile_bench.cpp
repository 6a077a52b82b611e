// The relay and the game against attacks that cost the attacker next to nothing, each measured
// side by side with the same program left alone for the same time: the relay's peak memory
// and its players' lost deliveries under each attack, a newcomer's join time while an attack
// aims at the newcomers' places, and the game's peak memory with a server that makes its ENet
// hold commands and under a junk flood at its port. Runs in a network of its own, so port
// 6000 is free; the game needs an X display.
//   hostile_bench [--relay PATH] [--game PATH] [--only relay|game]
// The binaries default to the ones built beside it; others, for example an older build's,
// are measured the same way.
#include <cstdio>
#include <string>

#include "game_rounds.h"
#include "private_network.h"
#include "relay_rounds.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: hostile_bench [--relay PATH] [--game PATH] [--only relay|game]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts, as the namespace asks.
    if (!e2e::EnterPrivateNetwork()) {
        std::fprintf(stderr, "hostile_bench: no network namespace of its own\n");
        return 1;
    }
    std::string relay = PELTERHUB;
    std::string game = PELTER;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 == argc)
            return Usage();
        const std::string value = argv[++i];
        if (option == "--relay")
            relay = value;
        else if (option == "--game")
            game = value;
        else if (option == "--only" && (value == "relay" || value == "game"))
            only = value;
        else
            return Usage();
    }
    std::fprintf(stderr, "hostile_bench: relay %s, game %s\n", relay.c_str(), game.c_str());
    if (only != "game")
        MeasureRelay(relay);
    if (only != "relay")
        MeasureGame(relay, game);
    return 0;
}
