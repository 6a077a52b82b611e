// The real relay with well-behaved bots playing while every kind of bad input arrives at once:
// the bots get every message of each other, the places of peers that vanish come free after
// the time-out, and the relay's memory stays where it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "attackers.h"
#include "bot.h"
#include "bot_game.h"
#include "private_network.h"
#include "process_figures.h"
#include "relay_process.h"

namespace {

using namespace std::chrono_literals;

const bool privateNetwork = e2e::EnterPrivateNetwork();

const std::string kHost = "127.0.0.1";
constexpr int kGoodBots = 4;
constexpr int kGhosts = 6;
constexpr int kFlood = 24;
constexpr int kRemotePlayers = 15;  // the relay's own player takes the sixteenth place
constexpr int kRoundsOfPlay = 300;
constexpr long kMemoryAllowanceKiB = 16 * 1024;

std::unique_ptr<Bot> Arrive(RelayProcess& relay, std::uint32_t id, const std::string& name) {
    auto bot = std::make_unique<Bot>(id, kHost, name);
    EXPECT_EQ(bot->WaitConnected(), DPN_OK) << name;
    EXPECT_TRUE(relay.WaitForText("><" + name + "> Is In The Game\n", 5)) << name;
    return bot;
}

struct AttackFigures {
    int datagrams = 0;
    int brokenConnects = 0;
    int brokenPackets = 0;
    int brokenPayloads = 0;
    int floodAdmitted = 0;
    int floodRefused = 0;
};

void Attack(Bot& rogue, AttackFigures& figures) {
    figures.datagrams += SprayDatagrams(kHost, 3000, 1);
    figures.brokenConnects += SendBrokenConnects(kHost);
    for (int round = 0; round < 30; ++round)
        for (const std::vector<BYTE>& payload : BrokenPayloads()) {
            rogue.SendRaw(payload);
            ++figures.brokenPayloads;
        }
    figures.brokenPackets += SendBrokenPackets(kHost);
    std::vector<std::unique_ptr<Bot>> flood;
    for (int i = 0; i < kFlood; ++i)
        flood.push_back(std::make_unique<Bot>(200 + i, kHost, "flood" + std::to_string(i)));
    for (auto& bot : flood) {
        HRESULT result = bot->WaitConnected();
        figures.floodAdmitted += result == DPN_OK;
        figures.floodRefused += result == DPNERR_SESSIONFULL;
    }
    flood.clear();
    figures.datagrams += SprayDatagrams(kHost, 3000, 2);
}

TEST(HostileRelayTest, GoodPlayersLoseNothingWhileEveryKindOfBadInputArrives) {
    ASSERT_TRUE(privateNetwork || WaitUntilPortFree());
    RelayProcess relay;
    ASSERT_TRUE(relay.WaitForLine("<- Login Server Listening ->")) << relay.Errors();

    std::vector<std::unique_ptr<Bot>> good;
    for (int i = 0; i < kGoodBots; ++i)
        good.push_back(
            Arrive(relay, static_cast<std::uint32_t>(i + 1), "good" + std::to_string(i)));
    for (auto& bot : good)
        bot->Join();
    std::unique_ptr<Bot> rogue = Arrive(relay, 99, "rogue");
    for (int i = 0; i < kGhosts; ++i) {
        RawPeer ghost;
        std::string name = "ghost" + std::to_string(i);
        ASSERT_TRUE(JoinsRelay(ghost, kHost, std::u16string(name.begin(), name.end())));
        ghost.Vanish();
    }
    std::this_thread::sleep_for(200ms);
    const long memoryBefore = ResidentKiB(relay.Pid());
    const long dropsBefore = ReceiveBufferDrops();

    AttackFigures attack;
    std::thread attacker([&] { Attack(*rogue, attack); });
    for (int round = 0; round < kRoundsOfPlay; ++round) {
        for (auto& bot : good) {
            bot->Walk();
            if (round % 3 == 0)
                bot->Fire();
            if (round % 20 == 0)
                bot->Say();
        }
        std::this_thread::sleep_for(2ms);
    }
    attacker.join();

    std::uint64_t each = 0;
    for (auto& bot : good)
        each += bot->Sent();
    std::uint64_t relayed = 0;
    for (auto& bot : good) {
        bot->WaitForTagged(each, 5);
        relayed += bot->Tally().tagged;
    }
    std::this_thread::sleep_for(300ms);
    const std::uint64_t tried = each * kGoodBots;
    std::printf("good messages: %llu sent, %llu deliveries due, %llu relayed, %llu lost\n",
                static_cast<unsigned long long>(each), static_cast<unsigned long long>(tried),
                static_cast<unsigned long long>(relayed),
                static_cast<unsigned long long>(tried - relayed));
    std::printf(
        "hostile: %d datagrams, %d broken connects, %d broken packets, %d broken payloads, "
        "%d flood connects (%d admitted, %d refused as full), %d vanished\n",
        attack.datagrams, attack.brokenConnects, attack.brokenPackets, attack.brokenPayloads,
        kFlood, attack.floodAdmitted, attack.floodRefused, kGhosts);
    // Every flood above fits the sockets' receive buffers whole, so the kernel cannot have
    // dropped a bot's datagram; if it did, the count below says so rather than a lost move.
    EXPECT_EQ(ReceiveBufferDrops() - dropsBefore, 0);
    for (auto& bot : good) {
        BotTally tally = bot->Tally();
        EXPECT_EQ(tally.tagged, each) << "bot " << bot->Id();
        EXPECT_EQ(tally.duplicates, 0u);
        EXPECT_EQ(tally.malformed, 0u) << "the relay forwarded a broken payload";
        EXPECT_EQ(tally.untagged, 0u) << "the relay forwarded a record no bot sent";
        for (auto& from : good)
            EXPECT_EQ(bot->ReceivedFrom(from->Id()), from->Sent());
    }
    EXPECT_EQ(attack.floodAdmitted + attack.floodRefused, kFlood);
    EXPECT_GT(attack.floodRefused, 0);

    // The ghosts' places come free once the relay gives up on them, the rogue's when it closes:
    // then every place can be taken again, and one more is refused.
    for (int i = 0; i < kGhosts; ++i)
        EXPECT_TRUE(relay.WaitForText("><ghost" + std::to_string(i) + "> Left The Game\n", 15));
    rogue.reset();
    EXPECT_TRUE(relay.WaitForText("><rogue> Left The Game\n", 5));
    std::vector<std::unique_ptr<Bot>> late;
    for (int i = kGoodBots; i < kRemotePlayers; ++i)
        late.push_back(Arrive(relay, 300 + i, "late" + std::to_string(i)));
    Bot oneTooMany(400, kHost, "one too many");
    EXPECT_EQ(oneTooMany.WaitConnected(), DPNERR_SESSIONFULL);

    const long memoryAfter = ResidentKiB(relay.Pid());
    std::printf("relay memory: %ld KiB before the attack, %ld KiB after\n", memoryBefore,
                memoryAfter);
    EXPECT_LT(memoryAfter - memoryBefore, kMemoryAllowanceKiB);

    late.clear();
    good.clear();
    ASSERT_TRUE(relay.Running()) << relay.Errors();
    relay.Signal(SIGTERM);
    EXPECT_EQ(relay.WaitExit(), 0) << relay.Errors();
}

// ENet would drop a share of unreliable packets whenever round trips jitter, which loses moves
// and shots on a busy machine though the network lost none: the relay tells each client's end
// not to, and keeps its own end from it too.
TEST(HostileRelayTest, ClientsAreToldNotToThrottleUnguaranteedSends) {
    ASSERT_TRUE(privateNetwork || WaitUntilPortFree());
    RelayProcess relay;
    ASSERT_TRUE(relay.WaitForLine("<- Login Server Listening ->")) << relay.Errors();
    RawPeer player;
    ASSERT_TRUE(JoinsRelay(player, kHost, u"player"));
    EXPECT_FALSE(player.Disconnected(200ms));
    ASSERT_NE(player.Peer(), nullptr);
    EXPECT_EQ(player.Peer()->packetThrottleDeceleration, 0u);
    EXPECT_EQ(player.Peer()->packetThrottle,
              static_cast<enet_uint32>(ENET_PEER_PACKET_THROTTLE_SCALE));
}

// Fifteen players at the game's pace: every walk, shot and line of each reaches all of them.
TEST(HostileRelayTest, AFullGameOfBotsLosesNothing) {
    ASSERT_TRUE(privateNetwork || WaitUntilPortFree());
    RelayProcess relay;
    ASSERT_TRUE(relay.WaitForLine("<- Login Server Listening ->")) << relay.Errors();
    GameFigures game = PlayOneGame(relay, 1, 3s);
    std::printf("%d bots: %llu deliveries due, %llu relayed\n", kGameBots,
                static_cast<unsigned long long>(game.due),
                static_cast<unsigned long long>(game.relayed));
    EXPECT_TRUE(game.everyoneCame);
    EXPECT_TRUE(game.everyoneLeft);
    EXPECT_GT(game.due, 0u);
    EXPECT_EQ(game.relayed, game.due);
    EXPECT_EQ(game.duplicates, 0u);
    EXPECT_EQ(game.malformed, 0u);
    relay.Signal(SIGTERM);
    EXPECT_EQ(relay.WaitExit(), 0) << relay.Errors();
}

}  // namespace
