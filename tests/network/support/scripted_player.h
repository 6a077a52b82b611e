// A scripted player of the bed: the relay tests' client, joining from a namespace of its own.
// It sends numbered moves and tallies the numbered moves the relay passes on to it, per sender,
// counting any that come twice or behind a later one.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "relay_client.h"

namespace netbed {

// The z of the bed's numbered moves (x is the sender, y the number), far outside the room the
// real game's positions stay in.
inline constexpr float kMoveMark = 12345.0f;

struct MoveTally {
    int delivered = 0;
    int outOfSequence = 0;  // a number seen already, or lower than one seen
    int last = -1;
};

class ScriptedPlayer {
  public:
    ScriptedPlayer(const std::string& netns, int index, const std::string& name);
    ~ScriptedPlayer();
    ScriptedPlayer(const ScriptedPlayer&) = delete;
    ScriptedPlayer& operator=(const ScriptedPlayer&) = delete;

    // The connect's result, E_PENDING when it had none within `seconds` of the call; the time
    // from the connect's start to its result.
    HRESULT WaitJoined(double seconds);
    double JoinSeconds() const { return joinSeconds_; }
    const std::string& Name() const { return name_; }
    int Index() const { return index_; }

    void SendMove();
    int Sent() const { return sent_; }
    // Per sender index.
    std::map<int, MoveTally> Received();
    // Closes the session as the game does on exit; the seconds the goodbye took.
    double Leave();

  private:
    void Take(std::span<const BYTE> payload);

    int index_;
    std::string name_;
    int sent_ = 0;
    std::chrono::steady_clock::time_point joinStarted_;
    double joinSeconds_ = 0;
    std::mutex mutex_;
    std::map<int, MoveTally> received_;
    std::unique_ptr<RelayClient> client_;
};

}  // namespace netbed
