// Lets the window's thread sleep without a time-out while the console is idle: a thread of its
// own blocks on the console's input (standard input or the terminal) and on a wake-up that the
// closing signals and the terminal's resize write to, and calls `ready` when one of them has
// something. It then waits until the window's thread has read the input (Resume) before it
// looks again, so input that is still unread does not call `ready` over and over.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace win32::console {

class InputWatch {
  public:
    // `input` is the descriptor to watch, -1 for none; `ready` runs on the watch's thread.
    InputWatch(int input, std::function<void()> ready);
    ~InputWatch();
    InputWatch(const InputWatch&) = delete;
    InputWatch& operator=(const InputWatch&) = delete;

    // Called by the window's thread once it has taken in what was ready.
    void Resume();
    // Stops watching `input` (it was closed or reached its end); the wake-up is still watched.
    void ForgetInput();
    // Async-signal-safe: ends the watch's wait, from a signal handler or any thread.
    static void WakeFromSignal();

  private:
    void Run();

    std::function<void()> ready_;
    std::mutex mutex_;
    std::condition_variable resumed_;
    int input_;
    bool waiting_ = false;  // `ready` ran and Resume has not
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace win32::console
