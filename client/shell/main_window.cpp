/*
 * Creates the OpenGL window and tears it down, keeping its handles in globals that both paths
 * share. CreateMainWindow registers the class, switches the display mode if asked, then makes the
 * window, device context, pixel format and GL context in turn. From the window onwards, a failing
 * step goes through DestroyMainWindow, which undoes what exists by then. MainWindowProc answers
 * the window's messages and fits the viewport and projection to its size.
 */
#include "shell/main_window.h"

// A null window, device context or GL context means there is nothing to release; DestroyMainWindow
// goes by that.
HWND mainWindow = nullptr;
HDC mainDC = nullptr;
HGLRC glContext = nullptr;
HINSTANCE appInstance = nullptr;
bool fullscreen = false;

namespace {

constexpr const char* kClassName = "OpenGL";

void CreationError(const char* text) {
    MessageBoxA(nullptr, text, "ERROR", MB_OK | MB_ICONEXCLAMATION);
}

void ShutdownError(const char* text) {
    MessageBoxA(nullptr, text, "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION);
}

// Undoes the window so far, then reports the step that failed.
bool FailCreation(const char* text) {
    // Handles not made yet are still null and are skipped, so one call serves every step after the
    // class is registered.
    DestroyMainWindow();
    CreationError(text);
    return false;
}

PIXELFORMATDESCRIPTOR PixelFormatFor(int bits) {
    PIXELFORMATDESCRIPTOR descriptor{};
    descriptor.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    // The depth goes into a single byte, so bits must not exceed 255.
    descriptor.cColorBits = static_cast<BYTE>(bits);
    descriptor.cDepthBits = 16;
    descriptor.iLayerType = PFD_MAIN_PLANE;
    return descriptor;
}

void SetViewport(int width, int height) {
    // A window can shrink to no height, and the aspect ratio below divides by it.
    if (height == 0)
        height = 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The aspect ratio follows the window: 800 by 600 gives 1.333, with 45 degrees as the vertical
    // angle. SphereBatch recognises a perspective matrix like this one and reads the near plane
    // back from it.
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height), 0.1f, 200.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

}  // namespace

bool CreateMainWindow(const char* title, int width, int height, int bits, bool fullscreenWanted) {
    RECT rect{0, 0, width, height};
    // DestroyMainWindow reads this flag to decide whether to restore the display mode and the
    // cursor, so it must tell what was really done, not what was asked for.
    fullscreen = fullscreenWanted;
    appInstance = GetModuleHandleA(nullptr);

    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = appInstance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    if (RegisterClassA(&windowClass) == 0) {
        CreationError("Failed To Register The Window Class.");
        return false;
    }

    if (fullscreen) {
        DEVMODEA mode{};
        mode.dmSize = sizeof(DEVMODEA);
        mode.dmPelsWidth = static_cast<DWORD>(width);
        mode.dmPelsHeight = static_cast<DWORD>(height);
        mode.dmBitsPerPel = static_cast<DWORD>(bits);
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
            if (MessageBoxA(nullptr,
                            "The Requested Fullscreen Mode Is Not Supported By\n"
                            "Your Video Card. Use Windowed Mode Instead?",
                            "Psh", MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
                // Falls through to the windowed styles below; with the flag cleared, teardown
                // leaves the display mode and the cursor alone.
                fullscreen = false;
            } else {
                MessageBoxA(nullptr, "Program Will Now Close.", "ERROR", MB_OK | MB_ICONSTOP);
                // Only the class exists at this point. FailCreation would also show a cursor that
                // has not been hidden yet, as the flag is still set.
                UnregisterClassA(kClassName, appInstance);
                return false;
            }
        }
    }

    DWORD exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
    DWORD style = WS_OVERLAPPEDWINDOW;
    if (fullscreen) {
        exStyle = WS_EX_APPWINDOW;
        style = WS_POPUP;
        // ShowCursor keeps a count, so this call is paired with the ShowCursor(TRUE) in
        // DestroyMainWindow.
        ShowCursor(FALSE);
    }
    // Grows the rectangle by the frame so that the client area gets the requested size. Its left
    // and top can turn negative, which is why the window's size is taken as differences: -8 to 648
    // makes 656 wide for a 640 client.
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);

