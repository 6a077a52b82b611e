/*
 * Runs wrong uses of locks, COM, and handles and checks how each is reported. The same cases serve
 * two kinds of build: where misuse is fatal, the call must abort with the expected text; otherwise
 * it must return its error result and leave the state intact.
 */
#include <gtest/gtest.h>

#include <functional>

#include "com/com.h"
#include "win32/kernel.h"
#include "win32/misuse.h"

namespace {

// Each misuse aborts with its message in strict builds; elsewhere the call gives its documented
// error result (`run` says whether it did).
struct Misuse {
    const char* name;
    std::function<bool()> run;
    // Used as the pattern that the dying process's error output has to match.
    const char* message;
};

TEST(Misuse, IsReportedNotForgiven) {
    // This style starts the test program afresh for each death test instead of only forking, so
    // threads already running in the parent do no harm.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Misuse cases[] = {
        {"lock deleted without being initialised",
         [] {
             CRITICAL_SECTION section;
             DeleteCriticalSection(&section);
             return true;
         },
         "DeleteCriticalSection: the section was never initialised"},
        {"lock deleted twice",
         [] {
             CRITICAL_SECTION section;
             InitializeCriticalSection(&section);
             DeleteCriticalSection(&section);
             // The first deletion puts the section back to uninitialised, hence the same message
             // as in the case above.
             DeleteCriticalSection(&section);
             return true;
         },
         "DeleteCriticalSection: the section was never initialised"},
        {"CoUninitialize without CoInitialize",
         [] {
             CoUninitialize();
             // The unmatched call left the thread uninitialised, not below zero.
             bool first = CoInitialize(nullptr) == S_OK;
             CoUninitialize();
             return first;
         },
         "CoUninitialize: no CoInitialize on this thread to match"},
        {"handle closed twice",
         [] {
             HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
             CloseHandle(event);
             return CloseHandle(event) == FALSE && GetLastError() == ERROR_INVALID_HANDLE;
         },
         "CloseHandle: the handle is not open"},
        {"closed handle waited on",
         [] {
             // Created already set, so a wait on the open event would succeed at once; WAIT_FAILED
             // can only come from the closing.
             HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
             CloseHandle(event);
             return WaitForSingleObject(event, 0) == WAIT_FAILED &&
                    GetLastError() == ERROR_INVALID_HANDLE;
         },
         "WaitForSingleObject: the handle is not open"},
    };
    for (const Misuse& c : cases) {
        SCOPED_TRACE(c.name);
        if (win32::MisuseIsFatal())
            EXPECT_DEATH(c.run(), c.message);
        else
            EXPECT_TRUE(c.run());
    }
}

TEST(Misuse, AClosedEventHandleNeverNamesALaterEvent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HANDLE closed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    // Created straight after the close, when a reused slot would be most likely to give the old
    // value again.
    HANDLE later = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_NE(later, closed);
    if (win32::MisuseIsFatal()) {
        EXPECT_DEATH(SetEvent(closed), "SetEvent: the handle is not open");
    } else {
        EXPECT_FALSE(SetEvent(closed));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    // `later` must still be unset, which shows that the call on the closed handle did not reach
    // it.
    EXPECT_EQ(WaitForSingleObject(later, 0), WAIT_TIMEOUT);
    CloseHandle(later);
}

}  // namespace
