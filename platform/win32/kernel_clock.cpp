/*
 * Answers the time calls from the steady clock, so changes to the wall clock do not move them; a
 * test hook can replace the performance counter's reading but not the tick count.
 */
#include <chrono>
#include <thread>

#include "win32/kernel.h"
#include "win32/test_hooks.h"

namespace {
constexpr LONGLONG kTicksPerSecond = 10'000'000;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (count == nullptr)
        return FALSE;
    if (platform::CounterHook hook = platform::CurrentCounterHook()) {
        count->QuadPart = hook();
        return TRUE;
    }
    using Ticks = std::chrono::duration<LONGLONG, std::ratio<1, kTicksPerSecond>>;
    // One tick is 100 nanoseconds: 1.5 ms on the clock reads as 15,000.
    count->QuadPart =
        std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (frequency == nullptr)
        return FALSE;
    frequency->QuadPart = kTicksPerSecond;
    return TRUE;
}

DWORD GetTickCount() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the count starts again at 0 after 2^32 ms, about 49.7
    // days.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
