#include "played_relay.h"

#include <atomic>
#include <thread>

#include "peak_watch.h"
#include "process_figures.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A walk each step, a shot every third: some 130 messages a second a bot.
constexpr auto kStep = 10ms;
constexpr auto kSettle = 5s;

}  // namespace

PlayedRelay::PlayedRelay(const std::string& binary, int goodBots)
    : process_(std::make_unique<bench::ChildProcess>(std::vector<std::string>{binary}, "",
                                                     kRelayAddressSpace)) {
    // By the line's end: the relay may stamp its log lines with the time.
    if (!process_->WaitForText("<- Login Server Listening ->\n", 10))
        return;
    for (int i = 0; i < goodBots; ++i) {
        const std::string name = "good" + std::to_string(i);
        bots_.push_back(std::make_unique<Bot>(i + 1, kRelayHost, name));
        if (bots_.back()->WaitConnected() != DPN_OK ||
            !process_->WaitForText("><" + name + "> Is In The Game\n", 5))
            return;
    }
    ready_ = true;
}

Span PlayedRelay::Play(std::chrono::milliseconds length, const std::function<void()>& beside) {
    for (auto& bot : bots_)
        bot->ResetTally();
    Span span;
    const long dropsBefore = ReceiveBufferDrops();
    PeakWatch watch(process_->Pid());
    std::atomic<bool> besideDone{!beside};
    std::thread besideThread;
    if (beside)
        besideThread = std::thread([&] {
            beside();
            besideDone = true;
        });
    const Clock::time_point start = Clock::now();
    for (std::uint64_t step = 0; Clock::now() - start < length || !besideDone; ++step) {
        for (auto& bot : bots_) {
            bot->Walk();
            if (step % 3 == 0)
                bot->Fire();
        }
        std::this_thread::sleep_for(kStep);
    }
    if (besideThread.joinable())
        besideThread.join();
    span.seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::uint64_t sentByAll = 0;
    for (auto& bot : bots_)
        sentByAll += bot->Sent();
    const Clock::time_point settled = Clock::now() + kSettle;
    for (auto& bot : bots_) {
        bot->WaitForTagged(
            sentByAll,
            std::max(0.0, std::chrono::duration<double>(settled - Clock::now()).count()));
        for (auto& from : bots_) {
            span.due += from->Sent();
            span.lost +=
                from->Sent() - std::min<std::uint64_t>(from->Sent(), bot->ReceivedFrom(from->Id()));
        }
    }
    span.peakKiB = watch.Stop();
    span.kernelDrops = ReceiveBufferDrops() - dropsBefore;
    return span;
}

JoinTime JoinNewcomer(std::uint32_t id) {
    const Clock::time_point start = Clock::now();
    Bot newcomer(id, kRelayHost, "newcomer" + std::to_string(id));
    const HRESULT result = newcomer.WaitConnected();
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), result};
}
