/*
 * Runs a group of bots through one game on a relay and adds up the deliveries. The bots connect,
 * are confirmed in the relay's output, join, then send at a fixed step until time is up. Tallies
 * are read before the bots leave and are destroyed; their departures are then looked for in the
 * same output.
 */
#include "bot_game.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bot.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kHost = "127.0.0.1";
constexpr auto kStep = 20ms;  // a walk each step, a shot every fifth, a line every hundredth

std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

// Tests the count before the deadline, so text that is already there succeeds even with 0 seconds.
bool WaitForCount(RelayProcess& relay, const std::string& piece, std::size_t count,
                  double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Count(relay.Output(), piece) < count) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

}  // namespace

GameFigures PlayOneGame(RelayProcess& relay, int game, std::chrono::duration<double> length) {
    GameFigures figures;
    std::vector<std::unique_ptr<Bot>> bots;
    for (int i = 0; i < kGameBots; ++i) {
        bots.push_back(std::make_unique<Bot>(i + 1, kHost, "bot" + std::to_string(i)));
        // &= does not short-circuit, so each bot is waited for even after another has failed.
        figures.everyoneCame &= bots.back()->WaitConnected() == DPN_OK;
    }
    // Matches from earlier games still count: game 2 needs 15 * 2 = 30.
    figures.everyoneCame &=
        WaitForCount(relay, "> Is In The Game", static_cast<std::size_t>(kGameBots * game), 10);
    for (auto& bot : bots)
        bot->Join();
    std::uint64_t step = 0;
    for (auto until = Clock::now() + length; Clock::now() < until; ++step) {
        for (auto& bot : bots) {
            bot->Walk();
            if (step % 5 == 0)
                bot->Fire();
            if (step % 100 == 0)
                bot->Say();
        }
        std::this_thread::sleep_for(kStep);
    }
    // Every bot is due everyone's messages, its own included. 50 steps make 50 + 10 + 1 = 61
    // messages a bot, so this sum is 15 * 61 = 915 and figures.due reaches 13,725.
    std::uint64_t each = 0;
    for (auto& bot : bots)
        each += bot->Sent();
    for (auto& bot : bots) {
        bot->WaitForTagged(each, 5);
        BotTally tally = bot->Tally();
        figures.due += each;
        figures.relayed += tally.tagged;
        figures.duplicates += tally.duplicates;
        figures.malformed += tally.malformed + tally.untagged;
    }
    for (auto& bot : bots)
        bot->Leave();
    bots.clear();
    figures.everyoneLeft =
        WaitForCount(relay, "> Left The Game", static_cast<std::size_t>(kGameBots * game), 10);
    return figures;
}
