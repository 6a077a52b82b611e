/*
 * Exercises the window message queue: posting, sending between threads, quitting, closing, first
 * showing and the queue's limit. Each test gets a fresh window whose procedure records every
 * message it receives and passes nearly all on to the default procedure, so tests can judge both
 * what the queue hands out and what reached the window. The record is a plain global without a
 * lock, which works because the procedure runs on the thread that owns the window.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "win32/windows.h"

namespace {

std::vector<UINT> seen;
std::thread::id doublingThread;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back(message);
    // This one message is answered here: the sender gets twice wParam, and the thread that ran the
    // procedure is noted.
    if (message == WM_USER + 1) {
        doublingThread = std::this_thread::get_id();
        return static_cast<LRESULT>(wParam * 2);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class Messages : public ::testing::Test {
  protected:
    void SetUp() override {
        seen.clear();
        WNDCLASSA c{};
        c.lpfnWndProc = RecordingProc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "Recorder";
        ASSERT_NE(RegisterClassA(&c), 0);
        window = CreateWindowExA(0, "Recorder", "title", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200,
                                 nullptr, 0, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // A test may have destroyed the window already. It must be gone before the class is
        // unregistered, which is refused while a window of the class exists.
        if (IsWindow(window))
            DestroyWindow(window);
        EXPECT_TRUE(UnregisterClassA("Recorder", GetModuleHandleA(nullptr)));
    }
    HWND window = nullptr;
};

TEST_F(Messages, PostedFromAnotherThreadArriveInOrderThenQuit) {
    std::thread poster([&] {
        PostMessageA(window, WM_USER + 5, 1, 0);
        PostMessageA(window, WM_USER + 5, 2, 0);
    });
    // Joining first makes sure both posts are queued before the quit is requested.
    poster.join();
    PostQuitMessage(7);
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 1u);
    DispatchMessageA(&msg);
    // This message is taken but not dispatched, so only the first post reaches the window
    // procedure.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    // The quit comes once every posted message is gone, and only once.
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(seen.back(), WM_USER + 5);
}

TEST_F(Messages, SentFromAnotherThreadRunsOnTheOwnerThread) {
    std::atomic<LRESULT> result = 0;
    std::thread sender([&] { result = SendMessageA(window, WM_USER + 1, 21, 0); });
    MSG msg;
    // A message sent from another thread runs only when the owner looks at its queue. Joining the
    // sender without this loop would leave both threads waiting for each other.
    while (result == 0)
        PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    sender.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(doublingThread, std::this_thread::get_id());
}

TEST_F(Messages, CloseDestroysThroughTheDefaultProcedure) {
    // The refused call must leave the class registered, as TearDown still unregisters it.
    EXPECT_FALSE(UnregisterClassA("Recorder", GetModuleHandleA(nullptr)));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_DESTROY), seen.end());
    // A stale handle is refused, not used.
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
    EXPECT_FALSE(DestroyWindow(window));
}

TEST_F(Messages, FirstShowDeliversTheClientSize) {
    ShowWindow(window, SW_SHOW);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_SIZE), 1);
    ShowWindow(window, SW_HIDE);
    ShowWindow(window, SW_SHOW);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_SIZE), 1);
    char title[3];
    // Three bytes hold two characters and the terminator; the count returned leaves the terminator
    // out.
    EXPECT_EQ(GetWindowTextA(window, title, sizeof title), 2);
    EXPECT_STREQ(title, "ti");
}

TEST_F(Messages, QueueHoldsTenThousandPostedMessages) {
    MSG msg;
    // Empties the queue so that the count starts from zero.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    size_t posted = 0;
    // The bound ends the loop even if nothing is refused: posted would then be 10001. It stays at
    // 10000 only when the next post fails.
    while (posted <= 10000 && PostMessageA(window, WM_USER, 0, 0))
        ++posted;
    EXPECT_EQ(posted, 10000u);
    // Taking one message makes room for exactly one more.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(PostMessageA(window, WM_USER, 0, 0));
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

}  // namespace
