// Attacks that cost the attacker next to nothing: commands that ENet must hold, connects never
// finished, connections that never say hello, a flood of junk. Each runs against a fresh relay
// while good bots play. The attacker loses its connection where it had one, the bots lose
// nothing, a newcomer joins within its connect window, the relay's memory stays where it was,
// and SIGTERM still ends the relay with 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "attackers.h"
#include "bot.h"
#include "private_network.h"
#include "process_figures.h"
#include "relay_process.h"

namespace {

using namespace std::chrono_literals;

const bool privateNetwork = e2e::EnterPrivateNetwork();

const std::string kHost = "127.0.0.1";
const std::string kAttacker = "127.0.0.200";
constexpr int kGoodBots = 4;
constexpr int kRoundsOfPlay = 300;
// Some 30 MB of ENet's bookkeeping, were it not bounded; the datagrams fit the relay's receive
// buffer at once, so none of the bots' can be pushed out.
constexpr int kHeldBack = 200000;
constexpr int kCrowd = 40;
constexpr long kMemoryAllowanceKiB = 16 * 1024;

// Attackers each on an address of its own.
std::string Stranger(int i) {
    return "127.0.1." + std::to_string(1 + i);
}

// What an attack keeps open until the case ends.
using Held = std::vector<std::unique_ptr<RawPeer>>;

struct Attack {
    const char* name;
    // True when the attack cost the attacker what it must.
    std::function<bool(Held&)> run;
};

bool HoardCommands(bool sayHello) {
    RawPeer hoarder(kAttacker);
    if (!(sayHello ? JoinsRelay(hoarder, kHost, u"hoarder") : hoarder.Connect(kHost, GAME_PORT)))
        return false;
    hoarder.SendHeldBackCommands(kHeldBack);
    return hoarder.Disconnected(5s);
}

const Attack kAttacks[] = {
    {"empty commands held back after the hello", [](Held&) { return HoardCommands(true); }},
    {"empty commands held back before the hello", [](Held&) { return HoardCommands(false); }},
    {"a burst of half-open connects",
     [](Held&) {
         for (int i = 0; i < kCrowd; ++i)
             raw_enet::SendHalfOpenConnects(kHost, GAME_PORT, 1, Stranger(i));
         raw_enet::SendHalfOpenConnects(kHost, GAME_PORT, kCrowd, kAttacker);
         return true;
     }},
    {"connections that never say hello",
     [](Held& held) {
         int connected = 0;
         for (int i = 0; i < kCrowd; ++i) {
             held.push_back(std::make_unique<RawPeer>(Stranger(i)));
             connected += held.back()->Connect(kHost, GAME_PORT) ? 1 : 0;
         }
         return connected == kCrowd;
     }},
    {"20,000 junk datagrams a second",
     [](Held&) { return SprayDatagrams(kHost, 20000, 3, 20) == 20000; }},
};

TEST(RelayUnderAttack, CheapAttacksCostTheRelayAndItsPlayersNothing) {
    for (const Attack& attack : kAttacks) {
        SCOPED_TRACE(attack.name);
        ASSERT_TRUE(privateNetwork || WaitUntilPortFree());
        RelayProcess relay;
        ASSERT_TRUE(relay.WaitForLine("<- Login Server Listening ->")) << relay.Errors();
        std::vector<std::unique_ptr<Bot>> good;
        for (int i = 0; i < kGoodBots; ++i) {
            std::string name = "good" + std::to_string(i);
            good.push_back(std::make_unique<Bot>(i + 1, kHost, name));
            ASSERT_EQ(good.back()->WaitConnected(), DPN_OK);
            ASSERT_TRUE(relay.WaitForText("><" + name + "> Is In The Game\n", 5));
        }
        const long memoryBefore = ResidentKiB(relay.Pid());
        ResetPeakResident(relay.Pid());
        const long dropsBefore = ReceiveBufferDrops();

        Held held;
        bool costTheAttacker = false;
        std::thread attacker([&] { costTheAttacker = attack.run(held); });
        for (int round = 0; round < kRoundsOfPlay; ++round) {
            for (auto& bot : good) {
                bot->Walk();
                if (round % 3 == 0)
                    bot->Fire();
            }
            std::this_thread::sleep_for(2ms);
        }
        attacker.join();
        EXPECT_TRUE(costTheAttacker);

        Bot newcomer(100, kHost, "newcomer");
        EXPECT_EQ(newcomer.WaitConnected(), DPN_OK) << "the newcomer did not get in";

        const std::uint64_t each = good[0]->Sent();
        for (auto& bot : good) {
            bot->WaitForTagged(each * (kGoodBots - 1), 5);
            for (auto& from : good) {
                if (from == bot)
                    continue;
                EXPECT_EQ(bot->ReceivedFrom(from->Id()), from->Sent())
                    << "from bot " << from->Id() << " to bot " << bot->Id();
            }
        }
        EXPECT_EQ(ReceiveBufferDrops() - dropsBefore, 0)
            << "the kernel dropped datagrams: a receive buffer is too small";
        const long peak = PeakResidentKiB(relay.Pid());
        std::printf("%s: relay resident %ld KiB before, peak %ld KiB during\n", attack.name,
                    memoryBefore, peak);
        EXPECT_LT(peak - memoryBefore, kMemoryAllowanceKiB);

        newcomer.Close();
        good.clear();
        held.clear();
        ASSERT_TRUE(relay.Running()) << relay.Errors();
        relay.Signal(SIGTERM);
        EXPECT_EQ(relay.WaitExit(), 0) << relay.Errors();
    }
}

}  // namespace
