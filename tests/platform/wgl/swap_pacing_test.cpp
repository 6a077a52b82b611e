#include "wgl/swap_pacing.h"

#include <gtest/gtest.h>

#include <chrono>

#include "gl_test_window.h"
#include "shell/main_window.h"
#include "testing/testing.h"
#include "wgl/wgl.h"

namespace {

using platform::testing::FaultScope;
using wgl::SwapPacing;

TEST(SwapPacing, OwnSleepOnlyWhereTheDriverRefusesToWait) {
    const struct {
        int interval;
        bool driverHonoured;
        SwapPacing expected;
    } cases[] = {
        {1, true, SwapPacing::kDriver},
        {1, false, SwapPacing::kOwnSleep},
        {0, true, SwapPacing::kNone},
        {0, false, SwapPacing::kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << (c.driverHonoured ? " honoured" : ""));
        EXPECT_EQ(wgl::PacingFor(c.interval, c.driverHonoured), c.expected);
    }
}

TEST(RefreshDeadline, KeepsOnePeriodApartAndStartsAfreshWhenAPeriodLate) {
    using Clock = wgl::RefreshDeadline::Clock;
    const Clock::duration period = std::chrono::milliseconds(10);
    const struct {
        int nowMs;
        int deadlineMs;
    } steps[] = {
        {100, 100},  // the first frame goes at once
        {103, 110},  // then one period after the one before, whatever the frame took
        {112, 120}, {125, 130},
        {145, 140},  // late by less than a period: at once, and the next keeps the old beat
        {146, 150}, {175, 175},  // more than a period late: afresh from now, no burst to catch up
        {177, 185},
    };
    wgl::RefreshDeadline deadline;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.nowMs);
        const Clock::time_point now{std::chrono::milliseconds(s.nowMs)};
        EXPECT_EQ(deadline.Next(now, period),
                  Clock::time_point{std::chrono::milliseconds(s.deadlineMs)});
    }
}

class SwapIntervalTest : public GlWindowTest {};

TEST_F(SwapIntervalTest, ARefusedIntervalOfOneIsKeptByTheStandInAndZeroIsNot) {
    FaultScope refused("SDL_GL_SetSwapInterval", 1, 1000);
    const HGLRC context = wglCreateContext(mainDC);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(mainDC, context));
    EXPECT_EQ(wgl::CurrentSwapPacing(), SwapPacing::kOwnSleep) << "a new context asks for 1";

    EXPECT_FALSE(wglSwapIntervalEXT(0));
    EXPECT_EQ(wgl::CurrentSwapPacing(), SwapPacing::kNone);
    EXPECT_TRUE(SwapBuffers(mainDC));
    EXPECT_FALSE(wglSwapIntervalEXT(1));
    EXPECT_EQ(wgl::CurrentSwapPacing(), SwapPacing::kOwnSleep);
    EXPECT_TRUE(SwapBuffers(mainDC));

    ASSERT_TRUE(wglMakeCurrent(mainDC, glContext));
    EXPECT_TRUE(wglDeleteContext(context));
}

}  // namespace
