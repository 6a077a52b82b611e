// The relay against the floor of a relay on plain ENet (throttle off, as the relay has it), both
// as separate programs on loopback with the same clients, in rounds that take turns:
// - latency at the game's rate, every player sending 15 moves a second: each delivery's time
//   from send to arrival; a delivery that never comes counts as infinitely late, so losses
//   show in the percentiles and in the row;
// - capacity, open-loop: every player sends at a fixed rate raised step by step; the relay's
//   capacity is the deliveries a second of the last step before loss first exceeds 0.1 %,
//   with its CPU per delivery at the highest step both relays passed;
// - the relay's memory over all the moves it relayed.
// Runs in a network of its own where it can, so port 6000 is free.
//   relay_bench [--relay PATH] [--rounds N]
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "private_network.h"
#include "process_usage.h"
#include "relay_client.h"
#include "report.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Pelterhub's session counts its own player among its 16, so 15 clients fill it.
constexpr int kClients = 15;
constexpr enet_uint16 kMinimalPort = 26010;
constexpr int kDefaultRounds = 5;
constexpr double kGameRate = 15;  // moves a second per player
constexpr auto kLatencySpan = 4s;
constexpr auto kStepSpan = 1s;
// What is still on its way when the senders stop.
constexpr auto kDrain = 300ms;
constexpr double kFirstStepRate = 2000;
constexpr double kStepFactor = 1.2;
constexpr double kMostRate = 40000;
constexpr double kLossLimit = 0.001;
constexpr int kBisections = 3;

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
    RelayClients clients;

    bool ConnectClients() {
        clients = JoinAll(port, session, kClients);
        return !clients.empty();
    }
};

