// Peers that do not play by the rules: raw datagrams, ENet peers with broken packets, peers
// that fall silent. The server must drop them and go on serving its clients.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "pelter8/wire.h"
#include "process_figures.h"
#include "raw_enet.h"
#include "session_harness.h"

namespace pelter8::testing {
namespace {

using raw_enet::RawPeer;

// A raw peer that joins the test server as player "raw".
bool JoinsAsRaw(RawPeer& peer, const TestServer& server) {
    return peer.Joins(server.host, server.port, TestServer::kApplication, u"raw");
}

std::vector<BYTE> Payload(BYTE tag) {
    return {tag, 1, 2, 3};
}

// Unguaranteed sends may be lost in a flood, as datagrams are: repeat until the echo comes.
bool Echoed(TestClient& client, BYTE tag) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        client.Send(Payload(tag));
        bool back = client.recorder.WaitFor(
            [&](const std::vector<Event>& events) {
                for (const Event& e : events)
                    if (e.id == DPN_MSGID_RECEIVE && e.data == Payload(tag))
                        return true;
                return false;
            },
            100ms);
        if (back)
            return true;
    }
    return false;
}

class HostileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(enet_initialize(), 0);
        ASSERT_EQ(server.hosted, DPN_OK);
        ASSERT_EQ(client.Join(server), DPN_OK);
    }
    TestServer server{EchoToSender};
    TestClient client;
};

TEST_F(HostileTest, RandomDatagramsLeaveTheSessionServing) {
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(server.port));
    inet_pton(AF_INET, server.host.c_str(), &to.sin_addr);
    std::mt19937 random(7);
    std::vector<BYTE> datagram(1500);
    for (int i = 0; i < 3000; ++i) {
        std::size_t length = random() % datagram.size();
        for (std::size_t j = 0; j < length; ++j)
            datagram[j] = static_cast<BYTE>(random());
        // Some look like the start of ENet headers aimed at the client's peer slot.
        if (length >= 4 && i % 3 == 0)
            datagram[0] = datagram[1] = 0;
        sendto(sock, datagram.data(), length, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        if (i % 500 == 0) {
            EXPECT_TRUE(Echoed(client, static_cast<BYTE>(i / 500)));
        }
    }
    close(sock);
    EXPECT_TRUE(Echoed(client, 0xEE));
    EXPECT_EQ(server.recorder.Of(DPN_MSGID_CREATE_PLAYER).size(), 2u);
}

TEST_F(HostileTest, BrokenPacketsCostOnlyTheirSendersConnection) {
    std::vector<BYTE> hello =
        wire::EncodeHello({wire::kVersion, TestServer::kApplication, {u"ab", {}}});
    auto cut = [&](std::size_t bytes) {
        return std::vector<BYTE>(hello.begin(), hello.begin() + bytes);
    };
    auto patched = [&](std::size_t at, BYTE value) {
        auto copy = hello;
        copy[at] = value;
        return copy;
    };
    auto longer = hello;
    longer.push_back(0);
    std::vector<BYTE> nulInName = hello;
    nulInName[hello.size() - 2] = 0;
    nulInName[hello.size() - 1] = 0;
    struct Case {
        const char* what;
        std::vector<BYTE> packet;
    };
    const Case cases[] = {
        {"empty packet", {}},
        {"data before hello", {static_cast<BYTE>(wire::Kind::kData), 1, 2}},
        {"unknown kind", {0x7F, 1, 2, 3}},
        {"hello cut short", cut(hello.size() - 1)},
        {"hello with a byte too many", longer},
        {"name longer than the packet", patched(18, 0xFF)},
        {"NUL inside the name", nulInName},
        {"welcome sent by a client", wire::EncodeWelcome({5, 6, {}})},
    };
    for (const Case& c : cases) {
        RawPeer raw;
        ASSERT_TRUE(raw.Connect(server.host, server.port)) << c.what;
        raw.Send(c.packet);
        EXPECT_TRUE(raw.Await(ENET_EVENT_TYPE_DISCONNECT).has_value()) << c.what;
    }
    RawPeer wrongMagic;
    EXPECT_FALSE(wrongMagic.Connect(server.host, server.port, 0x12345678) &&
                 !wrongMagic.Await(ENET_EVENT_TYPE_DISCONNECT).has_value());

    // A player that turns to garbage loses its place and is reported gone.
    RawPeer turncoat;
    ASSERT_TRUE(JoinsAsRaw(turncoat, server));
    turncoat.Send({static_cast<BYTE>(wire::Kind::kData)});
    EXPECT_TRUE(turncoat.Await(ENET_EVENT_TYPE_DISCONNECT).has_value());
    ASSERT_TRUE(server.recorder.WaitForCount(DPN_MSGID_DESTROY_PLAYER, 1));
    EXPECT_EQ(server.recorder.Of(DPN_MSGID_DESTROY_PLAYER)[0].reason,
              DPNDESTROYPLAYERREASON_CONNECTIONLOST);

    EXPECT_EQ(server.recorder.Of(DPN_MSGID_CREATE_PLAYER).size(), 3u);
    EXPECT_TRUE(Echoed(client, 1));
}

