/*
 * Checks the performance counter, the two kinds of event and the size rules for reading the
 * current directory.
 */
#include <gtest/gtest.h>

#include <thread>

#include "win32/kernel.h"

namespace {

TEST(Kernel, CounterRunsAtTenMegahertz) {
    LARGE_INTEGER frequency, before, after;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10'000'000);
    QueryPerformanceCounter(&before);
    Sleep(20);
    QueryPerformanceCounter(&after);
    // 20 ms at 10,000,000 ticks a second is 200,000 ticks; only a lower bound is tested, as a
    // sleep may run long.
    EXPECT_GE(after.QuadPart - before.QuadPart, 200'000);
}

TEST(Kernel, AutoResetEventWakesOneWaitAndResets) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    std::thread setter([&] { SetEvent(event); });
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    setter.join();
    // The successful wait used up the signal, so this one times out.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
}

TEST(Kernel, ManualResetEventStaysSet) {
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ResetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST(Kernel, CurrentDirectorySizeProtocol) {
    // Asked with size 0, the call returns the size including the terminator; on success it returns
    // the length without it. For "/tmp" that is 5, then 4, and 5 again when the buffer is one
    // short.
    DWORD needed = GetCurrentDirectoryA(0, nullptr);
    ASSERT_GT(needed, 1u);
    std::string buffer(needed, '\0');
    EXPECT_EQ(GetCurrentDirectoryA(needed, buffer.data()), needed - 1);
    EXPECT_EQ(GetCurrentDirectoryA(needed - 1, buffer.data()), needed);
}

}  // namespace
