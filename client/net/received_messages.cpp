/*
 * A mutex guards the vector, which Push fills to its capacity and TakeAll empties with a
 * constant-time swap.
 */
#include "net/received_messages.h"

bool ReceivedMessages::Push(const ReceivedMessage& message) {
    std::lock_guard lock(mutex_);
    if (queued_.size() >= kCapacity)
        return false;
    queued_.push_back(message);
    return true;
}

void ReceivedMessages::TakeAll(std::vector<ReceivedMessage>& out) {
    out.clear();
    std::lock_guard lock(mutex_);
    out.swap(queued_);
}
