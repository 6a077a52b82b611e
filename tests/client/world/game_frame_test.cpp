// The frame with a scripted key table, a counter the test sets, and a real session server on
// loopback that records what the game sends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "mix_capture.h"
#include "net/net_connection.h"
#include "private_network.h"
#include "session_harness.h"
#include "shell/main_window.h"
#include "testing/testing.h"
#include "world/game.h"

namespace {

using pelter8::testing::TestServer;
using platform::testing::FaultScope;

// The game connects to the game's port only: where the machine allows, its relay hosts in a
// network of the test's own, so that a relay running on the machine does not hold the port.
const bool privateNetwork = e2e::EnterPrivateNetwork();

constexpr LONGLONG kSecond = 10'000'000;
constexpr LONGLONG kStart = 1'000 * kSecond;

// A join or move record sent from (5, 1, z).
template <typename Message>
void ExpectPositionMessage(const std::vector<BYTE>& payload, float z) {
    auto read = ReadGameMessage(payload);
    ASSERT_TRUE(read && std::holds_alternative<Message>(*read));
    const Message& m = std::get<Message>(*read);
    EXPECT_FLOAT_EQ(m.position.x, 5.0f);
    EXPECT_FLOAT_EQ(m.position.y, 1.0f);
    EXPECT_NEAR(m.position.z, z, 1e-5);
}

class GameFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        // Sound is not the subject: without a device no sound server's own threads run here.
        sound_testing::HaveNoSoundDevice();
        directory = ::testing::TempDir() + "game-frame-XXXXXX";
        ASSERT_NE(mkdtemp(directory.data()), nullptr);
        ASSERT_EQ(chdir(directory.c_str()), 0);
        ASSERT_TRUE(CreateMainWindow("OpenGL", 800, 600, 32, false));
        game = new Game(&input, &net);
    }
    void TearDown() override {
        delete game;
        net.CleanupNetwork();
        DestroyMainWindow();
        std::filesystem::remove_all(directory);
    }

    // Starts a recording relay, which answers as `react` says, and points config.txt at it.
    TestServer& Relay(TestServer::React react = nullptr) {
        server = std::make_unique<TestServer>(16, GAME_APP_GUID, std::move(react));
        // The game always connects to the game's port.
        EXPECT_EQ(server->port, GAME_PORT) << "port 6000 is taken on every address";
        std::ofstream("config.txt") << server->host << "\nred\n";
        EXPECT_EQ(net.InitNetwork(mainWindow), 0);
        return *server;
    }

    void Hold(std::initializer_list<DWORD> keys) {
        std::memset(input.keys, 0, sizeof input.keys);
        for (DWORD key : keys)
            input.keys[key] = 1;
    }
    void Frame(LONGLONG advance = kSecond / 100) {
        counter.Advance(advance);
        game->RunFrame();
    }
    // The relay counts the player on its hello, but the session takes the game's sends only
    // once the relay's welcome is in: until then a frame's sends are refused. Text, which the
    // game ignores, is sent until one reaches the relay.
    void WaitUntilConnected() {
        TextMessage probe = MakeTextMessage(kProbe);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do
            net.Send(&probe.header);
        while (
            !server->recorder.WaitForCount(DPN_MSGID_RECEIVE, 1, std::chrono::milliseconds(50)) &&
            std::chrono::steady_clock::now() < until);
        ASSERT_TRUE(server->recorder.WaitForCount(DPN_MSGID_RECEIVE, 1, std::chrono::seconds(0)))
            << "the session never took a send";
    }
    // What the game sent, leaving out the probes; waits until there are `atLeast`.
    std::vector<std::vector<BYTE>> Received(size_t atLeast) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            std::vector<std::vector<BYTE>> payloads;
            auto recorded = server->recorder.Of(DPN_MSGID_RECEIVE);
            for (auto& e : recorded)
                if (!IsProbe(e.data))
                    payloads.push_back(e.data);
            if (payloads.size() >= atLeast || std::chrono::steady_clock::now() >= until)
                return payloads;
            server->recorder.WaitForCount(DPN_MSGID_RECEIVE, recorded.size() + 1,
                                          std::chrono::milliseconds(100));
        }
    }
    static bool IsProbe(const std::vector<BYTE>& payload) {
        auto read = ReadGameMessage(payload);
        return read && std::holds_alternative<TextMessage>(*read) &&
               std::strcmp(std::get<TextMessage>(*read).text, kProbe) == 0;
    }
    static constexpr const char* kProbe = "are we there yet";

    platform::testing::CounterScope counter{kStart};
    platform::testing::MessageBoxRecorder boxes;
    std::string directory;
    InputManager input;
    NetConnection net;
    Game* game = nullptr;
    std::unique_ptr<TestServer> server;
};

