// The object behind an HWND, shared by the window core and the presenters.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "win32/user.h"

namespace win32 {

class MessageQueue;

// What a presenter keeps for a window it shows (an SDL window, a terminal area).
struct PresentedState {
    virtual ~PresentedState() = default;
};

struct DeviceContext {
    HWND window;
};

struct Window {
    std::string className;
    UINT classStyle = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    HWND parent = nullptr;
    std::vector<HWND> children;
    UINT_PTR id = 0;
    std::thread::id thread;
    std::shared_ptr<MessageQueue> queue;
    bool visible = false;
    bool shownOnce = false;
    bool destroying = false;
    std::unique_ptr<DeviceContext> ownDC;
    std::unique_ptr<PresentedState> presented;
};

// The live window behind `handle`, or null for a handle that is stale or was never a window.
// Only the window's own thread may use the result beyond reading its queue.
Window* FindWindow(HWND handle);
// The same, but only when the window belongs to the calling thread.
Window* OwnWindow(HWND handle);

}  // namespace win32
