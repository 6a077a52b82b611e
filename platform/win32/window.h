// The object behind an HWND, shared by the window core and the presenters.
//
// Threads: a window belongs to the thread that created it. Only that thread may destroy it, change
// it or call its procedure; other threads reach it through handles alone (SendMessageA,
// PostMessageA, GetParent, IsWindow), which the core looks up under the windows table's lock.
// A handle is never reused, so one kept past DestroyWindow fails instead of naming another window.
// Lock order: the windows table, then a thread's message queue; neither is held while a window
// procedure or the presenter runs.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win32/user.h"

namespace win32 {

class MessageQueue;

// What a presenter keeps for a window it shows (an SDL window, a terminal area).
struct PresentedState {
    virtual ~PresentedState() = default;
};

// Only the owner thread reads or writes these fields, except `handle`, `queue`, `proc` and
// `parent`: they never change after creation, and other threads read them through FactsOf. The
// owner is the thread whose queue `queue` is.
struct Window {
    HWND handle = nullptr;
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
    std::shared_ptr<MessageQueue> queue;
    bool visible = false;
    bool shownOnce = false;
    bool destroying = false;
    HDC ownDC = nullptr;  // made by the first GetDC
    std::unique_ptr<PresentedState> presented;
};

// The live window behind `handle` when it belongs to the calling thread, else null (for a handle
// that is stale, was never a window, or is another thread's). Owner thread only: the result
// stays valid until that thread destroys the window.
Window* FindWindow(HWND handle);

inline HWND HandleOf(const Window* window) {
    return window != nullptr ? window->handle : nullptr;
}

// What any thread may learn of a live window, copied under the table's lock.
struct WindowFacts {
    bool ownedByCaller;
    std::shared_ptr<MessageQueue> queue;
    WNDPROC proc;
    HWND parent;
};
// Any thread. Null for a handle that is stale or was never a window.
std::optional<WindowFacts> FactsOf(HWND handle);

// Any thread but the owner: hands `msg` to the owner's queue while the window is known to be
// live, so that a DestroyWindow cannot slip between the lookup and the hand-over, and waits for
// the result. 0 (with ERROR_INVALID_WINDOW_HANDLE) for a stale handle, and 0 when the window is
// destroyed or its thread ends before the message runs.
LRESULT SendToOwnerThread(const MSG& msg);

}  // namespace win32
