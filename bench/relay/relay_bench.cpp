// The relay against the floor of a relay on plain ENet, both as separate programs on loopback
// with the same clients: how long one move takes to reach every other player, how many moves
// a second get through when every player sends as fast as the relay passes them on, and
// whether the relay's memory stays flat over a million relayed moves.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "child_process.h"
#include "relay_client.h"
#include "report.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Pelterhub's session counts its own player among its 16, so 15 clients fill it.
constexpr int kClients = 15;
constexpr enet_uint16 kMinimalPort = 26010;
constexpr int kRounds = 3;
constexpr int kMovesPerLatencyRound = 2000;
constexpr auto kThroughputSpan = 3s;
// Moves of one sender that may be on their way to the others before it waits for them.
constexpr long kWindow = 16;

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

bool GamePortFree() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(GAME_PORT);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

struct Relay {
    const char* name;
    std::unique_ptr<bench::ChildProcess> process;
    enet_uint16 port;
    bool session;
    std::vector<std::unique_ptr<RelayClient>> clients;

    bool ConnectClients() {
        for (int i = 0; i < kClients; ++i) {
            clients.push_back(std::make_unique<RelayClient>());
            if (!clients.back()->Connect("127.0.0.1", port, session, i)) {
                std::fprintf(stderr, "%s: client %d cannot join\n", name, i);
                return false;
            }
        }
        return true;
    }
};

std::unique_ptr<Relay> StartPelterhub() {
    // Another relay on this machine (a test, a player) may hold the game's port for a while.
    for (int attempt = 0; attempt < 10; ++attempt) {
        for (int i = 0; i < 300 && !GamePortFree(); ++i)
            std::this_thread::sleep_for(100ms);
        auto relay = std::make_unique<Relay>();
        relay->name = "Pelterhub";
        relay->port = static_cast<enet_uint16>(GAME_PORT);
        relay->session = true;
        relay->process = std::make_unique<bench::ChildProcess>(std::vector<std::string>{PELTERHUB});
        if (relay->process->WaitForText("<- Login Server Listening ->\n", 10))
            return relay->ConnectClients() ? std::move(relay) : nullptr;
        std::this_thread::sleep_for(1s);
    }
    std::fprintf(stderr, "Pelterhub cannot host: the game's port stays taken\n");
    return nullptr;
}

std::unique_ptr<Relay> StartMinimalRelay() {
    auto relay = std::make_unique<Relay>();
    relay->name = "plain ENet relay";
    relay->port = kMinimalPort;
    relay->session = false;
    relay->process = std::make_unique<bench::ChildProcess>(
        std::vector<std::string>{MINIMAL_RELAY, "127.0.0.1", std::to_string(kMinimalPort)});
    if (!relay->process->WaitForLine("listening", 10))
        return nullptr;
    return relay->ConnectClients() ? std::move(relay) : nullptr;
}

