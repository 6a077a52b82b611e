/*
 * Decides who paces buffer swaps and supplies the parts for pacing by sleep: RefreshPeriod gives
 * the frame length, RefreshDeadline the next moment and SleepUntil the wait.
 */
#include "wgl/swap_pacing.h"

#include <time.h>

#include <cerrno>

namespace wgl {

namespace {

constexpr int kUnknownRefreshHz = 60;

}  // namespace

SwapPacing PacingFor(int interval, bool driverHonoured) {
    if (interval == 0)
        return SwapPacing::kNone;
    return driverHonoured ? SwapPacing::kDriver : SwapPacing::kOwnSleep;
}

RefreshDeadline::Clock::time_point RefreshDeadline::Next(Clock::time_point now,
                                                         Clock::duration period) {
    // The first call returns now. With a 16 ms period and a previous deadline of 100, a call at
    // 110 gives 116; one at 140 is 24 past 116, so it restarts at 140.
    Clock::time_point next = previous_ ? *previous_ + period : now;
    if (now - next > period)
        next = now;
    previous_ = next;
    return next;
}

std::chrono::nanoseconds RefreshPeriod(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window);
    const int hz =
        display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
            ? mode.refresh_rate
            : kUnknownRefreshHz;
    // The rate is above zero on both paths; 60 Hz gives 16,666,666 ns.
    return std::chrono::nanoseconds(std::chrono::seconds(1)) / hz;
}

// An absolute deadline, so neither a late wake-up nor a signal makes the frames drift.
void SleepUntil(RefreshDeadline::Clock::time_point deadline) {
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    timespec until{};
    until.tv_sec = static_cast<time_t>(sinceEpoch.count() / 1'000'000'000);
    until.tv_nsec = static_cast<long>(sinceEpoch.count() % 1'000'000'000);
    // Only a signal repeats the wait; a deadline already past returns at once.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace wgl
