// Round trip client -> server -> client on loopback, through the session objects and through
// plain ENet with the same settings (one channel, unreliable sequenced, the server echoing from
// its receive). Plain ENet services with blocking 1 ms waits. The two take turns, one round
// trip each per iteration, so a busy machine weighs on both alike. Reported: the median and the
// 99th percentile of each in microseconds, and their ratios (session / plain).
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/game_message.h"
#include "pelter8/dplay8.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Away from the game's port, so a relay running on this machine does not get in the way.
const char* const kServerHost = "127.0.0.9";
constexpr enet_uint16 kSessionPort = 26000;
// A port of its own, because both servers are up on the same address at the same time.
constexpr enet_uint16 kPlainPort = 26001;
// A trip without an answer in this time yields no sample; the session's connect is held to the
// same limit.
constexpr auto kReplyLimit = 200ms;

double Micros(Clock::duration span) {
    return std::chrono::duration<double, std::micro>(span).count();
}

// Takes the samples by value, so sorting leaves the caller's order alone.
double Percentile(std::vector<double> samples, int percent) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // Integer arithmetic picks the index: 10000 samples at 99 percent give index 9900, and a
    // single sample gives index 0. The percentage must stay below 100, which would index one past
    // the end.
    return samples[samples.size() * percent / 100];
}

// Signalled by the client's handler; records when each reply arrived.
struct Arrival {
    // Guards count and at, which the client's handler writes and the benchmark's thread reads.
    std::mutex mutex;
    std::condition_variable arrived;
    long count = 0;
    Clock::time_point at;

    void Note() {
        // The time is taken before the lock, so waiting for the mutex does not count as travel
        // time.
        Clock::time_point now = Clock::now();
        {
            std::lock_guard lock(mutex);
            ++count;
            at = now;
        }
        // Notified after the lock is released, so the woken waiter does not run straight into a
        // held mutex.
        arrived.notify_one();
    }
    // Waits for a running total, not for a signal, so an arrival noted before the wait began is
    // still seen. The time returned is that of the latest arrival.
    std::optional<Clock::time_point> Await(long expected) {
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, kReplyLimit, [&] { return count >= expected; }))
            return std::nullopt;
        return at;
    }
};

// The caller owns the returned address and must release it. A null host or a port of 0 leaves that
// component out.
IDirectPlay8Address* Address(const char* host, DWORD port) {
    IDirectPlay8Address* address = nullptr;
    CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_INPROC_SERVER,
                     IID_IDirectPlay8Address, reinterpret_cast<void**>(&address));
    address->SetSP(&CLSID_DP8SP_TCPIP);
    if (host != nullptr) {
        std::string narrow(host);
        // Widens character by character, which is right for ASCII hosts such as the numeric
        // address used here.
        std::u16string wide(narrow.begin(), narrow.end());
        address->AddComponent(DPNA_KEY_HOSTNAME, wide.c_str(),
                              static_cast<DWORD>((wide.size() + 1) * 2), DPNA_DATATYPE_STRING);
    }
    if (port != 0)
        address->AddComponent(DPNA_KEY_PORT, &port, sizeof(port), DPNA_DATATYPE_DWORD);
    return address;
}

// A hosting server that echoes every payload to its sender, as the relay does, and one client.
class SessionPair {
  public:
    SessionPair() {
        CoInitialize(nullptr);
        CoCreateInstance(CLSID_DirectPlay8Server, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IDirectPlay8Server, reinterpret_cast<void**>(&server_));
        // The handler gets this object's address as its context, so the pair must stay where it
        // was built while the server is open.
        server_->Initialize(this, Echo, 0);
        DPN_APPLICATION_DESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DPNSESSION_CLIENT_SERVER;
        desc.guidApplication = GAME_APP_GUID;
        desc.dwMaxPlayers = 16;
        IDirectPlay8Address* device = Address(kServerHost, kSessionPort);
        bool hosted = server_->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0) == DPN_OK;
        device->Release();

