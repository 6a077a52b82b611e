/*
 * Shows top-level windows through SDL2 and turns SDL events into posted window messages and direct
 * calls to keyboard listeners. Video starts with the first call that needs it, and the thread that
 * started it is the one whose Pump calls have an effect. Each native window stores its handle as
 * SDL window data, which leads events back to the window; the window owns its native counterpart
 * through its `presented` state. A display mode chosen through ChangeDisplayMode is only
 * remembered, and applies to popup windows created afterwards.
 */
#include "win32/sdl/sdl_presenter.h"

#include <signal.h>
#include <strings.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "win32/kernel.h"
#include "win32/presenter.h"
#include "win32/sdl/install.h"
#include "win32/sdl/x11_connection_loss.h"

namespace win32::sdl {

namespace {

// A termination request (SIGTERM, SIGINT, SIGHUP) closes the windows like their close boxes.
volatile sig_atomic_t terminationRequested = 0;

// Only sets a flag, since posting a message takes locks and a signal handler must not do that.
// Pump does the rest.
void RequestTermination(int) {
    terminationRequested = 1;
}

void CatchTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = RequestTermination;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// Owns the native window, so dropping a window's `presented` state also removes it from the
// display.
struct SdlWindowState : PresentedState {
    SDL_Window* native = nullptr;
    ~SdlWindowState() override {
        if (native != nullptr)
            SDL_DestroyWindow(native);
    }
};

// Null for a window that has no native counterpart, such as a child window; the callers then do
// nothing.
SdlWindowState* StateOf(Window& window) {
    return dynamic_cast<SdlWindowState*>(window.presented.get());
}

class SdlPresenter final : public Presenter {
  public:
    bool Create(Window& window) override {
        // Child windows succeed without a native window, so they exist for the program but SDL
        // does not know them.
        if ((window.style & WS_CHILD) != 0)
            return true;
        if (!VideoReady())
            return false;
        // These must be set before the window is created, because SDL uses them to choose its
        // pixel format.
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
        bool popup = (window.style & WS_POPUP) != 0;
        if (popup)
            flags |= SDL_WINDOW_BORDERLESS;
        if ((window.style & WS_THICKFRAME) != 0)
            flags |= SDL_WINDOW_RESIZABLE;
        // Only a popup goes full screen, and only if a mode was chosen before it was created.
        // Other windows stay on the desktop whatever the mode.
        if (popup && fullscreenMode_)
            flags |= SDL_WINDOW_FULLSCREEN;
        SDL_Window* native =
            SDL_CreateWindow(window.title.c_str(), window.x, window.y, std::max(window.width, 1),
                             std::max(window.height, 1), flags);
        if (native == nullptr)
            return false;
        // The flag alone does not say which mode to use; this gives the window the remembered one
        // while it is still hidden.
        if (popup && fullscreenMode_)
            SDL_SetWindowDisplayMode(native, &*fullscreenMode_);
        auto state = std::make_unique<SdlWindowState>();
        state->native = native;
        window.presented = std::move(state);
        // WindowOf and TopLevelWindows read this back; without it, events for the window would
        // find no handle and be dropped.
        SDL_SetWindowData(native, kHandleKey, window.handle);
        natives_.push_back(native);
        return true;
    }

    void Destroy(Window& window) override {
        SdlWindowState* s = StateOf(window);
        if (s == nullptr)
            return;
        // The native pointer must leave the list before the reset below destroys it, or
        // TopLevelWindows would ask SDL about a dead window.
        std::erase(natives_, s->native);
        if (focused_ == window.handle)
            focused_ = nullptr;
        window.presented.reset();
    }

    void Show(Window& window, bool visible) override {
        if (SdlWindowState* s = StateOf(window))
            visible ? SDL_ShowWindow(s->native) : SDL_HideWindow(s->native);
    }

    void Focus(Window& window) override {
        if (SdlWindowState* s = StateOf(window))
            SDL_RaiseWindow(s->native);
    }

    void TitleChanged(Window& window) override {
        if (SdlWindowState* s = StateOf(window))
            SDL_SetWindowTitle(s->native, window.title.c_str());
    }

    void Pump() override {
        // SDL expects its events to be polled on the thread that started video, so calls from
        // other threads return without effect.
        if (!videoUp_ || std::this_thread::get_id() != videoThread_)
            return;
        if (terminationRequested != 0) {
            // Cleared before posting, so a signal that arrives meanwhile is kept for the next
            // pump. Several signals between two pumps count as one request.
            terminationRequested = 0;
            for (HWND w : TopLevelWindows())
                Post(w, WM_CLOSE, 0, 0);
        }
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
            Translate(event);
    }

