// Log lines from Pelter8's threads reach the list without either thread waiting on the other.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "log.h"
#include "relay_fixture.h"
#include "relay_window.h"

namespace {

using LogTest = RelayWindowTest;

TEST_F(LogTest, LinesFromOtherThreadsArriveInTheirOrder) {
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    size_t before = Log().size();
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                AddLogLine(logList,
                           ("thread " + std::to_string(t) + " line " + std::to_string(i)).c_str());
        });
    ASSERT_TRUE(PumpUntil([&] { return Log().size() == before + kThreads * kLines; }))
        << Log().size();
    for (std::thread& w : writers)
        w.join();
    std::vector<int> next(kThreads, 0);
    std::vector<std::string> lines = Log();
    for (size_t i = before; i < lines.size(); ++i) {
        int t = 0, line = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "thread %d line %d", &t, &line), 2);
        EXPECT_EQ(line, next[static_cast<size_t>(t)]++);
    }
}

// However far a flood from another thread outruns the list's thread, what waits is bounded:
// the first lines are kept in order, one note counts the rest, and the count starts afresh.
TEST_F(LogTest, AFloodIsCountedInsteadOfKept) {
    constexpr int kFlood = 100'000;
    size_t before = Log().size();
    std::thread([] {
        for (int i = 0; i < kFlood; ++i)
            AddLogLine(logList, ("shot " + std::to_string(i)).c_str());
    }).join();
    PumpFor(0);
    std::vector<std::string> lines = Log();
    ASSERT_GT(lines.size(), before + 1);
    size_t kept = lines.size() - before - 1;
    ASSERT_LT(kept, static_cast<size_t>(kFlood)) << "the whole flood was kept";
    for (size_t i = 0; i < kept; ++i)
        ASSERT_EQ(lines[before + i], "shot " + std::to_string(i));
    EXPECT_EQ(lines.back(),
              "(" + std::to_string(kFlood - kept) + " log lines dropped: too many at once)");

    std::thread([] { AddLogLine(logList, "after the flood"); }).join();
    PumpFor(0);
    EXPECT_EQ(Log().back(), "after the flood");
}

// Handler threads keep logging while the window's destruction closes the session and waits
// for them; neither side may wait for the other.
TEST_F(LogTest, ClosingTheSessionWhileHandlersLogNeverDeadlocks) {
    ASSERT_GE(hrHostGame(window), 0);
    std::vector<TestClient*> shooters;
    for (const char* name : {"red", "blue", "green"})
        shooters.push_back(&Connect(name));
    std::atomic<bool> firing{true};
    std::vector<std::thread> triggers;
    for (TestClient* shooter : shooters)
        triggers.emplace_back([&, shooter] {
            while (firing) {
                shooter->Send(MakeBulletMessage({0, 0, 0}, {1, 0, 0}));
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    ASSERT_TRUE(PumpUntil([&] { return LogCount("Bullet Fired") > 100; }));

    std::atomic<bool> closed{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !closed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!closed) {
            std::fprintf(stderr, "closing the session deadlocked\n");
            std::abort();
        }
    });
    EXPECT_TRUE(DestroyWindow(window));
    closed = true;
    watchdog.join();
    firing = false;
    for (std::thread& t : triggers)
        t.join();
    MSG msg;
    bool quit = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        quit = quit || msg.message == WM_QUIT;
    EXPECT_TRUE(quit);
    EXPECT_EQ(server, nullptr);
}

}  // namespace
