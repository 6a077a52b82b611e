// The relay under test, started from its binary under a cap on its address space, with good
// bots in its game; they play in spans, and each span's cost is read from the relay and from
// what reached the bots.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "addresses.h"
#include "bot.h"
#include "child_process.h"

// A relay that would grow without end fails its allocations at this bound instead.
constexpr std::size_t kRelayAddressSpace = std::size_t{1} << 30;

struct Span {
    long peakKiB = 0;
    std::uint64_t due = 0;  // each bot's walks and shots, times every bot (the sender too)
    std::uint64_t lost = 0;
    double seconds = 0;
    // Datagrams the kernel dropped in the benchmark's network for want of receive buffer.
    long kernelDrops = 0;
};

class PlayedRelay {
  public:
    PlayedRelay(const std::string& binary, int goodBots);
    // True when the relay listened and every bot came into its game.
    bool Ready() const { return ready_; }
    bench::ChildProcess& Process() { return *process_; }

    // The bots play for `length` while `beside` runs on a thread of its own, and on until it
    // returned; then every delivery that is due gets a moment to arrive.
    Span Play(std::chrono::milliseconds length, const std::function<void()>& beside = {});

  private:
    std::unique_ptr<bench::ChildProcess> process_;
    std::vector<std::unique_ptr<Bot>> bots_;
    bool ready_ = false;
};

struct JoinTime {
    double milliseconds;
    HRESULT result;
};

// A newcomer's connect to the relay, from its start until the relay welcomed or refused it.
JoinTime JoinNewcomer(std::uint32_t id);
