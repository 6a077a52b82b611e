// The peak resident memory of another process over a span, read all along the span, so that a
// process that dies in it still leaves the last peak it was seen at.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <thread>

class PeakWatch {
  public:
    // Starts the span: the process's peak is brought down to its resident memory now.
    explicit PeakWatch(pid_t pid);
    ~PeakWatch();
    PeakWatch(const PeakWatch&) = delete;
    PeakWatch& operator=(const PeakWatch&) = delete;

    // Ends the span; the peak in KiB, 0 if it could never be read.
    long Stop();

  private:
    void Read();

    pid_t pid_;
    std::atomic<long> peak_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
