// A scripted, well-behaved game client for a relay on loopback: it joins, walks, fires, talks
// and leaves like the game does, and tallies what the relay hands it. Every walk, shot and line
// carries the bot's id and a sequence number, so a receiver can tell exactly which of each
// bot's messages reached it, and anything that is no bot's message stands out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "common/game_message.h"
#include "relay_client.h"

struct BotTally {
    std::uint64_t tagged = 0;      // distinct walks, shots and lines of bots
    std::uint64_t duplicates = 0;  // a tagged message that came again
    std::uint64_t untagged = 0;    // records that carry no bot's tag
    std::uint64_t malformed = 0;   // payloads the game's reader refuses
    std::uint64_t joins = 0;
    std::uint64_t leaves = 0;
};

class Bot {
  public:
    // Starts connecting to the relay on `host`, port 6000, as player `name`.
    Bot(std::uint32_t id, const std::string& host, const std::string& name);

    // The connect's result once it completed, E_PENDING when it did not within `seconds`.
    HRESULT WaitConnected(double seconds = 10) { return connection_.WaitConnected(seconds); }
    std::uint32_t Id() const { return id_; }

    void Join();
    void Walk();
    void Fire();
    void Say();
    void Leave();
    // Any bytes at all, as one payload.
    void SendRaw(std::span<const BYTE> payload) { connection_.Send(payload); }
    // Orderly close of the session, as the game does on exit.
    void Close() { connection_.Close(); }

    // Walks, shots and lines sent since the last ResetTally.
    std::uint32_t Sent() const { return sent_; }
    BotTally Tally();
    // Distinct messages of bot `from` received since the last ResetTally.
    std::uint64_t ReceivedFrom(std::uint32_t from);
    // Waits until `count` distinct tagged messages arrived; false if they did not in time.
    bool WaitForTagged(std::uint64_t count, double seconds);
    void ResetTally();

  private:
    void Received(std::span<const BYTE> payload);
    void Count(std::uint32_t from, std::uint32_t sequence);
    void Send(const GameMessage& header);

    std::uint32_t id_;
    std::uint32_t sent_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    BotTally tally_;
    std::map<std::uint32_t, std::vector<bool>> seen_;  // per sender, by sequence
    // Last, so that it closes before what its receiver fills goes away.
    RelayClient connection_;
};
