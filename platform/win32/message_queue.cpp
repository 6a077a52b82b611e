/*
 * Holds each thread's incoming messages and lets other threads wait for the results of those they
 * send. Posted messages are stored until Take finds them; sent ones carry a promise that
 * DeliverSent fulfils by running the message on the owner thread. One mutex guards both lists and
 * the flags, and is released before window code runs or a promise is fulfilled. Abandon and Close
 * fulfil the promises of messages that will no longer run, so their senders do not wait for ever.
 */
#include "win32/message_queue.h"

#include <algorithm>
#include <chrono>

#include "win32/kernel.h"

namespace win32 {

namespace {

// Both conditions must hold: the window is in the list, unless that is empty, and the number lies
// in the inclusive range. A range of 0 to 0 lets every number through.
bool Matches(const MSG& msg, const std::vector<HWND>& windows, UINT filterMin, UINT filterMax) {
    if (!windows.empty() && std::find(windows.begin(), windows.end(), msg.hwnd) == windows.end())
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

// Closes the thread's queue when the thread ends, so no sender waits for it for ever.
struct QueueOwner {
    std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
    QueueOwner() = default;
    QueueOwner(const QueueOwner&) = delete;
    QueueOwner& operator=(const QueueOwner&) = delete;
    ~QueueOwner() { queue->Close(); }
};

}  // namespace

bool MessageQueue::Post(const MSG& msg) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || posted_.size() >= kCapacity)
            return false;
        posted_.push_back(msg);
    }
    arrived_.notify_one();
    return true;
}

std::future<LRESULT> MessageQueue::HandOver(const MSG& msg) {
    auto sent = std::make_shared<Sent>();
    sent->msg = msg;
    // Taken before the entry is queued, because `sent` is moved into the list and the owner may
    // run it at once.
    std::future<LRESULT> result = sent->result.get_future();
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            sent->result.set_value(0);
            return result;
        }
        sent_.push_back(std::move(sent));
    }
    arrived_.notify_one();
    return result;
}

void MessageQueue::Quit(int exitCode) {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        quitCode_ = exitCode;
    }
    arrived_.notify_one();
}

void MessageQueue::DeliverSent() {
    for (;;) {
        // Each message leaves the list before it runs. Its window procedure may therefore send,
        // post or deliver again without a deadlock and without running the same message twice.
        std::shared_ptr<Sent> next;
        {
            std::lock_guard lock(mutex_);
            if (sent_.empty())
                return;
            next = sent_.front();
            sent_.pop_front();
        }
        const MSG& m = next->msg;
        next->result.set_value(SendMessageA(m.hwnd, m.message, m.wParam, m.lParam));
    }
}

bool MessageQueue::Take(MSG& msg, const std::vector<HWND>& windows, UINT filterMin, UINT filterMax,
                        bool remove) {
    std::lock_guard lock(mutex_);
    for (auto it = posted_.begin(); it != posted_.end(); ++it) {
        if (!Matches(*it, windows, filterMin, filterMax))
            continue;
        msg = *it;
        if (remove)
            posted_.erase(it);
        return true;
    }
    // Quit comes after matching posted messages and ignores the number range, but is withheld
    // while the caller filters by window. Peeking without `remove` leaves the flag set, so the
    // next call reports it again.
    if (quit_ && windows.empty()) {
        msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, GetTickCount(), {0, 0}};
        if (remove)
            quit_ = false;
        return true;
    }
    return false;
}

void MessageQueue::WaitForMessage(int milliseconds) {
    std::unique_lock lock(mutex_);
    // Tested under the lock before sleeping, so a message that arrived earlier is not missed. A
    // timeout returns just like an arrival; the caller has to look in the queue to tell them
    // apart.
    auto ready = [&] { return quit_ || !posted_.empty() || !sent_.empty(); };
    if (milliseconds < 0)
        arrived_.wait(lock, ready);
    else
        arrived_.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

void MessageQueue::Abandon(HWND window) {
    std::deque<std::shared_ptr<Sent>> abandoned;
    {
        std::lock_guard lock(mutex_);
        // Moves the window's entries to the end while the messages for other windows keep their
        // order.
        auto gone = std::stable_partition(sent_.begin(), sent_.end(),
                                          [&](const auto& s) { return s->msg.hwnd != window; });
        abandoned.assign(std::make_move_iterator(gone), std::make_move_iterator(sent_.end()));
        sent_.erase(gone, sent_.end());
    }
    for (const auto& s : abandoned)
        s->result.set_value(0);
}

void MessageQueue::Close() {
    std::deque<std::shared_ptr<Sent>> waiting;
    {
        std::lock_guard lock(mutex_);
        // Set under the same lock that empties the lists, so a HandOver is either swept up here or
        // sees the flag and answers 0 itself.
        closed_ = true;
        waiting.swap(sent_);
        posted_.clear();
    }
    for (const auto& s : waiting)
        s->result.set_value(0);
}

namespace {
thread_local const MessageQueue* queueOfThisThread = nullptr;
}  // namespace

std::shared_ptr<MessageQueue> QueueOfThisThread() {
    thread_local QueueOwner owner;
    queueOfThisThread = owner.queue.get();
    return owner.queue;
}

// Creates no queue: a thread that has not yet called QueueOfThisThread gets false.
bool IsQueueOfThisThread(const MessageQueue* queue) {
    return queue != nullptr && queue == queueOfThisThread;
}

}  // namespace win32
