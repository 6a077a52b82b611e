// The hand-over of received messages from the network thread to the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "net/received_messages.h"

namespace {

// The sender's id numbers the message, so order and loss show in what is taken.
ReceivedMessage Numbered(DPNID number) {
    return {MakeMoveMessage({0, 1, 0}), number};
}

TEST(ReceivedMessages, AFullQueueRefusesNewcomersKeepsTheEarlierAndTakesMoreOnceEmptied) {
    ReceivedMessages queue;
    constexpr DPNID kPushed = ReceivedMessages::kCapacity + 3;
    DPNID accepted = 0;
    for (DPNID n = 0; n < kPushed; ++n)
        accepted += queue.Push(Numbered(n));
    EXPECT_EQ(accepted, ReceivedMessages::kCapacity);

    std::vector<ReceivedMessage> taken;
    queue.TakeAll(taken);
    ASSERT_EQ(taken.size(), ReceivedMessages::kCapacity);
    for (DPNID n = 0; n < taken.size(); ++n)
        ASSERT_EQ(taken[n].sender, n);

    EXPECT_TRUE(queue.Push(Numbered(kPushed)));
    queue.TakeAll(taken);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].sender, kPushed);
}

// The network thread pushes while the main thread takes, as frames do: every message accepted
// arrives once and in order, and only those refused by a full queue are missing.
TEST(ReceivedMessages, WhatTheNetworkThreadPushesReachesTheMainThreadInOrder) {
    ReceivedMessages queue;
    constexpr DPNID kPushed = 4 * ReceivedMessages::kCapacity;
    std::vector<DPNID> accepted;
    std::atomic<bool> finished{false};
    std::thread network([&] {
        for (DPNID n = 0; n < kPushed; ++n)
            if (queue.Push(Numbered(n)))
                accepted.push_back(n);
        finished = true;
    });
    std::vector<DPNID> arrived;
    std::vector<ReceivedMessage> taken;
    auto take = [&] {
        queue.TakeAll(taken);
        for (const ReceivedMessage& r : taken)
            arrived.push_back(r.sender);
    };
    while (!finished)
        take();
    network.join();
    take();
    EXPECT_EQ(arrived, accepted);
}

}  // namespace
