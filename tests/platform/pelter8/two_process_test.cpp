// One process hosts, another connects: the five game messages go through the session and
// back, read with the one payload reader, while strangers throw datagrams at the host.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "common/game_message.h"
#include "session_harness.h"

namespace pelter8::testing {
namespace {

// Copies the object's memory as it stands, padding included, so it suits only plain layouts
// without pointers. The same bytes are later compared with the echo.
template <typename Layout>
std::vector<BYTE> Record(const Layout& layout) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&layout);
    return {bytes, bytes + sizeof(layout)};
}

// Runs in the child: joins, sends each message type and expects each echoed unchanged.
int ExchangeAllFive(const std::string& host, DWORD port) {
    TestClient client;
    // The return value becomes the child's exit code: 2 means the join failed, 3 that a message
    // was never echoed, 0 that all came back. The parent's fork branch adds 1 for an unusable
    // address.
    if (client.Join(host, port, u"child", GAME_APP_GUID) != DPN_OK)
        return 2;
    const std::vector<std::vector<BYTE>> messages = {
        Record(MakeBulletMessage({1, 2, 3}, {0, 0, -1})), Record(MakeTextMessage("hello there")),
        Record(MakeMoveMessage({4, 5, 6})), Record(MakeJoinMessage({7, 8, 9})),
        Record(MakeLeaveMessage())};
    for (const auto& message : messages) {
        // Unguaranteed delivery: repeat until the echo is seen.
        bool echoed = false;
        // At most 20 tries of 250 ms, so a message that never comes back costs about 5 s before
        // the child gives up.
        for (int attempt = 0; attempt < 20 && !echoed; ++attempt) {
            client.Send(message);
            echoed = client.recorder.WaitFor(
                [&](const std::vector<Event>& events) {
                    // Every event handed over is looked at, so a late echo of an earlier attempt
                    // counts too. It must match byte for byte and also parse as a game message.
                    for (const Event& e : events)
                        if (e.id == DPN_MSGID_RECEIVE && e.data == message &&
                            ReadGameMessage(e.data).has_value())
                            return true;
                    return false;
                },
                250ms);
        }
        if (!echoed)
            return 3;
    }
    return 0;
}

// Relays every well-formed record back to its sender, as the relay does; drops the rest.
HRESULT EchoRecords(TestServer& server, DWORD id, PVOID message) {
    // DPN_OK for the other notifications lets the session carry on; for a connection request it
    // means the player is accepted.
    if (id != DPN_MSGID_RECEIVE)
        return DPN_OK;
    auto* receive = static_cast<DPNMSG_RECEIVE*>(message);
    auto record = ReadGameMessage(receive->pReceiveData, receive->dwReceiveDataSize);
    if (!record)
        return DPN_OK;
    auto bytes = BytesOf(*record);
    // The descriptor only points into `bytes`, which therefore has to stay alive across SendTo.
    // The cast is needed because the descriptor's pointer is not const.
    DPN_BUFFER_DESC buffer{static_cast<DWORD>(bytes.size()), const_cast<BYTE*>(bytes.data())};
    DPNHANDLE handle;
    // No guaranteed flag is set, so an echo may be lost; the client's repeated sends make up for
    // that.
    server.server->SendTo(receive->dpnidSender, &buffer, 1, 0, nullptr, &handle, 0);
    return DPN_OK;
}

void ThrowDatagrams(const std::string& host, DWORD port, const std::atomic<bool>& stop) {
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &to.sin_addr);
    // The fixed seed gives the same sequence of bytes and sizes in each run.
    std::mt19937 random(11);
    BYTE datagram[600];
    while (!stop) {
        for (BYTE& b : datagram)
            b = static_cast<BYTE>(random());
        // The length is 1 + (0 to 599), so between 1 and 600 bytes and never an empty datagram.
        sendto(sock, datagram, 1 + random() % sizeof(datagram), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof(to));
        std::this_thread::sleep_for(100us);
    }
    close(sock);
}

TEST(TwoProcessTest, AllFiveMessagesTravelBetweenProcesses) {
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    // The fork comes before the server and the stranger thread exist, because a child inherits
    // only the thread that forked and would hold a half-working copy of the rest.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With its own copy of the write end closed, the child's read returns 0 once the parent's
        // end is gone, instead of blocking for good.
        close(channel[1]);
        char where[64] = {};
        // Blocks until the parent has hosted and written "host:port". An empty read leaves no
        // colon to find and ends in exit code 1.
        ssize_t got = read(channel[0], where, sizeof(where) - 1);
        std::string host(where, got > 0 ? static_cast<std::size_t>(got) : 0);
        std::size_t colon = host.find(':');
        if (colon == std::string::npos)
            _exit(1);
        // _exit keeps the child from running the remaining tests or the parent's inherited exit
        // handlers and output buffers.
        _exit(ExchangeAllFive(host.substr(0, colon), std::stoul(host.substr(colon + 1))));
    }
    close(channel[0]);
    TestServer server(16, GAME_APP_GUID, EchoRecords);
    ASSERT_EQ(server.hosted, DPN_OK);
    std::string where = server.host + ":" + std::to_string(server.port);
    ASSERT_EQ(write(channel[1], where.c_str(), where.size()), static_cast<ssize_t>(where.size()));
    close(channel[1]);
    std::atomic<bool> stop{false};
    std::thread stranger(ThrowDatagrams, server.host, server.port, std::cref(stop));

    int status = 0;
    auto until = std::chrono::steady_clock::now() + 20s;
    pid_t done = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, so a hung child costs 20 s and
    // not the whole test run.
    while (done == 0 && std::chrono::steady_clock::now() < until) {
        done = waitpid(child, &status, WNOHANG);
        std::this_thread::sleep_for(10ms);
    }
    // The thread is joined before any check that can leave the test, since destroying a joinable
    // std::thread terminates the process.
    stop = true;
    stranger.join();
    if (done == 0) {
        kill(child, SIGKILL);
        // Waiting again after the kill reaps the child, so no zombie is left.
        waitpid(child, &status, 0);
        FAIL() << "the connecting process did not finish";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child's leaving must also reach the host, as the destruction of its player.
    EXPECT_TRUE(server.recorder.WaitForCount(DPN_MSGID_DESTROY_PLAYER, 1));
}

}  // namespace
}  // namespace pelter8::testing
