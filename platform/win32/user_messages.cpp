// Posting, sending, peeking, waiting for and dispatching window messages.
#include "win32/kernel.h"
#include "win32/message_queue.h"
#include "win32/presenter.h"

using win32::FindWindow;
using win32::Window;

namespace {

bool TakeMessage(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
    auto queue = win32::QueueOfThisThread();
    queue->DeliverSent();
    if (win32::Presenter* presenter = win32::CurrentPresenter())
        presenter->Pump();
    queue->DeliverSent();
    return queue->Take(*msg, filter, filterMin, filterMax, remove);
}

}  // namespace

LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<win32::MessageQueue> queue;
    WNDPROC proc = nullptr;
    {
        Window* w = FindWindow(handle);
        if (w == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (w->thread != std::this_thread::get_id())
            queue = w->queue;
        else
            proc = w->proc;
    }
    if (queue)
        return queue->SendFromOtherThread(
            MSG{handle, message, wParam, lParam, GetTickCount(), {0, 0}});
    return proc(handle, message, wParam, lParam);
}

BOOL PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<win32::MessageQueue> queue;
    if (handle == nullptr) {
        queue = win32::QueueOfThisThread();
    } else {
        Window* w = FindWindow(handle);
        if (w == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        queue = w->queue;
    }
    return queue->Post(MSG{handle, message, wParam, lParam, GetTickCount(), {0, 0}}) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
    win32::QueueOfThisThread()->Quit(exitCode);
}

BOOL PeekMessageA(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (msg == nullptr)
        return FALSE;
    return TakeMessage(msg, filter, filterMin, filterMax, (removeMessage & PM_REMOVE) != 0) ? TRUE
                                                                                            : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND filter, UINT filterMin, UINT filterMax) {
    if (msg == nullptr)
        return -1;
    while (!TakeMessage(msg, filter, filterMin, filterMax, true)) {
        win32::Presenter* presenter = win32::CurrentPresenter();
        win32::QueueOfThisThread()->WaitForMessage(presenter ? presenter->IdleWaitMilliseconds()
                                                             : 10);
    }
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

// Keys reach the programs through their input devices, never as characters for a window.
BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr)
        return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
