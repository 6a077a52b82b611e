/*
 * Runs a thread that alternates between polling and waiting for Resume, with the mutex guarding
 * the flags and the input descriptor they share. The wake-up descriptor is made by the first watch
 * and stays open for later ones.
 */
#include "win32/console/input_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace win32::console {

namespace {

// One wake-up for the process: signal handlers cannot be told which watch is theirs.
std::atomic<int> wakeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free,
              "signal handlers may only touch lock-free atomics");

// One read resets an eventfd's counter, so several signals collapse into one wake-up; the
// descriptor is non-blocking, so an empty one does not stall.
void Clear(int fd) {
    std::uint64_t count;
    [[maybe_unused]] ssize_t got = read(fd, &count, sizeof count);
}

}  // namespace

InputWatch::InputWatch(int input, std::function<void()> ready)
    : ready_(std::move(ready)), input_(input) {
    if (wakeFd.load() < 0) {
        int made = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        int expected = -1;
        // If another thread stored its descriptor first, that one is used and this one closed.
        if (!wakeFd.compare_exchange_strong(expected, made) && made >= 0)
            close(made);
    }
    thread_ = std::thread([this] { Run(); });
}

InputWatch::~InputWatch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The thread may be blocked on the condition or in poll, so both are woken before the join.
    resumed_.notify_one();
    WakeFromSignal();
    thread_.join();
}

void InputWatch::Resume() {
    {
        std::lock_guard lock(mutex_);
        if (!waiting_)
            return;
        waiting_ = false;
    }
    resumed_.notify_one();
}

void InputWatch::ForgetInput() {
    std::lock_guard lock(mutex_);
    input_ = -1;
}

void InputWatch::WakeFromSignal() {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    std::uint64_t one = 1;
    if (int fd = wakeFd.load(); fd >= 0) [[maybe_unused]]
        ssize_t written = write(fd, &one, sizeof one);
    errno = saved;
}

void InputWatch::Run() {
    const int wake = wakeFd.load();
    for (;;) {
        int input;
        {
            std::unique_lock lock(mutex_);
            resumed_.wait(lock, [this] { return !waiting_ || stopping_; });
            if (stopping_)
                return;
            input = input_;
        }
        pollfd fds[2] = {{wake, POLLIN, 0}, {input, POLLIN, 0}};
        if (poll(fds, input >= 0 ? 2 : 1, -1) <= 0)
            continue;
        if ((fds[0].revents & POLLIN) != 0)
            Clear(wake);
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            // Set before ready_ runs: a Resume that arrived first would find nothing to end, and
            // the thread would then wait for another.
            waiting_ = true;
        }
        ready_();
    }
}

}  // namespace win32::console