// While the other relay is measured, this one's clients still answer its pings, or it would
// give them up as gone (Pelterhub does after five silent seconds).
class KeptAlive {
  public:
    explicit KeptAlive(Relay& relay)
        : thread_([this, &relay] {
              while (!stop_) {
                  for (auto& client : relay.clients)
                      client->Service(0, [](int, float) {});
                  std::this_thread::sleep_for(10ms);
              }
          }) {}
    ~KeptAlive() {
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Client 0 sends one move at a time; its time is until the last of the others has it.
std::vector<double> LatencyRound(Relay& relay) {
    std::vector<std::atomic<int>> arrived(kMovesPerLatencyRound);
    std::vector<std::atomic<std::int64_t>> lastArrival(kMovesPerLatencyRound);
    std::mutex mutex;
    std::condition_variable allArrived;
    std::atomic<bool> stop{false};
    std::vector<std::thread> receivers;
    for (int i = 1; i < kClients; ++i) {
        receivers.emplace_back([&, client = relay.clients[static_cast<std::size_t>(i)].get()] {
            while (!stop) {
                client->Service(5, [&](int sender, float number) {
                    auto n = static_cast<std::size_t>(number);
                    if (sender != 0 || n >= arrived.size())
                        return;
                    std::int64_t at = Now();
                    std::int64_t seen = lastArrival[n].load();
                    while (seen < at && !lastArrival[n].compare_exchange_weak(seen, at)) {
                    }
                    if (arrived[n].fetch_add(1) + 1 == kClients - 1) {
                        std::lock_guard lock(mutex);
                        allArrived.notify_one();
                    }
                });
            }
        });
    }
    RelayClient& sender = *relay.clients[0];
    std::vector<double> micros;
    for (int n = 0; n < kMovesPerLatencyRound; ++n) {
        sender.Service(0, [](int, float) {});
        std::int64_t sent = Now();
        sender.SendMove(static_cast<float>(n));
        std::unique_lock lock(mutex);
        if (allArrived.wait_for(lock, 200ms, [&] { return arrived[n] == kClients - 1; }))
            micros.push_back(static_cast<double>(lastArrival[n] - sent) / 1000.0);
        lock.unlock();
        std::this_thread::sleep_for(
            1ms);  // players send a few dozen times a second, not back to back
    }
    stop = true;
    for (std::thread& t : receivers)
        t.join();
    return micros;
}

// Every client sends as fast as the relay passes its moves on, keeping at most kWindow of them
// on the way; a move that never arrives is written off after a while, so a loss cannot stall.
class Flood {
  public:
    explicit Flood(Relay& relay) : sent_(kClients), delivered_(kClients) {
        for (int i = 0; i < kClients; ++i)
            threads_.emplace_back(
                [this, i, client = relay.clients[static_cast<std::size_t>(i)].get()] {
                    Run(i, *client);
                });
    }
    ~Flood() {
        sending_ = false;
        std::this_thread::sleep_for(300ms);  // the last moves arrive
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }
    long Sent() const { return Sum(sent_); }
    long Delivered() const { return Sum(delivered_); }
    void StopSending() { sending_ = false; }

  private:
    static long Sum(const std::vector<std::atomic<long>>& counters) {
        long total = 0;
        for (const auto& c : counters)
            total += c.load(std::memory_order_relaxed);
        return total;
    }

    void Run(int me, RelayClient& client) {
        auto count = [this](int sender, float) {
            if (sender >= 0 && sender < kClients)
                delivered_[static_cast<std::size_t>(sender)].fetch_add(1,
                                                                       std::memory_order_relaxed);
        };
        long writtenOff = 0;
        Clock::time_point blockedSince{};
        bool blocked = false;
        while (!stop_) {
            client.Service(0, count);
            long sent = sent_[static_cast<std::size_t>(me)].load(std::memory_order_relaxed);
            long outstanding =
                sent * kClients -
                delivered_[static_cast<std::size_t>(me)].load(std::memory_order_relaxed) -
                writtenOff;
            if (sending_ && outstanding < kWindow * kClients) {
                client.SendMove(static_cast<float>(sent));
                sent_[static_cast<std::size_t>(me)].fetch_add(1, std::memory_order_relaxed);
                blocked = false;
                continue;
            }
            if (sending_ && !blocked) {
                blocked = true;
                blockedSince = Clock::now();
            } else if (sending_ && Clock::now() - blockedSince > 20ms) {
                writtenOff += outstanding;
                blocked = false;
            }
            client.Service(1, count);
        }
    }

    std::vector<std::atomic<long>> sent_;
    std::vector<std::atomic<long>> delivered_;
    std::atomic<bool> sending_{true};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

struct Throughput {
    double deliveredPerSecond;
    double lostShare;
};

Throughput ThroughputRound(Relay& relay) {
    long sent = 0, delivered = 0;
    double perSecond = 0;
    {
        Flood flood(relay);
        std::this_thread::sleep_for(500ms);
        long before = flood.Delivered();
        Clock::time_point from = Clock::now();
        std::this_thread::sleep_for(kThroughputSpan);
        perSecond = static_cast<double>(flood.Delivered() - before) /
                    std::chrono::duration<double>(Clock::now() - from).count();
        flood.StopSending();
        std::this_thread::sleep_for(300ms);
        sent = flood.Sent();
        delivered = flood.Delivered();
    }
    double expected = static_cast<double>(sent) * kClients;
    return {perSecond, expected > 0 ? 1.0 - static_cast<double>(delivered) / expected : 0};
}

// Resident memory of the relay once it has passed on `early` moves, then `late`; a move sent to
// fifteen players counts fifteen times.
std::pair<double, double> RelayMemory(Relay& relay, long early, long late) {
    Flood flood(relay);
    while (flood.Delivered() < early)
        std::this_thread::sleep_for(1ms);
    double atEarly = bench::ResidentKiB(relay.process->Pid());
    while (flood.Delivered() < late)
        std::this_thread::sleep_for(10ms);
    return {atEarly, bench::ResidentKiB(relay.process->Pid())};
}

}  // namespace

int main() {
    if (enet_initialize() != 0)
        return 1;
    std::unique_ptr<Relay> hub = StartPelterhub();
    std::unique_ptr<Relay> floor = StartMinimalRelay();
    if (!hub || !floor)
        return 1;

    std::vector<double> hubP50, hubP99, floorP50, floorP99, hubRate, floorRate, hubLost, floorLost;
    for (int round = 0; round < kRounds; ++round) {
        for (Relay* relay : {hub.get(), floor.get()}) {
            KeptAlive other(relay == hub.get() ? *floor : *hub);
            std::vector<double> micros = LatencyRound(*relay);
            bool isHub = relay == hub.get();
            std::fprintf(stderr, "relay latency: %s, %zu of %d moves reached everyone\n",
                         relay->name, micros.size(), kMovesPerLatencyRound);
            (isHub ? hubP50 : floorP50).push_back(bench::Percentile(micros, 0.5));
            (isHub ? hubP99 : floorP99).push_back(bench::Percentile(micros, 0.99));
        }
    }
    for (int round = 0; round < kRounds; ++round) {
        for (Relay* relay : {hub.get(), floor.get()}) {
            KeptAlive other(relay == hub.get() ? *floor : *hub);
            Throughput t = ThroughputRound(*relay);
            bool isHub = relay == hub.get();
            std::fprintf(stderr, "relay throughput: %s, %.0f deliveries/s, %.3f %% lost\n",
                         relay->name, t.deliveredPerSecond, t.lostShare * 100);
            (isHub ? hubRate : floorRate).push_back(t.deliveredPerSecond);
            (isHub ? hubLost : floorLost).push_back(t.lostShare * 100);
        }
    }
    const std::string others = std::to_string(kClients - 1);
    bench::Print({"relay latency p50, 1 move to " + others + " others", bench::Median(hubP50),
                  bench::Median(floorP50), "us", "plain ENet relay", bench::Goal::kAtMost, 1.2});
    bench::Print({"relay latency p99, 1 move to " + others + " others", bench::Median(hubP99),
                  bench::Median(floorP99), "us", "plain ENet relay", bench::Goal::kAtMost, 1.5});
    bench::Print({"relay throughput, " + std::to_string(kClients) + " senders",
                  bench::Median(hubRate), bench::Median(floorRate), "deliveries/s",
                  "plain ENet relay", bench::Goal::kAtLeast, 0.8});
    std::printf("NOTE|relay moves lost: Pelterhub %.3f %%, plain ENet relay %.3f %%\n",
                bench::Median(hubLost), bench::Median(floorLost));

    KeptAlive idle(*floor);
    auto [early, late] = RelayMemory(*hub, 10'000, 1'000'000);
    bench::Print({"relay resident memory after 1,000,000 relayed", late, early, "KiB",
                  "after 10,000", bench::Goal::kAtMost, 1.05});
    return 0;
}
