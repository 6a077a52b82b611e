// Closing while other threads send and the service thread delivers: no handler call after
// Close returns, no deadlock, no crash. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "session_harness.h"

namespace pelter8::testing {
namespace {

// Sends from `threads` threads until stopped, whatever the results.
class Senders {
  public:
    template <typename SendOnce>
    Senders(int threads, SendOnce send) {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this, send, i] {
                std::vector<BYTE> bytes(40, static_cast<BYTE>(i));
                while (!stop_)
                    send(bytes);
            });
    }
    ~Senders() {
        stop_ = true;
        for (std::thread& thread : threads_)
            thread.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

bool StaysQuiet(const Recorder& recorder) {
    int after = recorder.Calls();
    std::this_thread::sleep_for(100ms);
    return recorder.Calls() == after;
}

TEST(CloseTest, ClientCloseWhileTrafficFlows) {
    TestServer server(EchoToSender);
    ASSERT_EQ(server.hosted, DPN_OK);
    TestClient client;
    ASSERT_EQ(client.Join(server), DPN_OK);
    Senders senders(3, [&](const std::vector<BYTE>& bytes) { client.Send(bytes); });
    ASSERT_TRUE(client.recorder.WaitForCount(DPN_MSGID_RECEIVE, 200));
    client.Close();
    EXPECT_TRUE(StaysQuiet(client.recorder));
    EXPECT_TRUE(server.recorder.WaitForCount(DPN_MSGID_DESTROY_PLAYER, 1));
}

TEST(CloseTest, ServerCloseWhileTrafficFlows) {
    auto relayToAll = [](TestServer& self, DWORD id, PVOID message) {
        if (id != DPN_MSGID_RECEIVE)
            return DPN_OK;
        auto* receive = static_cast<DPNMSG_RECEIVE*>(message);
        DPN_BUFFER_DESC relay{receive->dwReceiveDataSize, receive->pReceiveData};
        DPNHANDLE handle;
        self.server->SendTo(DPNID_ALL_PLAYERS_GROUP, &relay, 1, 0, nullptr, &handle,
                            DPNSEND_NOLOOPBACK);
        return DPN_OK;
    };
    TestServer server(16, TestServer::kApplication, relayToAll, kPatientCaps);
    ASSERT_EQ(server.hosted, DPN_OK);
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<TestClient>(kPatientCaps));
        ASSERT_EQ(clients.back()->Join(server), DPN_OK);
    }
    Senders fromClients(3, [&](const std::vector<BYTE>& bytes) {
        for (auto& client : clients)
            client->Send(bytes);
    });
    Senders fromServer(1, [&](const std::vector<BYTE>& bytes) {
        server.SendTo(DPNID_ALL_PLAYERS_GROUP, bytes, DPNSEND_NOLOOPBACK);
    });
    ASSERT_TRUE(server.recorder.WaitForCount(DPN_MSGID_RECEIVE, 300));
    server.Close();
    EXPECT_TRUE(StaysQuiet(server.recorder));
    for (auto& client : clients)
        EXPECT_TRUE(client->recorder.WaitForCount(DPN_MSGID_TERMINATE_SESSION, 1));
}

// The game's last words are its leave message, sent just before Close: the server must get it,
// and before it reports the player gone. Once, about one goodbye in eight lost it.
TEST(CloseTest, TheLastSendBeforeCloseArrivesBeforeThePlayerIsGone) {
    TestServer server;
    const std::vector<BYTE> last(20, 5);
    int lost = 0, late = 0;
    for (int run = 0; run < 40; ++run) {
        TestClient client;
        ASSERT_EQ(client.Join(server), DPN_OK);
        size_t before = server.recorder.Events().size();
        client.Send(std::vector<BYTE>(20, 3));
        client.Send(last);
        client.Close();
        ASSERT_TRUE(server.recorder.WaitForCount(DPN_MSGID_DESTROY_PLAYER, run + 1));
        auto events = server.recorder.Events();
        size_t gone = 0, arrived = 0;
        for (size_t e = before; e < events.size(); ++e) {
            if (events[e].id == DPN_MSGID_DESTROY_PLAYER && gone == 0)
                gone = e;
            if (events[e].id == DPN_MSGID_RECEIVE && events[e].data == last)
                arrived = e;
        }
        lost += arrived == 0;
        late += arrived > gone;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(late, 0);
}

// A send from another thread while the client says goodbye fails at once instead of waiting
// the goodbye out. The server acknowledges nothing until that send has returned, so a goodbye
// that held the session lock throughout would give up and the server would lose the player.
TEST(CloseTest, ASendDuringTheGoodbyeDoesNotWaitForIt) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    TestServer server([&](TestServer&, DWORD id, PVOID) {
        if (id == DPN_MSGID_RECEIVE && first.exchange(false))
            released.wait();
        return DPN_OK;
    });
    ASSERT_EQ(server.hosted, DPN_OK);
    TestClient client;
    ASSERT_EQ(client.Join(server), DPN_OK);
    client.Send({1, 2}, DPNSEND_GUARANTEED);
    ASSERT_TRUE(server.recorder.WaitForCount(DPN_MSGID_RECEIVE, 1));
    std::thread sender([&] {
        // Sends go through until the goodbye has begun.
        for (int tries = 0; tries < 5000 && client.Send({3}) != DPNERR_NOCONNECTION; ++tries)
            std::this_thread::sleep_for(1ms);
        release.set_value();
    });
    client.Close();
    sender.join();
    ASSERT_TRUE(server.recorder.WaitForCount(DPN_MSGID_DESTROY_PLAYER, 1));
    EXPECT_EQ(server.recorder.Of(DPN_MSGID_DESTROY_PLAYER)[0].reason,
              DPNDESTROYPLAYERREASON_NORMAL);
}

TEST(CloseTest, CloseFromInsideTheHandlerIsRefused) {
    std::atomic<HRESULT> fromHandler{DPN_OK};
    TestServer server([&](TestServer& self, DWORD id, PVOID) {
        if (id == DPN_MSGID_RECEIVE)
            fromHandler = self.server->Close(0);
        return DPN_OK;
    });
    ASSERT_EQ(server.hosted, DPN_OK);
    TestClient client;
    ASSERT_EQ(client.Join(server), DPN_OK);
    client.Send({1, 2});
    ASSERT_TRUE(server.recorder.WaitForCount(DPN_MSGID_RECEIVE, 1));
    server.Close();
    EXPECT_EQ(fromHandler.load(), DPNERR_NOTALLOWED);
}

}  // namespace
}  // namespace pelter8::testing
