// A presenter puts one program's windows on a real display system and turns that system's
// events into window messages. Each program installs one at start-up (win32/sdl/install.h for
// the game's OpenGL window, win32/console/install.h for the relay's console window). Without
// one, windows exist but are not shown.
#pragma once

#include "win32/window.h"

namespace win32 {

class Presenter {
  public:
    virtual ~Presenter() = default;

    // Puts a new window on the display; false when the display cannot take it.
    virtual bool Create(Window& window) = 0;
    virtual void Destroy(Window& window) = 0;
    virtual void Show(Window& window, bool visible) = 0;
    virtual void Focus(Window&) {}
    virtual void TitleChanged(Window&) {}
    // Turns the display's pending events into messages for the calling thread's windows.
    virtual void Pump() = 0;
    // How long GetMessageA sleeps between pumps while its queue is empty; negative: until a
    // message arrives, for a presenter that posts one when its display has events.
    virtual int IdleWaitMilliseconds() const { return 10; }
    virtual LONG ChangeDisplayMode(const DEVMODEA* mode) = 0;
    virtual void SetCursorVisible(bool) {}
    // Shows a box to the user and sets the button pressed; false when it cannot be shown.
    virtual bool ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type,
                                int& pressed) = 0;
    // Whether a person sees the windows and answers their boxes; false where they only reach a
    // log, as a service's windows do.
    virtual bool Attended() const { return true; }
};

void InstallPresenter(Presenter* presenter);
Presenter* CurrentPresenter();

// Whether the program's windows and message boxes reach a person; false without a presenter.
inline bool WindowsAttended() {
    Presenter* presenter = CurrentPresenter();
    return presenter != nullptr && presenter->Attended();
}

// Registers a predefined window class, such as a presenter's list box and edit controls.
void RegisterSystemClass(const char* name, WNDPROC proc);

}  // namespace win32
