#include "win32/message_queue.h"

#include <chrono>

#include "win32/kernel.h"
#include "win32/window.h"

namespace win32 {

namespace {

bool Matches(const MSG& msg, HWND filter, UINT filterMin, UINT filterMax) {
    if (filter != nullptr && msg.hwnd != filter) {
        Window* w = FindWindow(msg.hwnd);
        bool isChild = false;
        for (HWND p = w ? w->parent : nullptr; p != nullptr && !isChild;) {
            isChild = p == filter;
            Window* pw = FindWindow(p);
            p = pw ? pw->parent : nullptr;
        }
        if (!isChild)
            return false;
    }
    if (filterMin == 0 && filterMax == 0)
        return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

}  // namespace

bool MessageQueue::Post(const MSG& msg) {
    {
        std::lock_guard lock(mutex_);
        if (posted_.size() >= kCapacity)
            return false;
        posted_.push_back(msg);
    }
    arrived_.notify_one();
    return true;
}

LRESULT MessageQueue::SendFromOtherThread(const MSG& msg) {
    auto sent = std::make_shared<Sent>();
    sent->msg = msg;
    std::future<LRESULT> result = sent->result.get_future();
    {
        std::lock_guard lock(mutex_);
        sent_.push_back(sent);
    }
    arrived_.notify_one();
    return result.get();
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
        std::shared_ptr<Sent> next;
        {
            std::lock_guard lock(mutex_);
            if (sent_.empty())
                return;
            next = sent_.front();
            sent_.pop_front();
        }
        const MSG& m = next->msg;
        next->result.set_value(
            FindWindow(m.hwnd) ? SendMessageA(m.hwnd, m.message, m.wParam, m.lParam) : 0);
    }
}

bool MessageQueue::Take(MSG& msg, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
    std::lock_guard lock(mutex_);
    for (auto it = posted_.begin(); it != posted_.end(); ++it) {
        if (!Matches(*it, filter, filterMin, filterMax))
            continue;
        msg = *it;
        if (remove)
            posted_.erase(it);
        return true;
    }
    if (quit_ && filter == nullptr) {
        msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, GetTickCount(), {0, 0}};
        if (remove)
            quit_ = false;
        return true;
    }
    return false;
}

void MessageQueue::WaitForMessage(int milliseconds) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                      [&] { return quit_ || !posted_.empty() || !sent_.empty(); });
}

std::shared_ptr<MessageQueue> QueueOfThisThread() {
    thread_local std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
    return queue;
}

}  // namespace win32
