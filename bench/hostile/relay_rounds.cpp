/*
 * Measures how a relay holds up under attack by comparing two states of the same relay process
 * within a round. One kind of round plays a span at rest and then a span with the attack running
 * beside it; the other joins one newcomer before the attack and one while its effects are held.
 * Each round starts a fresh relay and ends by stopping it, and a relay that was not ready is
 * tallied and left out of the samples. The figures of the rounds are gathered in vectors and
 * printed as rows with a goal, followed by a note of outcomes.
 */
#include "relay_rounds.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "cheap_attacks.h"
#include "played_relay.h"
#include "report.h"

namespace {

using namespace std::chrono_literals;

constexpr int kGoodBots = 8;
constexpr int kMemoryRounds = 3;
constexpr int kJoinRounds = 5;
constexpr auto kPlay = 5s;
// 64 MiB, the margin given with the peak at rest to judge the attacked peak.
constexpr double kMemoryAllowanceKiB = 64 * 1024;
// A newcomer's connect gives up after the connect window, 500 ms x 10 tries.
constexpr double kConnectWindowMilliseconds = 5000;

// The results a connect ends with, by name.
std::string ResultName(HRESULT result) {
    const std::pair<HRESULT, const char*> names[] = {
        {DPNERR_NOCONNECTION, "DPNERR_NOCONNECTION"},
        {DPNERR_TIMEDOUT, "DPNERR_TIMEDOUT"},
        {DPNERR_SESSIONFULL, "DPNERR_SESSIONFULL"},
        {DPNERR_HOSTREJECTEDCONNECTION, "DPNERR_HOSTREJECTEDCONNECTION"},
        {E_PENDING, "no answer in 10 s"},
    };
    for (const auto& [value, name] : names)
        if (value == result)
            return name;
    char text[16];
    // Eight hex digits, "0x" and the terminator take 11 of the 16 characters; the cast is there
    // because %X takes an unsigned value.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

// How the relay came out of a round: on, or how it ended.
std::string Outcome(bench::ChildProcess& relay) {
    if (!relay.Running())
        return "died (" + relay.Ending() + ")";
    // This ends the relay, so Outcome has to be the last use of it in a round.
    const int code = relay.Stop();
    return "ran on (SIGTERM: exit code " + std::to_string(code) + ")";
}

// "4.9 to 5.2 s" with `decimals` places; "none" when there are no values.
std::string Range(const std::vector<double>& values, int decimals, const char* unit) {
    // With no values minmax_element returns the end iterator, which must not be dereferenced
    // below.
    if (values.empty())
        return "none";
    const auto [least, greatest] = std::minmax_element(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.*f to %.*f %s", decimals, *least, decimals, *greatest,
                  unit);
    return text;
}

// Counts come out in the map's key order: {"a": 2, "b": 1} gives "2x a, 1x b", and an empty map
// gives an empty string.
std::string Tally(const std::map<std::string, int>& counts) {
    std::string text;
    for (const auto& [what, count] : counts)
        text += (text.empty() ? "" : ", ") + std::to_string(count) + "x " + what;
    return text;
}

void MemoryRounds(const std::string& binary, const CheapAttack& attack) {
    std::vector<double> restPeaks, attackPeaks, restLost, attackLost, attackSeconds;
    std::map<std::string, int> outcomes, seen;
    std::uint64_t due = 0;
    long restDrops = 0, attackDrops = 0;
    for (int round = 0; round < kMemoryRounds; ++round) {
        PlayedRelay relay(binary, kGoodBots);
        if (!relay.Ready()) {
            ++outcomes["not ready: " + relay.Process().Ending()];
            continue;
        }
        // The span at rest comes first, while the attack has not yet touched this relay.
        const Span rest = relay.Play(kPlay);
        Held held;
        // The callback runs on another thread, but Play returns after it has finished, so seen and
        // held need no lock here.
        const Span attacked = relay.Play(kPlay, [&] { ++seen[attack.run(held)]; });
        held.clear();
        restPeaks.push_back(static_cast<double>(rest.peakKiB));
        attackPeaks.push_back(static_cast<double>(attacked.peakKiB));
        restLost.push_back(static_cast<double>(rest.lost));
        attackLost.push_back(static_cast<double>(attacked.lost));
        attackSeconds.push_back(attacked.seconds);
        // Overwritten rather than summed: the note gives the deliveries due in the last measured
        // round, while the kernel's drops add up over the rounds.
        due = attacked.due;
        restDrops += rest.kernelDrops;
        attackDrops += attacked.kernelDrops;
        ++outcomes[Outcome(relay.Process())];
        std::fprintf(stderr, "relay, %s: peak %ld KiB at rest, %ld KiB attacked; lost %llu, %llu\n",
                     attack.name.c_str(), rest.peakKiB, attacked.peakKiB,
                     static_cast<unsigned long long>(rest.lost),
                     static_cast<unsigned long long>(attacked.lost));
    }
    // The attacked values are the figure and those at rest the comparison; both vectors get one
    // entry per measured round, so their indices match.
    bench::Print(bench::RoundsRow{"relay peak memory, " + attack.name, attackPeaks, restPeaks,
                                  "KiB", "at rest", bench::Goal::kAtMostAbove,
                                  kMemoryAllowanceKiB});
    bench::Print(bench::RoundsRow{"bots' deliveries lost, " + attack.name, attackLost, restLost, "",
                                  "at rest", bench::Goal::kFigureAtMost, 0});
    bench::Note("relay, " + attack.name + ": " + Tally(seen) + "; " + std::to_string(due) +
                " deliveries due a span; attacked spans " + Range(attackSeconds, 1, "s") +
                "; the kernel dropped " + std::to_string(restDrops) + " datagrams at rest, " +
                std::to_string(attackDrops) + " attacked; " + Tally(outcomes));
}

void JoinRounds(const std::string& binary, const CheapAttack& attack) {
    // Times of the rounds in which both newcomers were welcomed, side by side.
    std::vector<double> idle, attacked;
    double welcomedIdle = 0, welcomedAttacked = 0;
    std::map<std::string, int> refusals, outcomes, seen;
    std::vector<double> failedAfter;
    for (int round = 0; round < kJoinRounds; ++round) {
        PlayedRelay relay(binary, kGoodBots);
        if (!relay.Ready()) {
            ++outcomes["not ready: " + relay.Process().Ending()];
            continue;
        }
        const JoinTime before = JoinNewcomer(100);
        Held held;
        // The attack runs to its end before the second newcomer starts, and held is cleared after
        // that join, so whatever the attack left in it is still there during the connect.
        ++seen[attack.run(held)];
        const JoinTime during = JoinNewcomer(101);
        held.clear();
        welcomedIdle += before.result == DPN_OK ? 1 : 0;
        welcomedAttacked += during.result == DPN_OK ? 1 : 0;
        if (before.result != DPN_OK)
            ++refusals["idle " + ResultName(before.result)];
        if (during.result != DPN_OK) {
            ++refusals["attacked " + ResultName(during.result)];
            // Times are kept for failures under attack; a newcomer refused by the idle relay is
            // just counted.
            failedAfter.push_back(during.milliseconds);
        }
        // Taking both times or neither keeps idle[i] and attacked[i] from the same round.
        if (before.result == DPN_OK && during.result == DPN_OK) {
            idle.push_back(before.milliseconds);
            attacked.push_back(during.milliseconds);
        }
        ++outcomes[Outcome(relay.Process())];
    }
    // The total stays kJoinRounds even when a relay was not ready: with one such round of 5, at
    // most 4 newcomers can be welcomed.
    bench::Print(
        bench::Row{"newcomers welcomed of " + std::to_string(kJoinRounds) + ", " + attack.name,
                   welcomedAttacked, welcomedIdle, "", "idle relay", bench::Goal::kAtLeast, 1});
    bench::Print(bench::RoundsRow{"newcomer's join time, " + attack.name, attacked, idle, "ms",
                                  "idle relay", bench::Goal::kFigureAtMost,
                                  kConnectWindowMilliseconds});
    std::string failures = "every newcomer welcomed";
    if (!refusals.empty())
        failures = "not welcomed: " + Tally(refusals);
    if (!failedAfter.empty())
        failures += "; attacked ones gave up after " + Range(failedAfter, 0, "ms");
    bench::Note("newcomer, " + attack.name + ": " + Tally(seen) + "; " + failures + "; relay " +
                Tally(outcomes));
}

}  // namespace

void MeasureRelay(const std::string& relayBinary) {
    for (const CheapAttack& attack : CheapAttacks())
        MemoryRounds(relayBinary, attack);
    // The join rounds run for the attacks marked locksOut, after the memory rounds of every attack
    // are done.
    for (const CheapAttack& attack : CheapAttacks())
        if (attack.locksOut)
            JoinRounds(relayBinary, attack);
}
