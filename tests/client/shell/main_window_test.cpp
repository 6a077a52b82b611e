/*
 * Creates and destroys the real main window and checks the boxes shown, the globals left behind
 * and the pixels on screen. A FaultScope makes one named platform call fail while it is in scope,
 * and a MessageBoxRecorder collects the boxes and can supply the answer to a question.
 * CreateMainWindow and DestroyMainWindow work on process-wide state (mainWindow, glContext, mainDC
 * and the window class "OpenGL"), so a test has to leave that state empty for the next one. The
 * OpenWindow fixture does this for the tests that start with a window already open.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

#include "shell/main_window.h"
#include "shell/message_loop.h"
#include "shell/startup.h"
#include "testing/testing.h"

namespace {

using platform::testing::FaultScope;
using platform::testing::MessageBoxRecorder;

constexpr UINT kExclamation = MB_OK | MB_ICONEXCLAMATION;

// True when nothing of a window is left: the class can be registered again.
bool NothingLeftAlive() {
    // The stored handle alone proves nothing, since it may be non-null after its window is gone,
    // so IsWindow decides.
    if (mainWindow != nullptr && IsWindow(mainWindow))
        return false;
    WNDCLASSA probe{};
    probe.lpfnWndProc = DefWindowProcA;
    probe.hInstance = GetModuleHandleA(nullptr);
    probe.lpszClassName = "OpenGL";
    // Registering fails while the same module still has a class of this name, which makes the
    // probe a test for a leftover class. It is unregistered straight away so that the next
    // CreateMainWindow can register its own.
    if (RegisterClassA(&probe) == 0)
        return false;
    UnregisterClassA("OpenGL", GetModuleHandleA(nullptr));
    return wglGetCurrentContext() == nullptr;
}

TEST(MainWindow, EachCreationFailureShowsItsBoxOnceAndLeavesNothing) {
    struct Case {
        const char* call;
        const char* text;
    };
    const Case cases[] = {
        {"RegisterClassA", "Failed To Register The Window Class."},
        {"CreateWindowExA", "Window Creation Error."},
        {"GetDC", "Can't Create A GL Device Context."},
        {"ChoosePixelFormat", "Can't Find A Suitable PixelFormat."},
        {"SetPixelFormat", "Can't Set The PixelFormat."},
        {"wglCreateContext", "Can't Create A GL Rendering Context."},
        {"wglMakeCurrent", "Can't Activate The GL Rendering Context."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        MessageBoxRecorder boxes;
        {
            // The fault ends with this block, because NothingLeftAlive calls RegisterClassA itself
            // and needs the real result.
            FaultScope fault(c.call);
            EXPECT_FALSE(CreateMainWindow("OpenGL", 800, 600, 32, false));
        }
        auto shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(shown[0].caption, "ERROR");
        EXPECT_EQ(shown[0].style, kExclamation);
        EXPECT_EQ(shown[0].owner, nullptr);
        EXPECT_TRUE(NothingLeftAlive());
    }
}

// Answering no gives a second, closing box and no window. Answering yes falls back to a window of
// the same size, clears the fullscreen global and shows no further box.
TEST(MainWindow, RefusedFullscreenAsksAndFollowsTheAnswer) {
    {
        MessageBoxRecorder boxes(IDNO);
        FaultScope fault("ChangeDisplaySettingsA");
        EXPECT_FALSE(CreateMainWindow("OpenGL", 800, 600, 32, true));
        auto shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].caption, "Psh");
        EXPECT_EQ(shown[0].style, MB_YESNO | MB_ICONEXCLAMATION);
        EXPECT_EQ(shown[1].text, "Program Will Now Close.");
        EXPECT_EQ(shown[1].style, MB_OK | MB_ICONSTOP);
        EXPECT_TRUE(NothingLeftAlive());
    }
    MessageBoxRecorder boxes(IDYES);
    FaultScope fault("ChangeDisplaySettingsA");
    ASSERT_TRUE(CreateMainWindow("OpenGL", 800, 600, 32, true));
    EXPECT_FALSE(fullscreen);
    DestroyMainWindow();
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST(MainWindow, TeardownFailuresAreReportedAndTeardownGoesOn) {
    struct Case {
        const char* call;
        const char* text;
    };
    const Case cases[] = {
        {"wglMakeCurrent", "Release Of DC And RC Failed."},
        {"wglDeleteContext", "Release Rendering Context Failed."},
        {"ReleaseDC", "Release Device Context Failed."},
        {"DestroyWindow", "Could Not Release hWnd."},
        {"UnregisterClassA", "Could Not Unregister Class."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        MessageBoxRecorder boxes;
        ASSERT_TRUE(CreateMainWindow("OpenGL", 800, 600, 32, false));
        // The handles are copied first because teardown clears glContext, and the cleanup below
        // still needs whatever a failed call did not release.
        HWND window = mainWindow;
        HGLRC context = glContext;
        {
            FaultScope fault(c.call);
            // A failure count of 0 makes this scope only count calls. Unregistering the class is
            // the last case in the table, so one call to it shows that teardown ran on past the
            // failed step.
            FaultScope unregister("UnregisterClassA", 1, 0);
            DestroyMainWindow();
            EXPECT_EQ(unregister.Calls(), 1) << "teardown stopped early";
        }
        auto shown = boxes.Boxes();
        // One failure may cause another: a window that was not destroyed keeps its class in use,
        // so unregistering fails too. Only the first box is tied to the injected fault.
        ASSERT_GE(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(shown[0].caption, "SHUTDOWN ERROR");
        EXPECT_EQ(shown[0].style, MB_OK | MB_ICONINFORMATION);
        EXPECT_EQ(glContext, nullptr);
        // Whatever the failed call left behind.
        if (std::string(c.call) == "wglDeleteContext")
            wglDeleteContext(context);
        // The window has to go before its class, which cannot be unregistered while a window still
        // uses it. Where teardown already did the work, the unregister call below fails
        // harmlessly.
        if (IsWindow(window))
            DestroyWindow(window);
        UnregisterClassA("OpenGL", GetModuleHandleA(nullptr));
    }
}

class OpenWindow : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(CreateMainWindow("OpenGL", 800, 600, 32, false)); }
    void TearDown() override {
        // A test that ran the message loop to its end has already destroyed the window and left
        // mainWindow null.
        if (mainWindow != nullptr)
            DestroyMainWindow();
    }
    // As a member it records from before SetUp until after TearDown, so boxes from creation and
    // teardown are caught as well.
    MessageBoxRecorder boxes;
};

TEST_F(OpenWindow, ShowingSetsTheViewportAndZeroHeightBecomesOne) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    // The low word carries the width and the high word the height, so this reports 800 by 0. The
    // viewport height must then read 1.
    EXPECT_EQ(SendMessageA(mainWindow, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(800, 0)), 0);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[3], 1);
}

TEST_F(OpenWindow, PowerSavingCommandsAreSwallowedOthersReachTheDefault) {
    MSG msg;
    EXPECT_EQ(MainWindowProc(mainWindow, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    EXPECT_EQ(MainWindowProc(mainWindow, WM_SYSCOMMAND, SC_MONITORPOWER, 0), 0);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // The default procedure turns the close command into WM_CLOSE, which quits.
    MainWindowProc(mainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    // Taking WM_QUIT out of the queue also keeps it from ending a message loop that a later test
    // runs on this thread. Closing only asks to quit; the window lives on until TearDown destroys
    // it.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_TRUE(IsWindow(mainWindow));
}

TEST_F(OpenWindow, CloseEndsTheLoopAndReleasesWithoutABox) {
    InputManager input;
    theInput = &input;
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(NothingLeftAlive());
}

// Activation changes nothing: the window answers it with 0 and the game plays on in the
// background, its frames acting on the keys held (here a shot, then Alt+F4).
TEST_F(OpenWindow, TheGamePlaysOnWhenTheWindowIsDeactivated) {
    for (WPARAM state : {WA_INACTIVE, WA_ACTIVE})
        EXPECT_EQ(MainWindowProc(mainWindow, WM_ACTIVATE, state, 0), 0);
    InputManager input;
    NetConnection net;
    Game game(&input, &net);
    theInput = &input;
    theGame = &game;
    // The keys stay down for the whole loop. Alt+F4 is what ends it, as no WM_CLOSE is posted
    // here, and the ammo count shows that the shot was acted on too.
    input.keys[DIK_J] = input.keys[DIK_LMENU] = input.keys[DIK_F4] = 1;
    PostMessageA(mainWindow, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_EQ(game.Ammo(), 9);
    // Both globals point at locals of this test and must not outlive them.
    theGame = nullptr;
    theInput = nullptr;
}

TEST_F(OpenWindow, AFrameReachesTheWindow) {
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    MSG msg;
    // Pending messages are dispatched before each frame so that the window is handled as in a
    // running program while it is drawn.
    for (int frame = 0; frame < 3; ++frame) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        glClear(GL_COLOR_BUFFER_BIT);
        glFlush();
        ASSERT_TRUE(SwapBuffers(mainDC));
    }
    glFinish();
    // Read what the X server shows, not what GL holds: the window sits at the top left.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), 400, 300, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // The point read is the middle of the 800 by 600 window. The mask drops bits above the 24
    // colour bits, leaving pure green.
    EXPECT_EQ(XGetPixel(image, 0, 0) & 0xFFFFFF, 0x00FF00u);
    XDestroyImage(image);
    XCloseDisplay(display);
}

}  // namespace
