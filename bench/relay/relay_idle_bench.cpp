// What an idle relay costs: Pelterhub with nobody connected, for 30 s, once with standard output
// a pipe (as a service runs it) and once on a terminal, beside the plain ENet relay idle for the
// same 30 s; then both with 15 players connected who send nothing, where only ENet's pings and
// time-outs are left to wake them. Wake-ups are the context switches of all threads, CPU is
// user and system time.
// Runs in a network of its own, so port 6000 is free.
//   relay_idle_bench [--relay PATH]
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "child_process.h"
#include "private_network.h"
#include "process_usage.h"
#include "relay_client.h"
#include "report.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kSpan = 30s;
constexpr int kPlayers = 15;
constexpr enet_uint16 kAnchorPort = 26010;
constexpr auto kSettle = 2s;
constexpr const char* kListening = "Login Server Listening";

// Pelterhub on a terminal of its own; what it draws is read and thrown away.
class OnTerminal {
  public:
    explicit OnTerminal(const std::string& binary) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        pid_ = forkpty(&terminal_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setenv("TERM", "xterm", 0);
            execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        reader_ = std::thread([this] {
            char buffer[4096];
            std::string seen;
            while (!stop_) {
                pollfd ready{terminal_, POLLIN, 0};
                if (poll(&ready, 1, 100) <= 0)
                    continue;
                ssize_t n = read(terminal_, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                if (!listening_) {
                    seen.append(buffer, static_cast<std::size_t>(n));
                    listening_ = seen.find(kListening) != std::string::npos;
                }
            }
        });
    }
    ~OnTerminal() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        stop_ = true;
        reader_.join();
        close(terminal_);
    }
    pid_t Pid() const { return pid_; }
    bool WaitListening() {
        for (int i = 0; i < 100 && !listening_; ++i)
            std::this_thread::sleep_for(100ms);
        return listening_;
    }

  private:
    pid_t pid_ = -1;
    int terminal_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> listening_{false};
    std::thread reader_;
};

struct Usage {
    double wakeUpsPerSecond;
    double cpuMillisPerSecond;
};

// Both processes over the same span.
std::pair<Usage, Usage> Measure(pid_t relay, pid_t anchor) {
    std::this_thread::sleep_for(kSettle);
    const long relayWakes = bench::ContextSwitches(relay);
    const long anchorWakes = bench::ContextSwitches(anchor);
    const double relayCpu = bench::CpuSeconds(relay);
    const double anchorCpu = bench::CpuSeconds(anchor);
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kSpan);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    auto usage = [seconds](long wakes, double cpu, long wakesBefore, double cpuBefore) {
        return Usage{static_cast<double>(wakes - wakesBefore) / seconds,
                     (cpu - cpuBefore) * 1000 / seconds};
    };
    return {
        usage(bench::ContextSwitches(relay), bench::CpuSeconds(relay), relayWakes, relayCpu),
        usage(bench::ContextSwitches(anchor), bench::CpuSeconds(anchor), anchorWakes, anchorCpu)};
}

// With `goal`, at most 5 wake-ups and 0.5 ms of CPU a second.
void Report(const std::string& how, std::pair<Usage, Usage> measured, bench::Goal goal) {
    auto [relay, anchor] = measured;
    bench::Print({"idle relay wake-ups, " + how, relay.wakeUpsPerSecond, anchor.wakeUpsPerSecond,
                  "/s", "plain ENet relay", goal, 5});
    bench::Print({"idle relay CPU, " + how, relay.cpuMillisPerSecond, anchor.cpuMillisPerSecond,
                  "ms/s", "plain ENet relay", goal, 0.5});
}

}  // namespace

int main(int argc, char** argv) {
    std::string binary = PELTERHUB;
    if (argc == 3 && std::string(argv[1]) == "--relay") {
        binary = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: relay_idle_bench [--relay PATH]\n");
        return 2;
    }
    // Before any thread starts, as the namespace asks.
    if (!e2e::EnterPrivateNetwork()) {
        std::fprintf(stderr, "relay_idle_bench: no network namespace of its own\n");
        return 1;
    }
    if (enet_initialize() != 0)
        return 1;
    bench::ChildProcess anchor({MINIMAL_RELAY, "127.0.0.1", std::to_string(kAnchorPort)});
    if (!anchor.WaitForLine("listening", 10))
        return 1;
    {
        bench::ChildProcess headless({binary});
        if (!headless.WaitForText(kListening, 10))
            return 1;
        Report("nobody connected, standard output a pipe", Measure(headless.Pid(), anchor.Pid()),
               bench::Goal::kFigureAtMost);
    }
    {
        OnTerminal terminal(binary);
        if (!terminal.WaitListening())
            return 1;
        Report("nobody connected, on a terminal", Measure(terminal.Pid(), anchor.Pid()),
               bench::Goal::kFigureAtMost);
    }
    bench::ChildProcess headless({binary});
    if (!headless.WaitForText(kListening, 10))
        return 1;
    RelayClients atRelay = JoinAll(static_cast<enet_uint16>(GAME_PORT), true, kPlayers);
    RelayClients atAnchor = JoinAll(kAnchorPort, false, kPlayers);
    if (atRelay.empty() || atAnchor.empty())
        return 1;
    KeptAlive answering(atRelay), answeringAnchor(atAnchor);
    Report(std::to_string(kPlayers) + " silent players connected",
           Measure(headless.Pid(), anchor.Pid()), bench::Goal::kNone);
    return 0;
}