        CoCreateInstance(CLSID_DirectPlay8Client, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IDirectPlay8Client, reinterpret_cast<void**>(&client_));
        client_->Initialize(&arrival_, Arrived, 0);
        DPN_APPLICATION_DESC join{};
        join.dwSize = sizeof(join);
        join.guidApplication = GAME_APP_GUID;
        IDirectPlay8Address* host = Address(kServerHost, kSessionPort);
        IDirectPlay8Address* local = Address(nullptr, 0);
        DPNHANDLE connect;
        client_->Connect(&join, host, local, nullptr, nullptr, nullptr, 0, nullptr, &connect, 0);
        host->Release();
        local->Release();
        // A successful connect is noted as arrival 1. A failed one is not noted, so the wait runs
        // out and the pair is not ready.
        ready_ = hosted && arrival_.Await(1).has_value();
        // The connect used up arrival 1, so the first echo is number 2, which the first RoundTrip
        // asks for by incrementing this.
        replies_ = 1;
    }
    // Both ends are closed before the members go away, since the handlers reach into this object
    // and its arrival_. COM is left last, after the interfaces are released.
    ~SessionPair() {
        client_->Close(0);
        client_->Release();
        server_->Close(0);
        server_->Release();
        CoUninitialize();
    }
    bool Ready() const { return ready_; }

    std::optional<double> RoundTrip(MoveMessage& move) {
        DPN_BUFFER_DESC buffer{sizeof(move), reinterpret_cast<BYTE*>(&move)};
        // Taken before Send, so the cost of sending is part of the trip.
        Clock::time_point sent = Clock::now();
        DPNHANDLE handle;
        client_->Send(&buffer, 1, 0, nullptr, &handle, 0);
        auto back = arrival_.Await(++replies_);
        if (!back) {
            std::lock_guard lock(arrival_.mutex);
            // Falls back to what really arrived. If echo 7 is lost, the count stays at 6 and the
            // next trip asks for 7 again; otherwise each later wait would ask for one more than
            // had come.
            replies_ = arrival_.count;
            return std::nullopt;
        }
        return Micros(*back - sent);
    }

  private:
    static HRESULT Echo(PVOID context, DWORD id, PVOID message) {
        // Other messages are answered with DPN_OK too, which is what lets a connecting client in.
        if (id != DPN_MSGID_RECEIVE)
            return DPN_OK;
        auto* receive = static_cast<DPNMSG_RECEIVE*>(message);
        DPN_BUFFER_DESC buffer{receive->dwReceiveDataSize, receive->pReceiveData};
        DPNHANDLE handle;
        static_cast<SessionPair*>(context)->server_->SendTo(receive->dpnidSender, &buffer, 1, 0,
                                                            nullptr, &handle, 0);
        return DPN_OK;
    }
    static HRESULT Arrived(PVOID context, DWORD id, PVOID message) {
        auto* arrival = static_cast<Arrival*>(context);
        // The context is the Arrival, not the pair; echoes and the successful connect share one
        // count.
        if (id == DPN_MSGID_RECEIVE ||
            (id == DPN_MSGID_CONNECT_COMPLETE &&
             SUCCEEDED(static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode)))
            arrival->Note();
        return DPN_OK;
    }

    IDirectPlay8Server* server_ = nullptr;
    IDirectPlay8Client* client_ = nullptr;
    Arrival arrival_;
    long replies_ = 0;
    bool ready_ = false;
};