    LONG ChangeDisplayMode(const DEVMODEA* mode) override {
        // No mode means back to the desktop: later popups are created borderless but not full
        // screen.
        if (mode == nullptr) {
            fullscreenMode_.reset();
            return DISP_CHANGE_SUCCESSFUL;
        }
        if (!VideoReady())
            return DISP_CHANGE_FAILED;
        // Searches the first display and takes the first mode that fits. A field not flagged in
        // dmFields matches anything, so a request for width 640 alone accepts any height and
        // depth.
        for (int i = 0, n = SDL_GetNumDisplayModes(0); i < n; ++i) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(0, i, &m) != 0)
                continue;
            bool sizeMatches = (mode->dmFields & DM_PELSWIDTH) == 0 ||
                               static_cast<DWORD>(m.w) == mode->dmPelsWidth;
            sizeMatches = sizeMatches && ((mode->dmFields & DM_PELSHEIGHT) == 0 ||
                                          static_cast<DWORD>(m.h) == mode->dmPelsHeight);
            // 32 bits per pixel is 24 bits of colour and 8 unused: SDL counts 24.
            DWORD depth = SDL_BITSPERPIXEL(m.format) == 24 ? 32 : SDL_BITSPERPIXEL(m.format);
            bool depthMatches =
                (mode->dmFields & DM_BITSPERPEL) == 0 || depth == mode->dmBitsPerPel;
            if (sizeMatches && depthMatches) {
                fullscreenMode_ = m;
                return DISP_CHANGE_SUCCESSFUL;
            }
        }
        return DISP_CHANGE_BADMODE;
    }

    void SetCursorVisible(bool visible) override {
        if (videoUp_)
            SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    }