TEST_F(GameFrame, FiresAtMostEveryHalfSecondAndClicksWhenEmpty) {
    EXPECT_EQ(game->Ammo(), 10);
    Hold({DIK_J});
    Frame();
    EXPECT_EQ(game->Ammo(), 9);
    for (int i = 0; i < 49; ++i)
        Frame();  // 0.49 s more
    EXPECT_EQ(game->Ammo(), 9);
    Frame(kSecond / 100 + 1);
    EXPECT_EQ(game->Ammo(), 8);
    for (int shot = 0; shot < 20; ++shot)
        Frame(kSecond);
    EXPECT_EQ(game->Ammo(), 0);

    Hold({DIK_R});
    Frame();
    Frame();
    EXPECT_EQ(game->Ammo(), 30);
}

TEST_F(GameFrame, OppositeAimKeysCancel) {
    for (auto keys : {std::initializer_list<DWORD>{DIK_J, DIK_L}, {DIK_I, DIK_K}}) {
        Hold(keys);
        Frame(kSecond);
        EXPECT_EQ(game->Ammo(), 10);
    }
}

TEST_F(GameFrame, WalkingLaterKeysPullMoreAndTheCameraFollows) {
    struct Case {
        std::initializer_list<DWORD> keys;
        float dx, dz;
    };
    const Case cases[] = {
        {{DIK_W}, 0, 0.3f},
        {{DIK_W, DIK_S}, 0, -0.3f},
        {{DIK_A, DIK_D}, -0.3f, 0},
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        Hold({});
        Frame();  // the walk starts from the last frame's direction: stop first
        Point3 before = game->LocalPlayer().GetPosition();
        Hold(c.keys);
        Frame();
        Point3 after = game->LocalPlayer().GetPosition();
        EXPECT_NEAR(after[0] - before[0], c.dx, 1e-5);
        EXPECT_NEAR(after[2] - before[2], c.dz, 1e-5);
        // The camera looks at the player from its angle: 90 degrees puts it on the -z side.
        EXPECT_NEAR(game->View().EyeX(), after[0], 1e-3);
        EXPECT_LT(game->View().EyeZ(), after[2]);
    }
    double distance = game->View().HorizontalDistance();
    Hold({DIK_LEFT});
    Frame();
    EXPECT_NEAR(game->View().HorizontalDistance(), distance, 1e-3);
    EXPECT_GT(game->View().EyeX(), game->LocalPlayer().GetPosition()[0]);
}

TEST_F(GameFrame, UpAndDownTogetherZoomIn) {
    Frame();
    double far = game->View().Distance();
    Hold({DIK_UP, DIK_DOWN});
    Frame();
    EXPECT_NEAR(game->View().Distance(), far * 0.95, 1e-3);
}

TEST_F(GameFrame, JoinsOnceAnnouncesAfterTheDelayThenSendsMoves) {
    TestServer& relay = Relay();
    // A second join adds no player to the session, nor does it reach Connect while the first
    // is under way: what shows it is the join's first call, naming the player once more.
    FaultScope joins("IDirectPlay8Client::SetClientInfo", 1, 0);
    Hold({DIK_F6});
    Frame();
    LONGLONG requested = kStart + kSecond / 100;
    EXPECT_EQ(game->JoinState(), JOIN_PENDING);
    Frame();
    EXPECT_EQ(joins.Calls(), 1) << "F6 still held: no second join";
    ASSERT_TRUE(relay.recorder.WaitForCount(DPN_MSGID_CREATE_PLAYER, 2));
    WaitUntilConnected();

    Hold({});
    counter.Set(requested + 20'000'000);  // not yet: the delay must be exceeded
    game->RunFrame();
    EXPECT_EQ(game->JoinState(), JOIN_PENDING);
    Hold({DIK_W, DIK_I});
    Frame(1);  // a shot from before this frame's step, then the announcement after it
    EXPECT_EQ(game->JoinState(), JOINED);
    Frame();              // the first update follows at once
    Frame(kSecond / 15);  // exactly one interval later: not yet
    Frame(1);             // past it
    auto payloads = Received(4);
    ASSERT_EQ(payloads.size(), 4u);

    auto shot = ReadGameMessage(payloads[0]);
    ASSERT_TRUE(shot && std::holds_alternative<BulletMessage>(*shot));
    const BulletMessage& bullet = std::get<BulletMessage>(*shot);
    EXPECT_FLOAT_EQ(bullet.origin.z, 5.0f);
    EXPECT_FLOAT_EQ(bullet.direction.z, 1.5f);
    EXPECT_FLOAT_EQ(bullet.direction.x, 0.0f);
    ExpectPositionMessage<JoinMessage>(payloads[1], 5.3f);
    ExpectPositionMessage<MoveMessage>(payloads[2], 5.6f);
    ExpectPositionMessage<MoveMessage>(payloads[3], 6.2f);
}

