#include <gtest/gtest.h>

#include <vector>

#include "shell/main_window.h"
#include "testing/testing.h"
#include "win32/sdl/sdl_presenter.h"
#include "world/input_manager.h"

namespace {

std::vector<DWORD> downs;
std::vector<DWORD> ups;

// Key events pushed into SDL's queue reach the device exactly as real key presses do.
class Keyboard : public ::testing::Test {
  protected:
    void SetUp() override {
        downs.clear();
        ups.clear();
        ASSERT_TRUE(CreateMainWindow("OpenGL", 800, 600, 32, false));
        windowId = SDL_GetWindowID(win32::sdl::NativeWindow(mainWindow));
        ASSERT_EQ(input.Init(mainWindow), 0);
        input.SetKeyDownCallback([](DWORD key) { downs.push_back(key); });
        input.SetKeyUpCallback([](DWORD key) { ups.push_back(key); });
        Focus(true);
        input.Poll(mainWindow);  // takes the device now that the window has the focus
    }
    void TearDown() override {
        input.Release();
        DestroyMainWindow();
    }

    void Key(SDL_Scancode scancode, bool pressed) {
        SDL_Event event{};
        event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = windowId;
        event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        SDL_PushEvent(&event);
    }
    void Focus(bool gained) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = windowId;
        event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&event);
        Pump();
    }
    void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    void PollAfterPump() {
        Pump();
        input.Poll(mainWindow);
    }

    platform::testing::MessageBoxRecorder boxes;
    Uint32 windowId = 0;
    InputManager input;
};

TEST_F(Keyboard, PressAndReleaseBetweenPollsCallsBothButLeavesTheKeyUp) {
    Key(SDL_SCANCODE_W, true);
    Key(SDL_SCANCODE_W, false);
    PollAfterPump();
    EXPECT_EQ(downs, std::vector<DWORD>{DIK_W});
    EXPECT_EQ(ups, std::vector<DWORD>{DIK_W});
    EXPECT_EQ(input.keys[DIK_W], 0);

    Key(SDL_SCANCODE_LALT, true);
    Key(SDL_SCANCODE_F4, true);
    PollAfterPump();
    EXPECT_EQ(input.keys[DIK_LMENU], 1);
    EXPECT_EQ(input.keys[DIK_RMENU], 0);
    EXPECT_EQ(input.keys[DIK_F4], 1);
}

TEST_F(Keyboard, MoreEventsThanTheBufferHoldsDropTheBatch) {
    Key(SDL_SCANCODE_A, true);
    PollAfterPump();
    for (int i = 0; i < 9; ++i) {
        Key(SDL_SCANCODE_D, true);
        Key(SDL_SCANCODE_D, false);
    }
    PollAfterPump();
    EXPECT_EQ(input.keys[DIK_A], 1);
    EXPECT_TRUE(ups.empty());
    Key(SDL_SCANCODE_A, false);
    PollAfterPump();
    EXPECT_EQ(input.keys[DIK_A], 0);
}

TEST_F(Keyboard, FocusLossKeepsTheTableAndTheDeviceComesBack) {
    Key(SDL_SCANCODE_W, true);
    PollAfterPump();
    ASSERT_EQ(input.keys[DIK_W], 1);
    Focus(false);
    Key(SDL_SCANCODE_W, false);  // released while another window has the keyboard
    PollAfterPump();
    PollAfterPump();
    EXPECT_EQ(input.keys[DIK_W], 1);
    EXPECT_TRUE(ups.empty());

    Focus(true);
    input.Poll(mainWindow);
    Key(SDL_SCANCODE_W, true);
    Key(SDL_SCANCODE_W, false);
    PollAfterPump();
    EXPECT_EQ(input.keys[DIK_W], 0);
}

TEST(KeyboardWithoutDevice, PollDoesNothingAndReleaseIsSafe) {
    InputManager input;
    input.Release();
    EXPECT_EQ(input.Poll(nullptr), 0);
    platform::testing::FaultScope fault("DirectInput8Create");
    EXPECT_LT(input.Init(nullptr), 0);
    EXPECT_EQ(input.Poll(nullptr), 0);
    input.Release();
    input.Release();
}

}  // namespace