TEST_F(HostileTest, AFloodingPlayerDoesNotStarveTheOthers) {
    RawPeer flooder;
    ASSERT_TRUE(JoinsAsRaw(flooder, server));
    std::vector<BYTE> data(1 + 1000, 0xAB);
    data[0] = static_cast<BYTE>(wire::Kind::kData);
    for (int i = 0; i < 5000; ++i) {
        flooder.Send(data, 0);
        if (i % 1000 == 0) {
            EXPECT_TRUE(Echoed(client, static_cast<BYTE>(i / 1000)));
        }
    }
    EXPECT_TRUE(Echoed(client, 0xEE));
}

// Some 60 MB of ENet's bookkeeping, were it not bounded; the allowance leaves room for what
// sanitizers add to each allocation.
constexpr int kHeldBackFlood = 400000;
constexpr long kMemoryAllowanceKiB = 24 * 1024;

// Commands without payload, held behind a reliable number that never comes, cost ENet memory and
// their sender almost nothing: past its bound the peer loses its connection, before its hello
// or after it, and the others keep theirs.
TEST_F(HostileTest, CommandsHeldWithoutPayloadCostTheirSenderItsConnection) {
    for (bool player : {false, true}) {
        SCOPED_TRACE(player ? "after the hello" : "before the hello");
        RawPeer hoarder;
        ASSERT_TRUE(player ? JoinsAsRaw(hoarder, server)
                           : hoarder.Connect(server.host, server.port));
        const long before = ResidentKiB(getpid());
        hoarder.SendHeldBackCommands(kHeldBackFlood);
        EXPECT_TRUE(hoarder.Disconnected(3s));
        EXPECT_LT(ResidentKiB(getpid()) - before, kMemoryAllowanceKiB);
        EXPECT_TRUE(Echoed(client, player ? 1 : 2));
    }
    ASSERT_TRUE(server.recorder.WaitForCount(DPN_MSGID_DESTROY_PLAYER, 1));
    EXPECT_EQ(server.recorder.Of(DPN_MSGID_DESTROY_PLAYER)[0].reason,
              DPNDESTROYPLAYERREASON_CONNECTIONLOST);
}

// A connect costs its sender one datagram. However many are held open, from one address or from
// many, and however many connections never say hello, a newcomer finds a place at once, long
// before the connect window would free one.
TEST(HandshakeTest, HeldOpenHandshakesLeaveRoomForNewcomers) {
    TestServer server(16, TestServer::kApplication, nullptr, kPatientCaps);
    ASSERT_EQ(server.hosted, DPN_OK);
    for (int i = 0; i < 40; ++i)
        raw_enet::SendHalfOpenConnects(server.host, server.port, 1, FreshLoopback());
    raw_enet::SendHalfOpenConnects(server.host, server.port, 40, FreshLoopback());
    TestClient newcomer(kPatientCaps);
    EXPECT_EQ(newcomer.Join(server), DPN_OK);

    std::vector<std::unique_ptr<RawPeer>> mute;
    for (int i = 0; i < 40; ++i) {
        mute.push_back(std::make_unique<RawPeer>(FreshLoopback()));
        EXPECT_TRUE(mute.back()->Connect(server.host, server.port));
    }
    TestClient another(kPatientCaps);
    EXPECT_EQ(another.Join(server), DPN_OK);
    // The server's own player, the newcomer and this one.
    EXPECT_TRUE(server.recorder.WaitForCount(DPN_MSGID_CREATE_PLAYER, 3));
}

// Handshakes from one address beyond a few are not taken while those last.
TEST(HandshakeTest, OneAddressHoldsOnlyAFewHandshakes) {
    TestServer server(16, TestServer::kApplication, nullptr, kPatientCaps);
    ASSERT_EQ(server.hosted, DPN_OK);
    const std::string attacker = FreshLoopback();
    std::vector<std::unique_ptr<RawPeer>> held;
    int connected = 0;
    for (int i = 0; i < 6; ++i) {
        held.push_back(std::make_unique<RawPeer>(attacker));
        connected += held.back()->Connect(server.host, server.port) ? 1 : 0;
    }
    EXPECT_EQ(connected, 4);
    TestClient newcomer(kPatientCaps);
    EXPECT_EQ(newcomer.Join(server), DPN_OK);
}