// The session's own thread hands the echo over; the first frame after it arrives shows it.
TEST_F(GameFrame, AnEchoedShotAppearsAtTheFrameAfterItArrives) {
    TestServer& relay = Relay(pelter8::testing::EchoToSender);
    Hold({DIK_F6});
    Frame();
    ASSERT_TRUE(relay.recorder.WaitForCount(DPN_MSGID_CREATE_PLAYER, 2));
    WaitUntilConnected();
    Hold({DIK_I});
    Frame();
    Hold({});
    ASSERT_EQ(Received(1).size(), 1u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (game->Bullets()[0].IsExpired() && std::chrono::steady_clock::now() < until)
        Frame();
    EXPECT_FALSE(game->Bullets()[0].IsExpired()) << "no echo reached the frame";
}

// Messages reach the game as the network thread hands them over: through the handler.
class ReceivedByGame : public GameFrame {
  protected:
    void Deliver(const void* payload, DWORD size, DPNID sender = 9) {
        DPNMSG_RECEIVE receive{};
        receive.dwSize = sizeof receive;
        receive.dpnidSender = sender;
        receive.pReceiveData = static_cast<BYTE*>(const_cast<void*>(payload));
        receive.dwReceiveDataSize = size;
        NetConnection::NetMessageHandler(&net, DPN_MSGID_RECEIVE, &receive);
    }
    template <typename Message>
    void Deliver(const Message& m, DPNID sender = 9) {
        Deliver(&m, sizeof m, sender);
    }
    int ActiveRemotes() {
        int active = 0;
        for (int i = 0; i < Game::kRemotePlayers; ++i)
            active += game->Remote(i).IsActive();
        return active;
    }
};

TEST_F(ReceivedByGame, BulletsFillTheFirstFreeSlotAndFlyFromTheirOrigin) {
    Deliver(MakeBulletMessage({1, 2, 3}, {0, 0, 1.5f}));
    Deliver(MakeBulletMessage({0, 0, 0}, {0, 0, 0}));
    BYTE truncated[31] = {1, 0, 0, 0, 32};
    Deliver(truncated, sizeof truncated);
    EXPECT_TRUE(game->Bullets()[0].IsExpired());  // applied only at the next frame
    Frame();
    EXPECT_FALSE(game->Bullets()[0].IsExpired());
    EXPECT_FALSE(game->Bullets()[1].IsExpired());
    EXPECT_TRUE(game->Bullets()[2].IsExpired());
    Point3 flown = game->Bullets()[0].GetPosition();
    EXPECT_FLOAT_EQ(flown[2], 3.3f);  // normalised aim, times 0.5, times the 0.6 step
    Point3 still = game->Bullets()[1].GetPosition();
    EXPECT_FLOAT_EQ(still[0], 0.0f);
    EXPECT_FLOAT_EQ(still[2], 0.0f);
}

TEST_F(ReceivedByGame, JoinsMovesAndLeavesBySender) {
    for (int i = 0; i < 21; ++i)
        Deliver(MakeJoinMessage({static_cast<float>(i), 1, 0}), 9);
    Deliver(MakeMoveMessage({7, 1, 7}), 9);
    Deliver(MakeMoveMessage({-5, 1, -5}), 4);
    Frame();
    EXPECT_EQ(ActiveRemotes(), Game::kRemotePlayers);
    EXPECT_FLOAT_EQ(game->Remote(19).GetPosition()[0], 7.0f);
    EXPECT_EQ(game->Remote(0).GetId(), 9u);

    Deliver(MakeLeaveMessage(), 4);
    Frame();
    EXPECT_EQ(ActiveRemotes(), Game::kRemotePlayers);
    Deliver(MakeLeaveMessage(), 9);
    Frame();
    EXPECT_EQ(ActiveRemotes(), 0);
    Deliver(MakeJoinMessage({3, 1, 3}), 5);
    Frame();
    EXPECT_TRUE(game->Remote(0).IsActive());
    EXPECT_EQ(game->Remote(0).GetId(), 5u);
}

}  // namespace
