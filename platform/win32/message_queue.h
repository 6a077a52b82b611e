// A thread's message queue: posted messages, messages sent from other threads, the quit flag.
#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>

#include "win32/user.h"

namespace win32 {

class MessageQueue {
  public:
    // Posting fails once this many messages wait, as a bounded queue must.
    static constexpr size_t kCapacity = 10000;

    bool Post(const MSG& msg);
    // Runs `msg` on the queue's thread and waits for its result.
    LRESULT SendFromOtherThread(const MSG& msg);
    void Quit(int exitCode);
    // Runs the messages other threads sent; called by the owner thread whenever it looks.
    void DeliverSent();
    bool Take(MSG& msg, HWND filter, UINT filterMin, UINT filterMax, bool remove);
    void WaitForMessage(int milliseconds);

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
};

// The calling thread's queue, made on first use.
std::shared_ptr<MessageQueue> QueueOfThisThread();

}  // namespace win32
