#include "peak_watch.h"

#include <chrono>

#include "process_figures.h"

PeakWatch::PeakWatch(pid_t pid) : pid_(pid) {
    ResetPeakResident(pid_);
    thread_ = std::thread([this] {
        while (!stop_) {
            Read();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

PeakWatch::~PeakWatch() {
    Stop();
}

void PeakWatch::Read() {
    // A process that is gone reads as 0; what it was seen at before stays.
    if (long now = PeakResidentKiB(pid_); now > 0)
        peak_ = now;
}

long PeakWatch::Stop() {
    if (thread_.joinable()) {
        stop_ = true;
        thread_.join();
        Read();
    }
    return peak_;
}
