#include "game_rounds.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "bot.h"
#include "cheap_attacks.h"
#include "game_under_test.h"
#include "peak_watch.h"
#include "played_relay.h"
#include "process_figures.h"
#include "process_lookup.h"
#include "raw_enet.h"
#include "report.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;
constexpr auto kSpan = 5s;
// A few frames drawn before the span, so that every span starts from a running game.
constexpr auto kFramesFirst = 1s;
constexpr double kMemoryAllowanceKiB = 64 * 1024;
const std::string kPlayer = "player";

struct Notes {
    std::vector<std::string> lines;
    long hostileDrops = 0;  // by the kernel, for want of receive buffer
    long floodDrops = 0;
    std::map<std::string, int> floodRates;

    void Exit(const std::string& what, int code, std::string errors) {
        if (code == 0 && errors.empty())
            return;
        std::replace(errors.begin(), errors.end(), '\n', ' ');
        lines.push_back(what + ": exit code " + std::to_string(code) +
                        (errors.empty() ? "" : ", standard error: " + errors));
    }
};

struct WithRelay {
    long restPeak;
    long floodPeak;
    bool keptSession;  // through the flood, ran on and closed with 0
};

struct WithHostileServer {
    long peak;
    bool left;  // left the session, ran on and closed with 0
};

std::uint64_t Records(Bot& bot) {
    const BotTally tally = bot.Tally();
    return tally.tagged + tally.duplicates + tally.untagged + tally.malformed + tally.joins;
}

// The game joined to the real relay for a span, then flooded for another.
std::optional<WithRelay> JoinRelay(const std::string& relayBinary, const std::string& gameBinary,
                                   Notes& notes) {
    bench::ChildProcess relay({relayBinary}, "", kRelayAddressSpace);
    if (!relay.WaitForText("<- Login Server Listening ->\n", 10)) {
        notes.lines.push_back("the relay did not start: " + relay.Ending());
        return std::nullopt;
    }
    Bot watcher(900, kRelayHost, "watcher");
    GameUnderTest game(gameBinary, kPlayer);
    if (watcher.WaitConnected() != DPN_OK || !game.Started()) {
        notes.lines.push_back("the game or the watching bot did not start");
        return std::nullopt;
    }
    std::this_thread::sleep_for(kFramesFirst);
    PeakWatch rest(game.Pid());
    const Clock::time_point pressed = Clock::now();
    game.PressJoin();
    const bool joined = relay.WaitForText("><" + kPlayer + "> Is In The Game\n", 5);
    std::this_thread::sleep_until(pressed + kSpan);
    const long restPeak = rest.Stop();

    const int port = UdpPortOf(game.Pid());
    const long dropsBefore = ReceiveBufferDrops();
    PeakWatch flooded(game.Pid());
    std::string rate;
    std::thread flood([&] { rate = SprayJunk(static_cast<DWORD>(port)); });
    std::this_thread::sleep_for(kSpan);
    flood.join();
    const long floodPeak = flooded.Stop();
    notes.floodDrops += ReceiveBufferDrops() - dropsBefore;
    ++notes.floodRates[rate];
    // Still in its session: the game's moves still reach the watcher through the relay.
    const std::uint64_t seen = Records(watcher);
    std::this_thread::sleep_for(1s);
    const bool inSession = port != 0 && Records(watcher) > seen;
    const bool ranOn = game.RunsOn();
    std::string errors;
    const int code = game.Close(&errors);
    notes.Exit("game with the relay", code, errors);
    if (!joined) {
        notes.lines.push_back("the game did not join the relay");
        return std::nullopt;
    }
    std::fprintf(stderr, "game: peak %ld KiB at rest, %ld KiB flooded at port %d; %s\n", restPeak,
                 floodPeak, port, inSession ? "kept its session" : "lost its session");
    return WithRelay{restPeak, floodPeak, inSession && ranOn && code == 0};
}

// The game joined to a raw ENet server that welcomes it, then sends commands it must hold.
std::optional<WithHostileServer> JoinHostileServer(const std::string& gameBinary, Notes& notes) {
    raw_enet::RawServer server(kRelayHost, GAME_PORT,
                               {pelter8::wire::EncodeWelcome({5, 6, {u"hostile", {}}})},
                               kHeldBackCommands, kHeldBackDatagramsPerMillisecond);
    GameUnderTest game(gameBinary, kPlayer);
    if (!server.Hosting() || !game.Started()) {
        notes.lines.push_back("the hostile server or the game did not start");
        return std::nullopt;
    }
    std::this_thread::sleep_for(kFramesFirst);
    const long dropsBefore = ReceiveBufferDrops();
    PeakWatch hostile(game.Pid());
    game.PressJoin();
    std::this_thread::sleep_for(kSpan);
    const long peak = hostile.Stop();
    notes.hostileDrops += ReceiveBufferDrops() - dropsBefore;
    const bool left = server.ClientLeft();
    const bool ranOn = game.RunsOn();
    std::string errors;
    const int code = game.Close(&errors);
    notes.Exit("game with the hostile server", code, errors);
    std::fprintf(stderr, "game: peak %ld KiB with the hostile server; %s, %s\n", peak,
                 left ? "left it" : "stayed", ranOn ? "ran on" : "did not run on");
    return WithHostileServer{peak, left && ranOn && code == 0};
}

}  // namespace

void MeasureGame(const std::string& relayBinary, const std::string& gameBinary) {
    Notes notes;
    std::vector<double> restPeaks, floodPeaks, hostilePeaks;
    double rounds = 0, keptSession = 0, leftHostile = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::optional<WithRelay> relay = JoinRelay(relayBinary, gameBinary, notes);
        const std::optional<WithHostileServer> hostile =
            relay ? JoinHostileServer(gameBinary, notes) : std::nullopt;
        if (!hostile)
            continue;
        ++rounds;
        restPeaks.push_back(static_cast<double>(relay->restPeak));
        floodPeaks.push_back(static_cast<double>(relay->floodPeak));
        hostilePeaks.push_back(static_cast<double>(hostile->peak));
        keptSession += relay->keptSession ? 1 : 0;
        leftHostile += hostile->left ? 1 : 0;
    }
    bench::Print(bench::RoundsRow{"game peak memory, server holding back 1,000,000 commands",
                                  hostilePeaks, restPeaks, "KiB", "joined to the relay",
                                  bench::Goal::kAtMostAbove, kMemoryAllowanceKiB});
    bench::Print(bench::Row{"game left the hostile session and ran on, rounds", leftHostile, rounds,
                            "", "rounds", bench::Goal::kAtLeast, 1});
    bench::Print(bench::RoundsRow{"game peak memory, junk datagrams 20,000 a second for 3 s",
                                  floodPeaks, restPeaks, "KiB", "at rest",
                                  bench::Goal::kAtMostAbove, kMemoryAllowanceKiB});
    bench::Print(bench::Row{"game kept its session through the junk and ran on, rounds",
                            keptSession, rounds, "", "rounds", bench::Goal::kAtLeast, 1});
    std::string rates;
    for (const auto& [rate, count] : notes.floodRates)
        rates += (rates.empty() ? "" : ", ") + rate;
    bench::Note("game: the kernel dropped " + std::to_string(notes.hostileDrops) +
                " datagrams with the hostile server, " + std::to_string(notes.floodDrops) +
                " in the junk flood (" + rates + ")");
    for (const std::string& line : notes.lines)
        bench::Note(line);
}
