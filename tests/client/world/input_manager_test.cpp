/*
 * Drives InputManager through a real window: key and focus changes go into SDL's event queue, the
 * message loop passes them on, and Poll turns them into the key table and the callbacks, which
 * note each key in downs and ups. A test therefore pumps first and polls second. One test goes
 * below InputManager and reads a DirectInput device itself to check its error codes, and another
 * runs without a device.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/main_window.h"
#include "testing/testing.h"
#include "win32/sdl/sdl_presenter.h"
#include "world/input_manager.h"

namespace {

// The callbacks are lambdas that capture nothing, so they record into these variables, which
// outlive each test and are emptied in SetUp.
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

    // Only queues the event: the key table shows it after the next pump and poll. Focus, by
    // contrast, pumps at once.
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
    // Both events came in one poll and each called its callback; the table holds the state after
    // the last one, so W reads 0.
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
    // Nine press and release pairs are 18 events. ups stays empty although D was released nine
    // times, and A keeps the 1 from the poll before; the next poll takes new events again.
    PollAfterPump();
    EXPECT_EQ(input.keys[DIK_A], 1);
    EXPECT_TRUE(ups.empty());
    Key(SDL_SCANCODE_A, false);
    PollAfterPump();
    EXPECT_EQ(input.keys[DIK_A], 0);
}

// Each poll after the loss, the one told "input lost" and those told "not acquired", asks for
// the device once; the first with the window in front takes it back.
TEST_F(Keyboard, FocusLossKeepsTheTableAndTheDeviceComesBack) {
    Key(SDL_SCANCODE_W, true);
    PollAfterPump();
    ASSERT_EQ(input.keys[DIK_W], 1);
    Focus(false);
    Key(SDL_SCANCODE_W, false);  // released while another window has the keyboard
    // Serves here as a counter of Acquire calls, started after SetUp has taken the device, so the
    // first poll after the loss makes call 1.
    platform::testing::FaultScope acquires("IDirectInputDevice8A::Acquire", 1, 0);
    for (int poll = 1; poll <= 3; ++poll) {
        PollAfterPump();
        EXPECT_EQ(acquires.Calls(), poll);
    }
    EXPECT_EQ(input.keys[DIK_W], 1);
    EXPECT_TRUE(ups.empty());

    Focus(true);
    input.Poll(mainWindow);
    EXPECT_EQ(acquires.Calls(), 4);
    // W still reads 1 because its release during the loss never reached the table; a fresh press
    // and release brings it back to 0.
    Key(SDL_SCANCODE_W, true);
    Key(SDL_SCANCODE_W, false);
    PollAfterPump();
    EXPECT_EQ(acquires.Calls(), 4) << "a device in hand is not asked for again";
    EXPECT_EQ(input.keys[DIK_W], 0);
}

// The device of a window that loses the foreground says so once, at the next read, and then
// that it is not acquired, until it is taken back with the window in front.
TEST_F(Keyboard, ALostDeviceSaysInputLostOnceThenNotAcquired) {
    IDirectInput8A* directInput = nullptr;
    ASSERT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                 reinterpret_cast<void**>(&directInput), nullptr),
              DI_OK);
    IDirectInputDevice8A* device = nullptr;
    ASSERT_EQ(directInput->CreateDevice(GUID_SysKeyboard, &device, nullptr), DI_OK);
    DIPROPDWORD bufferSize{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 16};
    // The data format and the buffer size have to be set before Acquire, as DirectInput refuses to
    // change them on an acquired device.
    ASSERT_EQ(device->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    ASSERT_EQ(device->SetCooperativeLevel(mainWindow, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(device->SetProperty(DIPROP_BUFFERSIZE, &bufferSize.diph), DI_OK);
    ASSERT_EQ(device->Acquire(), DI_OK);

    DIDEVICEOBJECTDATA events[16];
    auto read = [&] {
        // GetDeviceData overwrites count with the number of events it read, so the capacity is set
        // anew for each call.
        DWORD count = 16;
        return device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &count, 0);
    };
    EXPECT_EQ(read(), DI_OK);
    Focus(false);
    EXPECT_EQ(read(), DIERR_INPUTLOST);
    EXPECT_EQ(read(), DIERR_NOTACQUIRED);
    EXPECT_EQ(device->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(read(), DIERR_NOTACQUIRED);
    Focus(true);
    EXPECT_EQ(device->Acquire(), DI_OK);
    EXPECT_EQ(read(), DI_OK);
    device->Release();
    directInput->Release();
}

TEST(KeyboardWithoutDevice, PollDoesNothingAndReleaseIsSafe) {
    InputManager input;
    input.Release();
    EXPECT_EQ(input.Poll(nullptr), 0);
    // With DirectInput8Create failing, Init returns a negative value and Poll still returns 0, as
    // it did before Init.
    platform::testing::FaultScope fault("DirectInput8Create");
    EXPECT_LT(input.Init(nullptr), 0);
    EXPECT_EQ(input.Poll(nullptr), 0);
    input.Release();
    input.Release();
}

}  // namespace