std::unique_ptr<Relay> StartPelterhub(const std::string& binary) {
    // Outside a network of its own, another relay (a test, a player) may hold the port a while.
    for (int attempt = 0; attempt < 10; ++attempt) {
        for (int i = 0; i < 300 && !GamePortFree(); ++i)
            std::this_thread::sleep_for(100ms);
        auto relay = std::make_unique<Relay>();
        relay->name = "Pelterhub";
        relay->port = static_cast<enet_uint16>(GAME_PORT);
        relay->session = true;
        relay->process = std::make_unique<bench::ChildProcess>(std::vector<std::string>{binary});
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

struct Step {
    double rate = 0;  // moves a second per client
    double deliveredPerSecond = 0;
    double lostShare = 0;
    double cpuMicrosPerDelivery = 0;
    // Milliseconds from send to arrival of every delivery due, the lost ones as infinity.
    std::vector<double> latencies;
};

// Every client sends `rate` moves a second on a fixed schedule for `span`, whatever arrives;
// each client counts what reaches it from everyone, its own moves included.
Step OpenLoad(Relay& relay, double rate, Clock::duration span, bool timed) {
    const auto perClient =
        static_cast<std::size_t>(rate * std::chrono::duration<double>(span).count());
    std::vector<std::vector<std::atomic<std::int64_t>>> sentAt(kClients);
    if (timed)
        for (auto& times : sentAt)
            times = std::vector<std::atomic<std::int64_t>>(perClient);
    std::vector<std::vector<double>> latencies(kClients);
    std::vector<long> delivered(kClients, 0);
    const Clock::time_point start = Clock::now() + 20ms;
    const Clock::time_point end = start + span + kDrain;
    const double cpuBefore = bench::CpuSeconds(relay.process->Pid());
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i, client = relay.clients[static_cast<std::size_t>(i)].get()] {
            auto me = static_cast<std::size_t>(i);
            auto arrived = [&](int sender, float number) {
                if (sender < 0 || sender >= kClients)
                    return;
                ++delivered[me];
                auto n = static_cast<std::size_t>(number);
                if (timed && n < perClient)
                    latencies[me].push_back(
                        static_cast<double>(Now() - sentAt[static_cast<std::size_t>(sender)][n]) /
                        1e6);
            };
            std::size_t sent = 0;
            for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
                auto due = now < start
                               ? 0
                               : static_cast<std::size_t>(
                                     rate * std::chrono::duration<double>(now - start).count()) +
                                     1;
                for (; sent < std::min(due, perClient); ++sent) {
                    if (timed)
                        sentAt[me][sent] = Now();
                    client->SendMove(static_cast<float>(sent));
                }
                if (client->Service(0, arrived) == 0)
                    client->Service(1, arrived);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    const double cpu = bench::CpuSeconds(relay.process->Pid()) - cpuBefore;

    Step step;
    step.rate = rate;
    long total = 0;
    for (long d : delivered)
        total += d;
    const double due = static_cast<double>(perClient) * kClients * kClients;
    step.deliveredPerSecond =
        static_cast<double>(total) / std::chrono::duration<double>(span).count();
    step.lostShare = due > 0 ? std::max(0.0, 1.0 - static_cast<double>(total) / due) : 0;
    step.cpuMicrosPerDelivery = total > 0 ? cpu * 1e6 / static_cast<double>(total) : 0;
    for (auto& own : latencies)
        step.latencies.insert(step.latencies.end(), own.begin(), own.end());
    if (timed && static_cast<double>(step.latencies.size()) < due)
        step.latencies.resize(static_cast<std::size_t>(due),
                              std::numeric_limits<double>::infinity());
    return step;
}

// The steps of one sweep: rates raised by kStepFactor up to the first that loses too much, then
// halved intervals between the last that passed and the first that did not, so the capacity is
// found to within a few per cent. Steps that pass come first, in rising order.
std::vector<Step> Sweep(Relay& relay) {
    std::vector<Step> passed;
    double pass = 0, fail = 0;
    int bisections = 0;
    for (double rate = kFirstStepRate; rate <= kMostRate;) {
        // A step that loses too much is taken again once: a moment of the machine running
        // something else should not end the sweep.
        Step step;
        for (int attempt = 0; attempt < 2 && (attempt == 0 || step.lostShare > kLossLimit);
             ++attempt) {
            step = OpenLoad(relay, rate, kStepSpan, false);
            std::fprintf(stderr,
                         "relay capacity: %s, %.0f moves/s each, %.0f deliveries/s, %.3f %% lost\n",
                         relay.name, rate, step.deliveredPerSecond, step.lostShare * 100);
        }
        if (step.lostShare > kLossLimit) {
            fail = rate;
        } else {
            passed.push_back(std::move(step));
            pass = rate;
        }
        if (fail == 0)
            rate *= kStepFactor;
        else if (pass == 0 || ++bisections > kBisections)
            break;
        else
            rate = (pass + fail) / 2;
    }
    return passed;
}

double Capacity(const std::vector<Step>& passed) {
    return passed.empty() ? 0 : passed.back().deliveredPerSecond;
}

std::string Percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g %%", share * 100);
    return text;
}

// "0.01 % [0..0.1 %]" of the rounds' lost shares.
std::string LossSpread(const std::vector<double>& shares) {
    auto [least, greatest] = std::minmax_element(shares.begin(), shares.end());
    return Percent(bench::Median(shares)) + " [" + Percent(*least) + ".." + Percent(*greatest) +
           "]";
}

struct Tally {
    std::vector<double> p50, p99, lost, capacity, cpu;
};

int Usage() {
    std::fprintf(stderr, "usage: relay_bench [--relay PATH] [--rounds N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts, as the namespace asks.
    if (!e2e::EnterPrivateNetwork())
        std::fprintf(stderr, "relay_bench: no network of its own; waits for port 6000\n");
    std::string binary = PELTERHUB;
    int rounds = kDefaultRounds;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--relay")
            binary = argv[i + 1];
        else if (option == "--rounds" && std::atoi(argv[i + 1]) > 0)
            rounds = std::atoi(argv[i + 1]);
        else
            return Usage();
    }
    if (argc % 2 == 0)
        return Usage();
    if (enet_initialize() != 0)
        return 1;
    std::unique_ptr<Relay> hub = StartPelterhub(binary);
    std::unique_ptr<Relay> floor = StartMinimalRelay();
    if (!hub || !floor)
        return 1;
    OpenLoad(*hub, 50, 1s, false);
    const double earlyKiB = bench::ResidentKiB(hub->process->Pid());

    Tally hubTally, floorTally;
    double relayed = 0;
    for (int round = 0; round < rounds; ++round) {
        // Each round the other relay goes first.
        std::vector<Relay*> order{hub.get(), floor.get()};
        if (round % 2 == 1)
            std::swap(order[0], order[1]);
        std::vector<Step> sweeps[2];
        for (Relay* relay : order) {
            KeptAlive other((relay == hub.get() ? *floor : *hub).clients);
            Tally& tally = relay == hub.get() ? hubTally : floorTally;
            Step game = OpenLoad(*relay, kGameRate, kLatencySpan, true);
            tally.p50.push_back(bench::Percentile(game.latencies, 0.5));
            tally.p99.push_back(bench::Percentile(game.latencies, 0.99));
            tally.lost.push_back(game.lostShare);
            std::vector<Step>& steps = sweeps[relay == hub.get() ? 0 : 1];
            steps = Sweep(*relay);
            tally.capacity.push_back(Capacity(steps));
            if (relay == hub.get())
                for (const Step& step : steps)
                    relayed +=
                        step.deliveredPerSecond * std::chrono::duration<double>(kStepSpan).count();
        }
        // The rising rates of the first steps are the same in both sweeps.
        std::size_t common = std::min(sweeps[0].size(), sweeps[1].size());
        while (common > 0 && sweeps[0][common - 1].rate != sweeps[1][common - 1].rate)
            --common;
        if (common > 0) {
            hubTally.cpu.push_back(sweeps[0][common - 1].cpuMicrosPerDelivery);
            floorTally.cpu.push_back(sweeps[1][common - 1].cpuMicrosPerDelivery);
        }
    }

    const std::string lost =
        " (lost: " + LossSpread(hubTally.lost) + ", plain " + LossSpread(floorTally.lost) + ")";
    const std::string rate = std::to_string(static_cast<int>(kGameRate)) + " moves/s each of " +
                             std::to_string(kClients);
    bench::Print(bench::RoundsRow{"relay latency p50, " + rate + lost, hubTally.p50, floorTally.p50,
                                  "ms", "plain ENet relay", bench::Goal::kAtMost, 1.2});
    bench::Print(bench::RoundsRow{"relay latency p99, " + rate + lost, hubTally.p99, floorTally.p99,
                                  "ms", "plain ENet relay", bench::Goal::kAtMost, 1.5});
    bench::Print(bench::RoundsRow{
        "relay capacity (loss <= 0.1 %), open-loop, " + std::to_string(kClients) + " senders",
        hubTally.capacity, floorTally.capacity, "deliveries/s", "plain ENet relay",
        bench::Goal::kAtLeast, 0.9});
    bench::Print(bench::RoundsRow{"relay CPU per delivery at the highest rate both pass",
                                  hubTally.cpu, floorTally.cpu, "us", "plain ENet relay",
                                  bench::Goal::kAtMost, 1.15});

    const double lateKiB = bench::ResidentKiB(hub->process->Pid());
    char what[96];
    std::snprintf(what, sizeof what, "relay resident memory after %.0f M relayed", relayed / 1e6);
    bench::Print(
        {what, lateKiB, earlyKiB, "KiB", "after the first 11,250", bench::Goal::kAtMost, 1.05});
    return 0;
}
