// Round trip client -> server -> client on loopback: through the session objects, and through
// plain ENet with the same settings (one channel, unreliable sequenced, blocking 1 ms service
// waits). Each reports the median and the 99th percentile of the round trip in microseconds.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/game_message.h"
#include "pelter8/dplay8.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Away from the game's port, so a relay running on this machine does not get in the way.
constexpr enet_uint16 kPort = 26000;
const char* const kServerHost = "127.0.0.9";

void Report(benchmark::State& state, std::vector<double> micros) {
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

// Signalled by a handler on another thread; records when the reply arrived.
struct Arrival {
    std::mutex mutex;
    std::condition_variable arrived;
    long count = 0;
    Clock::time_point at;

    void Note() {
        Clock::time_point now = Clock::now();
        {
            std::lock_guard lock(mutex);
            ++count;
            at = now;
        }
        arrived.notify_one();
    }
    // The arrival time of reply number `expected`, if it comes in time.
    bool Await(long expected, Clock::time_point* when) {
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, 200ms, [&] { return count >= expected; }))
            return false;
        *when = at;
        return true;
    }
};

IDirectPlay8Address* Address(const char* host, DWORD port) {
    IDirectPlay8Address* address = nullptr;
    CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_INPROC_SERVER,
                     IID_IDirectPlay8Address, reinterpret_cast<void**>(&address));
    address->SetSP(&CLSID_DP8SP_TCPIP);
    if (host != nullptr) {
        std::string narrow(host);
        std::u16string wide(narrow.begin(), narrow.end());
        address->AddComponent(DPNA_KEY_HOSTNAME, wide.c_str(),
                              static_cast<DWORD>((wide.size() + 1) * 2), DPNA_DATATYPE_STRING);
    }
    address->AddComponent(DPNA_KEY_PORT, &port, sizeof(port), DPNA_DATATYPE_DWORD);
    return address;
}

IDirectPlay8Server* theServer = nullptr;

HRESULT EchoHandler(PVOID, DWORD id, PVOID message) {
    if (id != DPN_MSGID_RECEIVE)
        return DPN_OK;
    auto* receive = static_cast<DPNMSG_RECEIVE*>(message);
    DPN_BUFFER_DESC buffer{receive->dwReceiveDataSize, receive->pReceiveData};
    DPNHANDLE handle;
    theServer->SendTo(receive->dpnidSender, &buffer, 1, 0, nullptr, &handle, 0);
    return DPN_OK;
}

HRESULT ClientHandler(PVOID context, DWORD id, PVOID message) {
    auto* arrival = static_cast<Arrival*>(context);
    if (id == DPN_MSGID_RECEIVE)
        arrival->Note();
    if (id == DPN_MSGID_CONNECT_COMPLETE &&
        SUCCEEDED(static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode))
        arrival->Note();
    return DPN_OK;
}

void BM_RoundTripSession(benchmark::State& state) {
    CoInitialize(nullptr);
    CoCreateInstance(CLSID_DirectPlay8Server, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Server,
                     reinterpret_cast<void**>(&theServer));
    theServer->Initialize(nullptr, EchoHandler, 0);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DPNSESSION_CLIENT_SERVER;
    desc.guidApplication = GAME_APP_GUID;
    desc.dwMaxPlayers = 16;
    IDirectPlay8Address* device = Address(kServerHost, kPort);
    if (theServer->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0) != DPN_OK) {
        state.SkipWithError("cannot host");
        return;
    }

    Arrival arrival;
    IDirectPlay8Client* client = nullptr;
    CoCreateInstance(CLSID_DirectPlay8Client, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Client,
                     reinterpret_cast<void**>(&client));
    client->Initialize(&arrival, ClientHandler, 0);
    DPN_APPLICATION_DESC join{};
    join.dwSize = sizeof(join);
    join.guidApplication = GAME_APP_GUID;
    IDirectPlay8Address* host = Address(kServerHost, kPort);
    IDirectPlay8Address* local = Address(nullptr, 0);
    DPNHANDLE connect;
    client->Connect(&join, host, local, nullptr, nullptr, nullptr, 0, nullptr, &connect, 0);
    Clock::time_point ignored;
    if (!arrival.Await(1, &ignored))
        state.SkipWithError("cannot connect");

    MoveMessage move = MakeMoveMessage({1, 2, 3});
    DPN_BUFFER_DESC buffer{sizeof(move), reinterpret_cast<BYTE*>(&move)};
    std::vector<double> micros;
    long expected = 1;
    for (auto _ : state) {
        Clock::time_point sent = Clock::now();
        DPNHANDLE handle;
        client->Send(&buffer, 1, 0, nullptr, &handle, 0);
        Clock::time_point back;
        if (arrival.Await(++expected, &back)) {
            micros.push_back(std::chrono::duration<double, std::micro>(back - sent).count());
        } else {
            expected = arrival.count;
        }
    }
    Report(state, micros);
    client->Close(0);
    client->Release();
    theServer->Close(0);
    theServer->Release();
    for (IDirectPlay8Address* a : {device, host, local})
        a->Release();
    CoUninitialize();
}

void BM_RoundTripPlainEnet(benchmark::State& state) {
    enet_initialize();
    ENetAddress where{0, kPort};
    enet_address_set_host_ip(&where, kServerHost);
    ENetHost* server = enet_host_create(&where, 16, 1, 0, 0);
    if (server == nullptr) {
        state.SkipWithError("cannot bind");
        return;
    }
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        ENetEvent event;
        while (!stop) {
            if (enet_host_service(server, &event, 1) <= 0 || event.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            enet_peer_send(event.peer, 0,
                           enet_packet_create(event.packet->data, event.packet->dataLength, 0));
            enet_host_flush(server);
            enet_packet_destroy(event.packet);
        }
    });
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetPeer* peer = enet_host_connect(client, &where, 1, 0);
    ENetEvent event;
    bool connected = false;
    for (int i = 0; i < 1000 && !connected; ++i)
        connected =
            enet_host_service(client, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT;
    if (!connected)
        state.SkipWithError("cannot connect");

    MoveMessage move = MakeMoveMessage({1, 2, 3});
    std::vector<double> micros;
    for (auto _ : state) {
        Clock::time_point sent = Clock::now();
        enet_peer_send(peer, 0, enet_packet_create(&move, sizeof(move), 0));
        enet_host_flush(client);
        Clock::time_point until = sent + 200ms;
        while (Clock::now() < until) {
            if (enet_host_service(client, &event, 1) <= 0)
                continue;
            if (event.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            enet_packet_destroy(event.packet);
            micros.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
            break;
        }
    }
    Report(state, micros);
    enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(client);
    stop = true;
    echo.join();
    enet_host_destroy(server);
}

BENCHMARK(BM_RoundTripPlainEnet)->Iterations(10000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RoundTripSession)->Iterations(10000)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
