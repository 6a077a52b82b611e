// A thread's message queue: posted messages, messages sent from other threads, the quit flag.
#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "win32/user.h"

namespace win32 {

// Any thread may post or hand over; only the owner thread delivers, takes and waits.
class MessageQueue {
  public:
    // Posting fails once this many messages wait, as a bounded queue must.
    static constexpr size_t kCapacity = 10000;

    // False when the queue is full or its thread has ended.
    bool Post(const MSG& msg);
    // Queues `msg` to run on the owner thread; the future gives its result, or 0 when the queue's
    // thread ends or the window is abandoned first.
    std::future<LRESULT> HandOver(const MSG& msg);
    void Quit(int exitCode);
    // Runs the messages other threads sent; called by the owner thread whenever it looks.
    void DeliverSent();
    // The first posted message for a window in `windows` (any message when it is empty).
    bool Take(MSG& msg, const std::vector<HWND>& windows, UINT filterMin, UINT filterMax,
              bool remove);
    void WaitForMessage(int milliseconds);
    // The window is gone: messages sent to it that have not run yet give 0.
    void Abandon(HWND window);
    // The owner thread has ended: waiting and later sends give 0, posts fail.
    void Close();

  private:
    struct Sent {
        MSG msg;
        std::promise<LRESULT> result;
    };

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<MSG> posted_;
    std::deque<std::shared_ptr<Sent>> sent_;
    bool quit_ = false;
    int quitCode_ = 0;
    bool closed_ = false;
};

// The calling thread's queue, made on first use and closed when the thread ends.
std::shared_ptr<MessageQueue> QueueOfThisThread();
// Whether `queue` is the calling thread's. Windows hold their queue, so it outlives its thread
// and no later thread passes for an ended one, as it could by a reused thread id.
bool IsQueueOfThisThread(const MessageQueue* queue);

}  // namespace win32