TEST_F(HostileTest, SilentPeersArePutOut) {
    // Connected, never said hello: dropped after the connect window.
    RawPeer mute;
    ASSERT_TRUE(mute.Connect(server.host, server.port));
    EXPECT_TRUE(mute.Await(ENET_EVENT_TYPE_DISCONNECT).has_value());

    // Joined, then gone without a word: reported as a lost connection.
    RawPeer ghost;
    ASSERT_TRUE(JoinsAsRaw(ghost, server));
    ghost.Vanish();
    ASSERT_TRUE(server.recorder.WaitForCount(DPN_MSGID_DESTROY_PLAYER, 1));
    EXPECT_EQ(server.recorder.Of(DPN_MSGID_DESTROY_PLAYER)[0].reason,
              DPNDESTROYPLAYERREASON_CONNECTIONLOST);
    EXPECT_TRUE(Echoed(client, 2));
}

// A bare ENet server on a free loopback address that answers the first packet it receives with
// `replies` (none: it stays silent), and the next with `heldBack` commands that the client's
// ENet must hold.
struct RawServerSomewhere {
    explicit RawServerSomewhere(const std::vector<std::vector<BYTE>>& replies, int heldBack = 0) {
        for (int attempt = 0; attempt < 20 && (server == nullptr || !server->Hosting());
             ++attempt) {
            host = FreshLoopback();
            port = FreshPort(attempt);
            server = std::make_unique<raw_enet::RawServer>(host, port, replies, heldBack);
        }
    }
    std::string host;
    DWORD port = 0;
    std::unique_ptr<raw_enet::RawServer> server;
};

TEST(BrokenServerTest, AServerThatNeverAnswersTimesTheConnectOut) {
    RawServerSomewhere silent({});
    TestClient client;
    EXPECT_EQ(client.Join(silent.host, silent.port, u"x", TestServer::kApplication),
              DPNERR_TIMEDOUT);
}

TEST(BrokenServerTest, BrokenWelcomesFailTheConnect) {
    std::vector<BYTE> welcome = wire::EncodeWelcome({5, 6, {u"srv", {}}});
    auto cut = std::vector<BYTE>(welcome.begin(), welcome.end() - 1);
    auto longer = welcome;
    longer.push_back(0);
    const std::vector<BYTE> cases[] = {
        {},
        cut,
        longer,
        wire::EncodeWelcome({0, 6, {}}),
        wire::EncodeWelcome({5, 5, {}}),
        {static_cast<BYTE>(wire::Kind::kData), 1, 2, 3},
    };
    for (const auto& reply : cases) {
        RawServerSomewhere broken({reply});
        TestClient client;
        EXPECT_EQ(client.Join(broken.host, broken.port, u"x", TestServer::kApplication),
                  DPNERR_HOSTREJECTEDCONNECTION)
            << reply.size() << " bytes";
        EXPECT_TRUE(client.recorder.Of(DPN_MSGID_RECEIVE).empty());
    }
}

// A server that makes the client's ENet hold commands without end loses the client, which
// reports the session lost and holds no more.
TEST(BrokenServerTest, AServerHoardingCommandsLosesTheClient) {
    RawServerSomewhere hoarder({wire::EncodeWelcome({5, 6, {}})}, kHeldBackFlood);
    TestClient client;
    const long before = ResidentKiB(getpid());
    ASSERT_EQ(client.Join(hoarder.host, hoarder.port, u"x", TestServer::kApplication), DPN_OK);
    client.Send({1});
    ASSERT_TRUE(client.recorder.WaitForCount(DPN_MSGID_TERMINATE_SESSION, 1));
    EXPECT_EQ(client.recorder.Of(DPN_MSGID_TERMINATE_SESSION)[0].result, DPNERR_CONNECTIONLOST);
    EXPECT_LT(ResidentKiB(getpid()) - before, kMemoryAllowanceKiB);
}

TEST(BrokenServerTest, NonsenseAfterTheWelcomeEndsTheSession) {
    std::vector<BYTE> data = {static_cast<BYTE>(wire::Kind::kData), 42};
    RawServerSomewhere server({wire::EncodeWelcome({5, 6, {}}), data, {0x55, 0x55}, data});
    TestClient client;
    ASSERT_EQ(client.Join(server.host, server.port, u"x", TestServer::kApplication), DPN_OK);
    ASSERT_TRUE(client.recorder.WaitForCount(DPN_MSGID_TERMINATE_SESSION, 1));
    EXPECT_EQ(client.recorder.Of(DPN_MSGID_TERMINATE_SESSION)[0].result, DPNERR_CONNECTIONLOST);
    auto received = client.recorder.Of(DPN_MSGID_RECEIVE);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].data, std::vector<BYTE>{42});
    EXPECT_EQ(received[0].player, 6u);
}

}  // namespace
}  // namespace pelter8::testing
