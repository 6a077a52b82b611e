// Checked messages handed from the network thread to the main thread, which applies them at
// the start of a frame. Bounded: when the main thread falls this far behind, new messages are
// dropped, as the network itself would drop them.
#pragma once

#include <mutex>
#include <vector>

#include "common/game_message.h"
#include "pelter8/dplay8.h"

struct ReceivedMessage {
    AnyGameMessage message;
    DPNID sender;
};

class ReceivedMessages {
  public:
    static constexpr size_t kCapacity = 4096;

    // False when the queue is full and the message was dropped.
    bool Push(const ReceivedMessage& message);
    // Moves everything queued so far into `out` (which is cleared first).
    void TakeAll(std::vector<ReceivedMessage>& out);

  private:
    std::mutex mutex_;
    std::vector<ReceivedMessage> queued_;
};
