#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "win32/windows.h"

namespace {

constexpr UINT kAsk = WM_USER + 7;
std::atomic<int> asked{0};

// Answers kAsk with wParam + 1, so a send that reached the window never gives 0.
LRESULT CALLBACK AnsweringProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kAsk) {
        asked.fetch_add(1);
        return static_cast<LRESULT>(wParam + 1);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class WindowThreads : public ::testing::Test {
  protected:
    // Registered once: a window left behind by an ended thread keeps its class registered.
    void SetUp() override {
        asked = 0;
        static const ATOM registered = [] {
            WNDCLASSA c{};
            c.lpfnWndProc = AnsweringProc;
            c.hInstance = GetModuleHandleA(nullptr);
            c.lpszClassName = "Answering";
            return RegisterClassA(&c);
        }();
        ASSERT_NE(registered, 0);
    }
    void TearDown() override {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    static HWND Create(HWND parent = nullptr) {
        return CreateWindowExA(0, "Answering", "", parent ? WS_CHILD : WS_OVERLAPPEDWINDOW, 0, 0,
                               10, 10, parent, 1, GetModuleHandleA(nullptr), nullptr);
    }
};

// The relay's session threads post to GetParent(list) while the UI thread may destroy both.
TEST_F(WindowThreads, SendPostAndGetParentRaceDestroyWindow) {
    HWND parent = Create();
    HWND child = Create(parent);
    ASSERT_NE(child, nullptr);
    constexpr int kSenders = 4;
    std::atomic<int> started{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < kSenders; ++i)
        senders.emplace_back([&] {
            for (;;) {
                started.fetch_add(1);
                if (SendMessageA(child, kAsk, 1, 0) != 2)
                    return;
                PostMessageA(GetParent(child), kAsk, 0, 0);
            }
        });
    MSG msg;
    while (asked.load() < 200)
        PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    // No more pumping: every sender goes on to a send that waits, and the destroy meets them.
    while (started.load() < asked.load() + kSenders)
        std::this_thread::yield();
    EXPECT_TRUE(DestroyWindow(parent));
    // Sends still waiting on the destroyed child are answered with 0, so every sender ends.
    for (std::thread& s : senders)
        s.join();
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(GetParent(child), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowThreads, SendToAWindowWhoseThreadHasEndedGivesZero) {
    std::promise<HWND> made;
    std::atomic<bool> sending{false};
    std::thread owner([&] {
        made.set_value(Create());
        while (!sending.load())
            std::this_thread::yield();
    });
    HWND orphan = made.get_future().get();
    sending = true;
    // Handed over before the owner ends or after: either way no one will answer.
    EXPECT_EQ(SendMessageA(orphan, kAsk, 1, 0), 0);
    owner.join();
    EXPECT_EQ(SendMessageA(orphan, kAsk, 1, 0), 0);
    EXPECT_FALSE(PostMessageA(orphan, kAsk, 0, 0));
    EXPECT_EQ(asked.load(), 0);
}

TEST_F(WindowThreads, AStaleHandleNeverNamesALaterWindow) {
    std::vector<HWND> destroyed;
    std::vector<HDC> staleDCs;
    for (int i = 0; i < 8; ++i) {
        HWND w = Create();
        destroyed.push_back(w);
        staleDCs.push_back(GetDC(w));
        ASSERT_TRUE(DestroyWindow(w));
    }
    std::vector<HWND> live;
    for (int i = 0; i < 8; ++i) {
        live.push_back(Create());
        ASSERT_NE(GetDC(live.back()), nullptr);
    }
    for (HDC stale : staleDCs)
        EXPECT_EQ(WindowFromDC(stale), nullptr);
    for (HWND stale : destroyed) {
        EXPECT_EQ(std::find(live.begin(), live.end(), stale), live.end());
        EXPECT_FALSE(IsWindow(stale));
        EXPECT_EQ(SendMessageA(stale, kAsk, 1, 0), 0);
        EXPECT_FALSE(PostMessageA(stale, kAsk, 0, 0));
        EXPECT_FALSE(DestroyWindow(stale));
    }
    EXPECT_EQ(asked.load(), 0);
    for (HWND w : live) {
        EXPECT_EQ(SendMessageA(w, kAsk, 1, 0), 2);
        DestroyWindow(w);
    }
}

}  // namespace