// The same with ENet alone: an echoing server thread, the client serviced by the caller.
class PlainPair {
  public:
    PlainPair() {
        enet_initialize();
        ENetAddress where{0, kPlainPort};
        enet_address_set_host_ip(&where, kServerHost);
        server_ = enet_host_create(&where, 16, 1, 0, 0);
        // Without a server neither the thread nor the client is created, and the destructor takes
        // the null server_ as the sign that there is nothing to undo.
        if (server_ == nullptr)
            return;
        // Started before the connect because ENet's handshake needs both hosts serviced, and this
        // thread services the server.
        echo_ = std::thread([this] { Echo(); });
        client_ = enet_host_create(nullptr, 1, 1, 0, 0);
        peer_ = enet_host_connect(client_, &where, 1, 0);
        ENetEvent event;
        // Up to 1000 waits of 1 ms, so about a second for the connection to come up.
        for (int i = 0; i < 1000 && !ready_; ++i)
            ready_ =
                enet_host_service(client_, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT;
    }
    ~PlainPair() {
        if (server_ == nullptr)
            return;
        enet_peer_disconnect_now(peer_, 0);
        enet_host_destroy(client_);
        // The thread uses server_ until it sees this flag, so the host is destroyed after the
        // join.
        stop_ = true;
        echo_.join();
        enet_host_destroy(server_);
    }
    bool Ready() const { return ready_; }

    std::optional<double> RoundTrip(MoveMessage& move) {
        Clock::time_point sent = Clock::now();
        // Flags of 0 mean unreliable but sequenced delivery; ENet copies the move into the packet.
        enet_peer_send(peer_, 0, enet_packet_create(&move, sizeof(move), 0));
        // Sends at once instead of leaving the packet queued until the next service call.
        enet_host_flush(client_);
        ENetEvent event;
        while (Clock::now() - sent < kReplyLimit) {
            if (enet_host_service(client_, &event, 1) <= 0 || event.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            // Read before the packet is destroyed, to keep the cleanup out of the measured time.
            Clock::time_point back = Clock::now();
            enet_packet_destroy(event.packet);
            return Micros(back - sent);
        }
        return std::nullopt;
    }

  private:
    void Echo() {
        ENetEvent event;
        while (!stop_) {
            if (enet_host_service(server_, &event, 1) <= 0 || event.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            // The echo is a new packet with a copy of the data, since the received one is
            // destroyed below.
            enet_peer_send(event.peer, 0,
                           enet_packet_create(event.packet->data, event.packet->dataLength, 0));
            enet_host_flush(server_);
            enet_packet_destroy(event.packet);
        }
    }

    ENetHost* server_ = nullptr;
    ENetHost* client_ = nullptr;
    ENetPeer* peer_ = nullptr;
    std::thread echo_;
    // Atomic because the destructor sets it while the echo thread reads it; an idle thread looks
    // again after each 1 ms wait.
    std::atomic<bool> stop_{false};
    bool ready_ = false;
};

void BM_RoundTripSideBySide(benchmark::State& state) {
    SessionPair session;
    PlainPair plain;
    if (!session.Ready() || !plain.Ready()) {
        state.SkipWithError("cannot set up both sessions on loopback");
        return;
    }
    MoveMessage move = MakeMoveMessage({1, 2, 3});
    std::vector<double> sessionMicros;
    std::vector<double> plainMicros;
    for (auto _ : state) {
        // A trip that timed out adds no sample, so the two vectors can differ in length. Both
        // sides send the same move, so the payloads are equal.
        if (auto rtt = plain.RoundTrip(move))
            plainMicros.push_back(*rtt);
        if (auto rtt = session.RoundTrip(move))
            sessionMicros.push_back(*rtt);
    }
    double plain50 = Percentile(plainMicros, 50);
    double plain99 = Percentile(plainMicros, 99);
    double session50 = Percentile(sessionMicros, 50);
    double session99 = Percentile(sessionMicros, 99);
    state.counters["plain_p50_us"] = plain50;
    state.counters["plain_p99_us"] = plain99;
    state.counters["session_p50_us"] = session50;
    state.counters["session_p99_us"] = session99;
    // Percentile gives 0 when there are no samples, and the check keeps that out of the divisor.
    state.counters["ratio_p50"] = plain50 > 0 ? session50 / plain50 : 0;
    state.counters["ratio_p99"] = plain99 > 0 ? session99 / plain99 : 0;
}

// The fixed count replaces the library's own choice of iterations, giving up to 10000 samples a
// side; each repetition calls the function again and so sets up new sessions.
BENCHMARK(BM_RoundTripSideBySide)->Iterations(10000)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