    bool ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type,
                        int& pressed) override {
        if (!VideoReady())
            return false;
        std::vector<SDL_MessageBoxButtonData> buttons;
        switch (type & MB_TYPEMASK) {
            case MB_YESNO:
                // The button ids are the Win32 results themselves, so SDL's answer needs no
                // translation. Return picks the first button and Escape the last.
                buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
                           {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"}};
                break;
            case MB_OKCANCEL:
                buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"},
                           {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"}};
                break;
            default:
                buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT |
                                SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                            IDOK, "OK"}};
        }
        UINT icon = type & MB_ICONMASK;
        Uint32 flags = icon == MB_ICONSTOP          ? SDL_MESSAGEBOX_ERROR
                       : icon == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                                    : SDL_MESSAGEBOX_INFORMATION;
        // An owner without a native window gives null here, and the box then appears without a
        // parent.
        SDL_MessageBoxData data{flags,
                                NativeWindow(owner),
                                caption,
                                text,
                                static_cast<int>(buttons.size()),
                                buttons.data(),
                                nullptr};
        if (SDL_ShowMessageBox(&data, &pressed) != 0)
            return false;
        // SDL reports -1 when the box is closed without a choice. That counts as the last button:
        // No, Cancel, or OK when it is the only one.
        if (pressed < 0)
            pressed = buttons.back().buttonid;
        return true;
    }

    void AddListener(KeyboardListener* listener) {
        std::lock_guard lock(listenersMutex_);
        listeners_.push_back(listener);
    }

    void RemoveListener(KeyboardListener* listener) {
        std::lock_guard lock(listenersMutex_);
        std::erase(listeners_, listener);
    }

    HWND Focused() const { return focused_; }

    // Null when SDL no longer knows the id or the window carries no handle.
    HWND WindowOf(Uint32 windowId) const {
        SDL_Window* native = SDL_GetWindowFromID(windowId);
        return native != nullptr ? static_cast<HWND>(SDL_GetWindowData(native, kHandleKey))
                                 : nullptr;
    }

    static constexpr const char* kHandleKey = "hwnd";

  private:
    // Video starts on first use. SDL would quietly pick its offscreen driver when there is no
    // display; a game nobody can see is a failure, unless that driver was asked for by name.
    bool VideoReady() {
        if (videoUp_)
            return true;
        // Closing a window already posts WM_CLOSE through its own event; SDL's additional quit
        // event for the last window would post more.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // Must be set before video starts, or SDL would install its own handlers for SIGINT and
        // SIGTERM and turn them into quit events.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        bool invisible = driver != nullptr &&
                         (strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0);
        // With the variable unset, an offscreen driver counts as failure. With
        // SDL_VIDEODRIVER=offscreen it is accepted, since the names match.
        if (invisible && (asked == nullptr || strcasecmp(asked, driver) != 0)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        CatchTerminationSignals();
        EndProgramWhenX11ConnectionIsLost();
        // Set only after every check has passed, so a failed start is tried again on the next
        // call.
        videoUp_ = true;
        videoThread_ = std::this_thread::get_id();
        return true;
    }

    void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (window != nullptr)
            PostMessageA(window, message, wParam, lParam);
    }

    // Window events become posted messages, which run when the program fetches them. Key events go
    // straight to the listeners during the pump and post nothing. Other event types are dropped.
    void Translate(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                for (HWND w : TopLevelWindows())
                    Post(w, WM_CLOSE, 0, 0);
                break;
            case SDL_WINDOWEVENT:
                TranslateWindowEvent(event.window);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                KeyEvent key{WindowOf(event.key.windowID), event.key.keysym.scancode,
                             event.type == SDL_KEYDOWN, event.key.repeat != 0, event.key.timestamp};
                for (KeyboardListener* l : Listeners())
                    l->OnKey(key);
                break;
            }
            default:
                break;
        }
    }

    void TranslateWindowEvent(const SDL_WindowEvent& e) {
        HWND window = WindowOf(e.windowID);
        // Events can still be queued for a window that has since been destroyed; they end here.
        Window* w = FindWindow(window);
        if (w == nullptr)
            return;
        switch (e.event) {
            case SDL_WINDOWEVENT_CLOSE:
                Post(window, WM_CLOSE, 0, 0);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // Stored at once, ahead of the message, because the restore event below carries no
                // size and reads it from here. A size of 640 by 480 is posted with 640 in the low
                // word and 480 in the high word.
                w->width = e.data1;
                w->height = e.data2;
                Post(window, WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM(static_cast<WORD>(e.data1), static_cast<WORD>(e.data2)));
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                Post(window, WM_SIZE, SIZE_MINIMIZED, 0);
                break;
            case SDL_WINDOWEVENT_RESTORED:
                Post(window, WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM(static_cast<WORD>(w->width), static_cast<WORD>(w->height)));
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_FOCUS_LOST: {
                bool gained = e.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                // A loss clears the focus only if this window still has it. If B's gain arrives
                // before A's loss, B stays focused.
                focused_ = gained ? window : (focused_ == window ? nullptr : focused_);
                Post(window, WM_ACTIVATE, gained ? WA_ACTIVE : WA_INACTIVE, 0);
                for (KeyboardListener* l : Listeners())
                    l->OnFocusChanged(window, gained);
                break;
            }
            default:
                break;
        }
    }

    // Lists handles in order of creation. Returning a copy keeps the callers' loops independent of
    // later changes to `natives_`.
    std::vector<HWND> TopLevelWindows() const {
        std::vector<HWND> result;
        for (SDL_Window* native : natives_)
            if (HWND w = static_cast<HWND>(SDL_GetWindowData(native, kHandleKey)))
                result.push_back(w);
        return result;
    }

    // Returns a copy so that listeners are called without the mutex held; one may add or remove
    // listeners from inside its callback without a deadlock.
    std::vector<KeyboardListener*> Listeners() {
        std::lock_guard lock(listenersMutex_);
        return listeners_;
    }

    bool videoUp_ = false;
    std::thread::id videoThread_;
    // Empty means no full-screen mode is chosen.
    std::optional<SDL_DisplayMode> fullscreenMode_;
    // Not owning: each pointer belongs to its window's SdlWindowState.
    std::vector<SDL_Window*> natives_;
    HWND focused_ = nullptr;
    std::mutex listenersMutex_;
    std::vector<KeyboardListener*> listeners_;
};

// Created on first use, so listeners can be added before the presenter is installed.
SdlPresenter& ThePresenter() {
    static SdlPresenter presenter;
    return presenter;
}

}  // namespace

void InstallPresenter() {
    win32::InstallPresenter(&ThePresenter());
}

void AddKeyboardListener(KeyboardListener* listener) {
    ThePresenter().AddListener(listener);
}
void RemoveKeyboardListener(KeyboardListener* listener) {
    ThePresenter().RemoveListener(listener);
}

// Null at any missing step: an unknown handle, a child window, or one that is not on the display.
SDL_Window* NativeWindow(HWND window) {
    Window* w = FindWindow(window);
    SdlWindowState* s = w != nullptr ? StateOf(*w) : nullptr;
    return s != nullptr ? s->native : nullptr;
}

bool HasKeyboardFocus(HWND window) {
    // The null test matters because `focused_` is null while no window has the focus, and a null
    // handle would otherwise compare equal.
    return window != nullptr && ThePresenter().Focused() == window;
}

}  // namespace win32::sdl
