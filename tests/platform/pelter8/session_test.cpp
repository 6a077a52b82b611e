/*
 * Checks the DirectPlay client and server objects over loopback: hosting, joining, sending,
 * refusing, closing, and the results of wrong or badly timed calls. The usual test builds a
 * TestServer, joins one or more TestClients and waits on a recorder before it looks up details.
 * Some tests read a recorder without waiting on purpose, to show that a message was recorded
 * before the call returned. The server's own player is its first creation, so clients start at
 * index 1. The last three tests drive the interfaces directly and balance CoInitialize and Release
 * themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "session_harness.h"
#include "testing/testing.h"

namespace pelter8::testing {
namespace {

// Takes ints so that loop variables and values such as 0xFF need no cast at the call; each keeps
// its low eight bits.
std::vector<BYTE> Bytes(std::initializer_list<int> values) {
    std::vector<BYTE> bytes;
    for (int v : values)
        bytes.push_back(static_cast<BYTE>(v));
    return bytes;
}

// Matches on the payload alone, whoever sent it and however often it came, so a test that must
// tell its sends apart gives each one different bytes.
bool Received(const Recorder& recorder, const std::vector<BYTE>& data) {
    return recorder.WaitFor([&](const std::vector<Event>& events) {
        return std::any_of(events.begin(), events.end(), [&](const Event& e) {
            return e.id == DPN_MSGID_RECEIVE && e.data == data;
        });
    });
}

std::u16string NameOf(IDirectPlay8Server* server, DPNID player) {
    DWORD size = 0;
    EXPECT_EQ(server->GetClientInfo(player, nullptr, &size, 0), DPNERR_BUFFERTOOSMALL);
    // Elements of max_align_t give the structure its alignment, which a byte vector does not
    // promise. The extra element covers the remainder: with 16-byte elements, a size of 100 gives
    // 100 / 16 + 1 = 7 elements, or 112 bytes.
    std::vector<std::max_align_t> storage(size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(storage.data());
    info->dwSize = 24;
    // One byte too few must be refused like no buffer at all. The short size has a variable of its
    // own, so that whatever the call writes back leaves size as first reported.
    DWORD shortSize = size - 1;
    EXPECT_EQ(server->GetClientInfo(player, info, &shortSize, 0), DPNERR_BUFFERTOOSMALL);
    EXPECT_EQ(server->GetClientInfo(player, info, &size, 0), DPN_OK);
    EXPECT_NE(info->dwInfoFlags & DPNINFO_NAME, 0u);
    // pwszName may point into storage, which ends with this function; the conversion to the
    // returned string copies the characters first.
    return info->pwszName;
}

TEST(SessionTest, HostReportsItsOwnPlayerBeforeReturning) {
    TestServer server;
    ASSERT_EQ(server.hosted, DPN_OK);
    // Read without a wait: the creation has to be there already when Host returns, and TestServer
    // depends on that to fill in self.
    auto created = server.recorder.Of(DPN_MSGID_CREATE_PLAYER);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_NE(server.self, DPNID_ALL_PLAYERS_GROUP);
    DWORD size = 0;
    // The server's own player is not a client, so asking for its client info fails even though the
    // identifier is in use.
    EXPECT_EQ(server.server->GetClientInfo(server.self, nullptr, &size, 0), DPNERR_INVALIDPLAYER);
}

TEST(SessionTest, JoiningAndLeavingClientsAreReportedWithTheirNames) {
    TestServer server;
    ASSERT_EQ(server.hosted, DPN_OK);
    TestClient ann;
    TestClient jorg;
    // Covers more than ASCII: the last character lies outside the basic plane and takes two
    // char16_t units, so these 8 characters are 9 units long. A name cut or counted by characters
    // would not compare equal.
    const std::u16string jorgName = u"J\u00f6rg \u2603 \U0001F3AF";
    ASSERT_EQ(ann.Join(server, u"Ann"), DPN_OK);
    ASSERT_EQ(jorg.Join(server, jorgName), DPN_OK);
    // Three creations are the server's own player and the two clients. The own player asks for no
    // connection, hence only two DPN_MSGID_INDICATE_CONNECT below.
    ASSERT_TRUE(server.recorder.WaitForCount(DPN_MSGID_CREATE_PLAYER, 3));
    EXPECT_EQ(server.recorder.Of(DPN_MSGID_INDICATE_CONNECT).size(), 2u);

    auto created = server.recorder.Of(DPN_MSGID_CREATE_PLAYER);
    // The indexes rest on the joins running one after the other: Ann's had completed before the
    // second began.
    DPNID annId = created[1].player;
    DPNID jorgId = created[2].player;
    EXPECT_NE(annId, jorgId);
    EXPECT_NE(annId, server.self);
    EXPECT_EQ(NameOf(server.server, annId), u"Ann");
    EXPECT_EQ(NameOf(server.server, jorgId), jorgName);

    DWORD size = 0;
    EXPECT_EQ(ann.client->GetServerInfo(nullptr, &size, 0), DPNERR_BUFFERTOOSMALL);
    std::vector<std::max_align_t> storage(size / sizeof(std::max_align_t) + 1);
    auto* serverInfo = reinterpret_cast<DPN_PLAYER_INFO*>(storage.data());
    // dwSize has to be filled in before the call, as the structure's own statement of its size.
    serverInfo->dwSize = sizeof(DPN_PLAYER_INFO);
    ASSERT_EQ(ann.client->GetServerInfo(serverInfo, &size, 0), DPN_OK);
    EXPECT_EQ(std::u16string(serverInfo->pwszName), u"Test Server");

    ann.Close();
    // The server learns of the departure over the network, so this one needs a wait although
    // ann.Close has returned.
    ASSERT_TRUE(server.recorder.WaitForCount(DPN_MSGID_DESTROY_PLAYER, 1));
    auto destroyed = server.recorder.Of(DPN_MSGID_DESTROY_PLAYER);
    EXPECT_EQ(destroyed[0].player, annId);
    EXPECT_EQ(destroyed[0].reason, DPNDESTROYPLAYERREASON_NORMAL);
    // Once its destruction has been reported, the identifier must no longer lead to a player.
    EXPECT_EQ(server.server->GetClientInfo(annId, nullptr, &size, 0), DPNERR_INVALIDPLAYER);
}

TEST(SessionTest, SendsReachExactlyTheirAddressees) {
    TestServer server;
    ASSERT_EQ(server.hosted, DPN_OK);
    TestClient a;
    TestClient b;
    ASSERT_EQ(a.Join(server), DPN_OK);
    ASSERT_EQ(b.Join(server), DPN_OK);
    // A client's Join can return before this thread has seen the server's side, so the wait comes
    // before the lookup by index.
    ASSERT_TRUE(server.recorder.WaitForCount(DPN_MSGID_CREATE_PLAYER, 3));
    DPNID aId = server.recorder.Of(DPN_MSGID_CREATE_PLAYER)[1].player;

    // Client to server, byte for byte, with the sender's identifier.
    std::vector<BYTE> fromA = Bytes({1, 0, 0, 0, 32, 0, 0, 0, 0xFF, 0x00, 0x7F});
    EXPECT_EQ(a.Send(fromA), E_PENDING);
    ASSERT_TRUE(Received(server.recorder, fromA));
    // back() is the message just waited for, since nothing else has been sent to the server so
    // far.
    EXPECT_EQ(server.recorder.Of(DPN_MSGID_RECEIVE).back().player, aId);

    // To one player only.
    std::vector<BYTE> toA = Bytes({9, 8, 7});
    EXPECT_EQ(server.SendTo(aId, toA), E_PENDING);
    ASSERT_TRUE(Received(a.recorder, toA));
    EXPECT_EQ(a.recorder.Of(DPN_MSGID_RECEIVE).back().player, server.self);

    // To everyone but the server's own player.
    std::vector<BYTE> toAll = Bytes({5, 5});
    EXPECT_EQ(server.SendTo(DPNID_ALL_PLAYERS_GROUP, toAll, DPNSEND_NOLOOPBACK), E_PENDING);
    ASSERT_TRUE(Received(a.recorder, toAll));
    ASSERT_TRUE(Received(b.recorder, toAll));

    // Without DPNSEND_NOLOOPBACK the server's own player gets it too.
    std::vector<BYTE> withSelf = Bytes({6, 6, 6});
    EXPECT_EQ(server.SendTo(DPNID_ALL_PLAYERS_GROUP, withSelf), E_PENDING);
    ASSERT_TRUE(Received(b.recorder, withSelf));
    ASSERT_TRUE(Received(server.recorder, withSelf));

    // Absence is checked only now, after the last payload has reached both b and the server, so
    // that a stray copy of an earlier one has had time to show up.
    auto atB = b.recorder.Of(DPN_MSGID_RECEIVE);
    EXPECT_TRUE(
        std::none_of(atB.begin(), atB.end(), [&](const Event& e) { return e.data == toA; }));
    auto atServer = server.recorder.Of(DPN_MSGID_RECEIVE);
    EXPECT_EQ(std::count_if(atServer.begin(), atServer.end(),
                            [&](const Event& e) { return e.data == toAll; }),
              0);
    // The result is used without a check for end(), which holds because Received has already found
    // this payload in the server's recorder.
    EXPECT_EQ(std::find_if(atServer.begin(), atServer.end(),
                           [&](const Event& e) { return e.data == withSelf; })
                  ->player,
              server.self);
    // One completion for each of the three SendTo calls above. The client's own Send completes at
    // the client's recorder and does not count here.
    EXPECT_TRUE(server.recorder.WaitForCount(DPN_MSGID_SEND_COMPLETE, 3));
}

TEST(SessionTest, SendCopiesTheCallersBuffer) {
    TestServer server;
    ASSERT_EQ(server.hosted, DPN_OK);
    TestClient client;
    ASSERT_EQ(client.Join(server), DPN_OK);
    std::vector<BYTE> buffer = Bytes({1, 2, 3, 4});
    // Two descriptors over the halves of one buffer must arrive joined as a single four-byte
    // message, not as two.
    DPN_BUFFER_DESC parts[2] = {{2, buffer.data()}, {2, buffer.data() + 2}};
    DPNHANDLE handle;
    EXPECT_EQ(client.client->Send(parts, 2, 0, nullptr, &handle, DPNSEND_NOCOMPLETE), E_PENDING);
    // Overwritten as soon as Send returns: a session that kept pointers to the caller's memory
    // could send zeros, and the wait below would then fail.
    std::fill(buffer.begin(), buffer.end(), 0);
    EXPECT_TRUE(Received(server.recorder, Bytes({1, 2, 3, 4})));
}

TEST(SessionTest, RefusalsComeWithTheirOwnResults) {
    // The limit counts the server's own player too, so with 2 the first client already fills the
    // session.
    TestServer server(2);
    ASSERT_EQ(server.hosted, DPN_OK);
    TestClient first;
    ASSERT_EQ(first.Join(server), DPN_OK);

    // The session is full by now, yet the stranger must be told of the wrong application: that
    // check comes before the one for room.
    TestClient stranger;
    EXPECT_EQ(stranger.Join(server, u"x", GUID{1, 2, 3, {4}}), DPNERR_INVALIDAPPLICATION);
    TestClient late;
    EXPECT_EQ(late.Join(server), DPNERR_SESSIONFULL);
    // No server was started on this fresh address, so the client must give up by itself. The short
    // spans of kQuickCaps keep that within the time Join waits.
    TestClient nowhere;
    EXPECT_EQ(nowhere.Join(FreshLoopback(), 6000, u"x", TestServer::kApplication),
              DPNERR_NOCONNECTION);
    // The .invalid domain is reserved and never resolves, so this fails at the name and not at the
    // connection.
    TestClient unnamed;
    EXPECT_EQ(unnamed.Join("no-such-host.invalid", 6000, u"x", TestServer::kApplication),
              DPNERR_INVALIDHOSTADDRESS);
    // Still only the server's own player and the first client: a refused client must never show up
    // as a player.
    EXPECT_EQ(server.recorder.Of(DPN_MSGID_CREATE_PLAYER).size(), 2u);
}

TEST(SessionTest, HandlerCanRefuseAConnectingClient) {
    TestServer server([](TestServer&, DWORD id, PVOID) {
        // Other messages get DPN_OK, so hosting still succeeds. The client sees its own code for a
        // refusal, not the DPNERR_GENERIC returned here.
        return id == DPN_MSGID_INDICATE_CONNECT ? DPNERR_GENERIC : DPN_OK;
    });
    ASSERT_EQ(server.hosted, DPN_OK);
    TestClient client;
    EXPECT_EQ(client.Join(server), DPNERR_HOSTREJECTEDCONNECTION);
}

TEST(SessionTest, HandlerMaySendFromInsideItself) {
    TestServer server(EchoToSender);
    ASSERT_EQ(server.hosted, DPN_OK);
    TestClient client;
    ASSERT_EQ(client.Join(server), DPN_OK);
    for (int i = 0; i < 20; ++i)
        client.Send(Bytes({i, i}));
    // Waits for the last echo only. Each payload differs, so {19, 19} cannot be mistaken for an
    // earlier one.
    EXPECT_TRUE(Received(client.recorder, Bytes({19, 19})));
}

// Sends made by the handler and by another thread each complete exactly once, with the handle
// SendTo gave and the context it was given, however the service thread learns of them.
TEST(SessionTest, EverySendCompletesOnceWithItsHandleAndContext) {
    // Declared before the server so that they outlive it: its destructor closes the session, and
    // the handler may still use them then.
    std::mutex mutex;
    std::map<DPNHANDLE, PVOID> pending;
    std::map<DPNHANDLE, int> completed;
    int fromHandler = 0, fromTest = 0;
    auto send = [&](IDirectPlay8Server* server, DPNID to, PVOID context) {
        BYTE byte = 1;
        DPN_BUFFER_DESC buffer{1, &byte};
        DPNHANDLE handle = 0;
        // Held across SendTo and the entry in pending. A completion can arrive on another thread
        // before SendTo has returned, and the handler then waits on this mutex until the handle is
        // known. It also means that a completion delivered from inside SendTo would deadlock.
        std::lock_guard lock(mutex);
        EXPECT_EQ(server->SendTo(to, &buffer, 1, 0, context, &handle, 0), E_PENDING);
        pending[handle] = context;
    };
    TestServer server([&](TestServer& self, DWORD id, PVOID message) {
        if (id == DPN_MSGID_RECEIVE)
            send(self.server, static_cast<DPNMSG_RECEIVE*>(message)->dpnidSender, &fromHandler);
        if (id == DPN_MSGID_SEND_COMPLETE) {
            auto* complete = static_cast<DPNMSG_SEND_COMPLETE*>(message);
            std::lock_guard lock(mutex);
            EXPECT_EQ(complete->hResultCode, DPN_OK);
            // The context is the address of fromHandler or fromTest, so it tells which side sent.
            // A handle never entered in pending would be added here with a null context and fail
            // the comparison.
            EXPECT_EQ(complete->pvUserContext, pending[complete->hAsyncOp]);
            ++completed[complete->hAsyncOp];
        }
        return DPN_OK;
    });
    ASSERT_EQ(server.hosted, DPN_OK);
    TestClient client;
    ASSERT_EQ(client.Join(server), DPN_OK);
    DPNID player = server.recorder.Of(DPN_MSGID_CREATE_PLAYER).back().player;
    constexpr int kEach = 20;
    for (int i = 0; i < kEach; ++i) {
        ASSERT_EQ(client.Send(Bytes({i}), DPNSEND_NOCOMPLETE), E_PENDING);
        send(server.server, player, &fromTest);
    }
    // Each round makes two server sends, one from this thread and one from the handler's answer to
    // the client, so 20 rounds give 40 completions and 40 messages at the client.
    ASSERT_TRUE(server.recorder.WaitForCount(DPN_MSGID_SEND_COMPLETE, 2 * kEach));
    ASSERT_TRUE(client.recorder.WaitForCount(DPN_MSGID_RECEIVE, 2 * kEach));
    std::lock_guard lock(mutex);
    // A handle given out twice would overwrite its entry and leave fewer than 40, so the size also
    // shows that handles are distinct.
    EXPECT_EQ(pending.size(), 2u * kEach);
    for (const auto& [handle, context] : pending)
        EXPECT_EQ(completed[handle], 1) << "handle " << handle;
}

// The bound on what waits for a peer counts what is waiting, not what was ever sent: sends
// handed to the network one by one never fill it.
TEST(SessionTest, SendsThatLeaveAtOnceNeverFillAPeersQueue) {
    TestServer server;
    ASSERT_EQ(server.hosted, DPN_OK);
    TestClient client;
    ASSERT_EQ(client.Join(server), DPN_OK);
    DPNID player = server.recorder.Of(DPN_MSGID_CREATE_PLAYER).back().player;
    constexpr int kSends = 3000;  // well past the bound of 1024
    for (int i = 0; i < kSends; ++i) {
        // Nothing waits for arrival between the sends. The first refusal ends the test and prints
        // the round, which tells how many sends got through.
        ASSERT_EQ(server.SendTo(player, Bytes({i % 256}), DPNSEND_NOCOMPLETE), E_PENDING) << i;
        ASSERT_EQ(client.Send(Bytes({i % 256}), DPNSEND_NOCOMPLETE), E_PENDING) << i;
    }
}

TEST(SessionTest, ServerCloseEndsEveryClientsSession) {
    TestServer server;
    ASSERT_EQ(server.hosted, DPN_OK);
    TestClient a;
    TestClient b;
    ASSERT_EQ(a.Join(server), DPN_OK);
    ASSERT_EQ(b.Join(server), DPN_OK);
    // Both clients must exist as players before the close, or the count of destructions below
    // could fall short.
    ASSERT_TRUE(server.recorder.WaitForCount(DPN_MSGID_CREATE_PLAYER, 3));
    server.Close();
    // Both clients and the server's own player are reported gone before Close returns.
    EXPECT_EQ(server.recorder.Of(DPN_MSGID_DESTROY_PLAYER).size(), 3u);
    for (TestClient* client : {&a, &b}) {
        // Unlike the server's own reports, this one has to cross the network, so each client is
        // waited for.
        ASSERT_TRUE(client->recorder.WaitForCount(DPN_MSGID_TERMINATE_SESSION, 1));
        EXPECT_EQ(client->recorder.Of(DPN_MSGID_TERMINATE_SESSION)[0].result,
                  DPNERR_HOSTTERMINATEDSESSION);
        EXPECT_EQ(client->Send(Bytes({1})), DPNERR_NOCONNECTION);
    }
}

TEST(SessionTest, ClosingDuringAConnectCancelsIt) {
    TestClient client;
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof(desc);
    desc.guidApplication = TestServer::kApplication;
    // Nobody hosts at this fresh address, so the connect is still pending when Close is called.
    // Connect is called directly because Join would wait for the completion.
    IDirectPlay8Address* host = MakeAddress(FreshLoopback(), 6000);
    DPNHANDLE handle = 0;
    ASSERT_EQ(client.client->Connect(&desc, host, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                     &handle, 0),
              E_PENDING);
    host->Release();
    client.Close();
    // Read without a wait: Close has to deliver the cancelled completion, exactly one, before it
    // returns.
    auto completions = client.recorder.Of(DPN_MSGID_CONNECT_COMPLETE);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].result, DPNERR_USERCANCEL);
}

TEST(SessionTest, HostChecksWhatItIsGiven) {
    CoInitialize(nullptr);
    IDirectPlay8Server* server = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectPlay8Server, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IDirectPlay8Server, reinterpret_cast<void**>(&server)),
              S_OK);
    Recorder recorder;
    ASSERT_EQ(server->Initialize(&recorder, Recorder::Handler, 0), DPN_OK);
    DPN_APPLICATION_DESC good{};
    good.dwSize = 72;  // as the 32-bit original has it
    good.dwFlags = DPNSESSION_CLIENT_SERVER;
    good.guidApplication = TestServer::kApplication;
    IDirectPlay8Address* device = MakeAddress(FreshLoopback(), 6000);
    IDirectPlay8Address* otherProvider = MakeAddress(FreshLoopback(), 6000);
    GUID elsewhere = {1, 2, 3, {4}};
    otherProvider->SetSP(&elsewhere);
    IDirectPlay8Address* two[] = {device, device};
    WCHAR password[] = u"secret";
    struct Case {
        const char* what;
        DPN_APPLICATION_DESC desc;
        IDirectPlay8Address** devices;
        DWORD count;
        HRESULT expected;
    };
    // Each case starts from a fresh copy of the valid description and changes one thing, so a
    // refusal can only come from that change.
    auto with = [&](auto change) {
        DPN_APPLICATION_DESC desc = good;
        change(desc);
        return desc;
    };
    const Case cases[] = {
        {"wrong size", with([](auto& d) { d.dwSize = 50; }), &device, 1, DPNERR_INVALIDPARAM},
        {"not client/server", with([](auto& d) { d.dwFlags = 0; }), &device, 1,
         DPNERR_INVALIDPARAM},
        {"unknown flag", with([](auto& d) { d.dwFlags |= 0x100; }), &device, 1,
         DPNERR_INVALIDFLAGS},
        {"no application", with([](auto& d) { d.guidApplication = GUID_NULL; }), &device, 1,
         DPNERR_INVALIDAPPLICATION},
        {"a password it cannot enforce", with([&](auto& d) { d.pwszPassword = password; }), &device,
         1, DPNERR_UNSUPPORTED},
        {"no device", good, &device, 0, DPNERR_INVALIDPARAM},
        {"two devices", good, two, 2, DPNERR_UNSUPPORTED},
        {"another provider", good, &otherProvider, 1, DPNERR_INVALIDDEVICEADDRESS},
    };
    // All cases run against the same server object, and the successful hosting after them shows
    // that a refused Host leaves it usable.
    for (const Case& c : cases)
        EXPECT_EQ(server->Host(&c.desc, c.devices, c.count, nullptr, nullptr, nullptr, 0),
                  c.expected)
            << c.what;
    std::string host;
    DWORD port = 0;
    EXPECT_EQ(HostSomewhere(server, good, &host, &port), DPN_OK);
    // device names an address not yet hosted on, so the refusal is about the session already
    // running and not about a port in use.
    EXPECT_EQ(server->Host(&good, &device, 1, nullptr, nullptr, nullptr, 0), DPNERR_HOSTING);
    EXPECT_EQ(server->Close(0), DPN_OK);
    device->Release();
    otherProvider->Release();
    server->Release();
    CoUninitialize();
}

TEST(SessionTest, EachCallTheProgramsCheckCanBeMadeToFail) {
    CoInitialize(nullptr);
    IDirectPlay8Client* client = nullptr;
    IDirectPlay8Server* server = nullptr;
    CoCreateInstance(CLSID_DirectPlay8Client, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Client,
                     reinterpret_cast<void**>(&client));
    CoCreateInstance(CLSID_DirectPlay8Server, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Server,
                     reinterpret_cast<void**>(&server));
    IDirectPlay8Address* address = MakeDeviceAddress(0);
    DWORD port = 6000;
    DPN_PLAYER_INFO info{sizeof(info), 0, nullptr, nullptr, 0, 0};
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DPNSESSION_CLIENT_SERVER;
    desc.guidApplication = TestServer::kApplication;
    DPNHANDLE handle;
    struct Case {
        const char* call;
        std::function<HRESULT()> make;
    };
    // Each name must match the call its lambda makes, since FaultScope is given only the string to
    // choose which call fails.
    const Case cases[] = {
        {"IDirectPlay8Client::Initialize",
         [&] { return client->Initialize(nullptr, Recorder::Handler, 0); }},
        {"IDirectPlay8Client::SetClientInfo",
         [&] { return client->SetClientInfo(&info, nullptr, nullptr, DPNOP_SYNC); }},
        {"IDirectPlay8Client::Connect",
         [&] {
             return client->Connect(&desc, address, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                    &handle, 0);
         }},
        {"IDirectPlay8Server::Initialize",
         [&] { return server->Initialize(nullptr, Recorder::Handler, 0); }},
        {"IDirectPlay8Server::SetServerInfo",
         [&] { return server->SetServerInfo(&info, nullptr, nullptr, DPNOP_SYNC); }},
        {"IDirectPlay8Server::Host",
         [&] { return server->Host(&desc, &address, 1, nullptr, nullptr, nullptr, 0); }},
        {"IDirectPlay8Address::SetSP", [&] { return address->SetSP(&CLSID_DP8SP_TCPIP); }},
        {"IDirectPlay8Address::AddComponent",
         [&] {
             return address->AddComponent(DPNA_KEY_PORT, &port, sizeof(port), DPNA_DATATYPE_DWORD);
         }},
    };
    // Connect and Host run here on objects whose Initialize was itself made to fail, and still
    // DPNERR_GENERIC is expected: the injected fault must win over the usual check of the object's
    // state.
    for (const Case& c : cases) {
        ::platform::testing::FaultScope fault(c.call);
        EXPECT_EQ(c.make(), DPNERR_GENERIC) << c.call;
    }
    address->Release();
    server->Release();
    client->Release();
    CoUninitialize();
}

TEST(SessionTest, CallsOutOfOrderAreRefused) {
    CoInitialize(nullptr);
    IDirectPlay8Client* client = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectPlay8Client, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IDirectPlay8Client, reinterpret_cast<void**>(&client)),
              S_OK);
    BYTE byte = 1;
    DPN_BUFFER_DESC buffer{1, &byte};
    DPNHANDLE handle;
    EXPECT_EQ(client->Send(&buffer, 1, 0, nullptr, &handle, 0), DPNERR_UNINITIALIZED);
    EXPECT_EQ(client->Close(0), DPNERR_UNINITIALIZED);
    // Recorder::Handler uses its context unchecked, so a null one is possible only because this
    // client never connects and no message is delivered.
    ASSERT_EQ(client->Initialize(nullptr, Recorder::Handler, 0), DPN_OK);
    EXPECT_EQ(client->Initialize(nullptr, Recorder::Handler, 0), DPNERR_ALREADYINITIALIZED);
    EXPECT_EQ(client->Send(&buffer, 1, 0, nullptr, &handle, 0), DPNERR_NOCONNECTION);
    EXPECT_EQ(client->Close(0), DPN_OK);
    // Close takes the client back to its uninitialised state, so Initialize is accepted again
    // where a second one in a row was refused.
    EXPECT_EQ(client->Initialize(nullptr, Recorder::Handler, 0), DPN_OK);
    client->Release();
    CoUninitialize();
}

}  // namespace
}  // namespace pelter8::testing