    mainWindow = CreateWindowExA(
        exStyle, kClassName, title, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
        rect.right - rect.left, rect.bottom - rect.top, nullptr, 0, appInstance, nullptr);
    if (mainWindow == nullptr)
        return FailCreation("Window Creation Error.");
    mainDC = GetDC(mainWindow);
    if (mainDC == nullptr)
        return FailCreation("Can't Create A GL Device Context.");
    PIXELFORMATDESCRIPTOR descriptor = PixelFormatFor(bits);
    // The descriptor is a request: the closest format offered is chosen, which may differ from it.
    int format = ChoosePixelFormat(mainDC, &descriptor);
    if (format == 0)
        return FailCreation("Can't Find A Suitable PixelFormat.");
    // Must come before wglCreateContext, which makes a context for the pixel format the device
    // context has.
    if (!SetPixelFormat(mainDC, format, &descriptor))
        return FailCreation("Can't Set The PixelFormat.");
    glContext = wglCreateContext(mainDC);
    if (glContext == nullptr)
        return FailCreation("Can't Create A GL Rendering Context.");
    if (!wglMakeCurrent(mainDC, glContext))
        return FailCreation("Can't Activate The GL Rendering Context.");

    // The window is shown only once the context is current, because WM_SIZE leads to GL calls in
    // SetViewport.
    ShowWindow(mainWindow, SW_SHOW);
    SetForegroundWindow(mainWindow);
    SetFocus(mainWindow);
    return true;
}

void DestroyMainWindow() {
    if (fullscreen) {
        ChangeDisplaySettingsA(nullptr, 0);
        ShowCursor(TRUE);
    }
    // The handles go in the reverse order of their making: the context while its device context is
    // still held, and that one while the window it is released from still exists.
    if (glContext != nullptr) {
        if (!wglMakeCurrent(nullptr, nullptr))
            ShutdownError("Release Of DC And RC Failed.");
        if (!wglDeleteContext(glContext))
            ShutdownError("Release Rendering Context Failed.");
        glContext = nullptr;
    }
    // Released handles are cleared whether or not the release succeeded, so that a second
    // teardown never works on a stale handle.
    if (mainDC != nullptr) {
        if (!ReleaseDC(mainWindow, mainDC))
            ShutdownError("Release Device Context Failed.");
        mainDC = nullptr;
    }
    if (mainWindow != nullptr) {
        if (!DestroyWindow(mainWindow))
            ShutdownError("Could Not Release hWnd.");
        mainWindow = nullptr;
    }
    // The class goes last, since it cannot be unregistered while a window of it exists.
    if (!UnregisterClassA(kClassName, appInstance)) {
        ShutdownError("Could Not Unregister Class.");
        appInstance = nullptr;
    }
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ACTIVATE:
            return 0;
        case WM_SYSCOMMAND:
            // Returning here keeps the default handler from starting the screen saver or powering
            // down the monitor; other system commands still reach it.
            if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER)
                return 0;
            break;
        case WM_CLOSE:
            // Only asks the message loop to end. Not passing the message on keeps the default
            // handler from destroying the window, so the handles stay valid until
            // DestroyMainWindow.
            PostQuitMessage(0);
            return 0;
        case WM_SIZE:
            // The new client size is packed into lParam, width in the low word and height in the
            // high one: 0x02580320 is 800 by 600.
            SetViewport(LOWORD(static_cast<DWORD_PTR>(lParam)),
                        HIWORD(static_cast<DWORD_PTR>(lParam)));
            return 0;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
