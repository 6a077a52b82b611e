// Runs the real relay with 15 bots for a bounded time, game after game: all join, walk, fire
// and talk for a while, then leave. Reports what each game lost and the relay's resident memory;
// fails on any loss or on growth beyond 5 % from the first game after the relay's log filled (it
// keeps its last 10,000 lines, which takes about five games of 10 s) to the last.
//   relay_soak [minutes, default 2] [seconds per game, default 10]
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bot_game.h"
#include "private_network.h"
#include "process_figures.h"
#include "relay_process.h"

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLogLinesKept = 10000;

std::size_t LinesLogged(RelayProcess& relay) {
    std::string output = relay.Output();
    return static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
}

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 2;
    const double gameSeconds = argc > 2 ? std::atof(argv[2]) : 10;
    if (!(minutes > 0) || !(gameSeconds > 0)) {
        std::fprintf(stderr, "usage: relay_soak [minutes] [seconds per game]\n");
        return 2;
    }
    if (!e2e::EnterPrivateNetwork() && !WaitUntilPortFree()) {
        std::fprintf(stderr, "UDP port 6000 stays taken\n");
        return 1;
    }
    RelayProcess relay;
    if (!relay.WaitForLine("<- Login Server Listening ->")) {
        std::fprintf(stderr, "the relay did not start: %s\n", relay.Errors().c_str());
        return 1;
    }
    const auto end = Clock::now() + std::chrono::duration<double>(minutes * 60);
    GameFigures total;
    long afterFirst = 0;
    long logFull = 0;
    long afterLast = 0;
    int game = 0;
    bool everyoneCameAndLeft = true;
    do {
        ++game;
        GameFigures figures = PlayOneGame(relay, game, std::chrono::duration<double>(gameSeconds));
        afterLast = ResidentKiB(relay.Pid());
        if (game == 1)
            afterFirst = afterLast;
        if (logFull == 0 && LinesLogged(relay) > kLogLinesKept)
            logFull = afterLast;
        std::printf("game %d: %llu deliveries due, %llu relayed, %llu lost; relay %ld KiB\n", game,
                    static_cast<unsigned long long>(figures.due),
                    static_cast<unsigned long long>(figures.relayed),
                    static_cast<unsigned long long>(figures.due - figures.relayed), afterLast);
        std::fflush(stdout);
        total.due += figures.due;
        total.relayed += figures.relayed;
        total.duplicates += figures.duplicates;
        total.malformed += figures.malformed;
        everyoneCameAndLeft &= figures.everyoneCame && figures.everyoneLeft;
    } while (Clock::now() < end);

    const bool running = relay.Running();
    relay.Signal(SIGTERM);
    const int exitCode = relay.WaitExit();
    const double growth = logFull > 0 ? 100.0 * (afterLast - logFull) / logFull : 0;
    const std::uint64_t lost = total.due - total.relayed;
    std::printf(
        "%d games of %d bots: %llu deliveries due, %llu relayed, %llu lost, %llu duplicated, "
        "%llu not the bots' own\nrelay memory: %ld KiB after the first game, %ld KiB once its log "
        "was full, %ld KiB after the last (%+.1f %%); relay %s, exit code %d\n",
        game, kGameBots, static_cast<unsigned long long>(total.due),
        static_cast<unsigned long long>(total.relayed), static_cast<unsigned long long>(lost),
        static_cast<unsigned long long>(total.duplicates),
        static_cast<unsigned long long>(total.malformed), afterFirst, logFull, afterLast, growth,
        running ? "running to the end" : "GONE", exitCode);
    if (logFull == 0)
        std::printf("too short for the relay's log to fill: its memory is not judged\n");
    bool good = lost == 0 && total.duplicates == 0 && total.malformed == 0 && everyoneCameAndLeft &&
                running && exitCode == 0 && growth <= 5;
    return good ? 0 : 1;
}
