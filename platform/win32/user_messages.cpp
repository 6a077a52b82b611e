// Posting, sending, peeking, waiting for and dispatching window messages.
#include <vector>

#include "win32/kernel.h"
#include "win32/message_queue.h"
#include "win32/presenter.h"

namespace {

// `window` and its children at any depth, which are the calling thread's like their parent.
void AddWithChildren(HWND window, std::vector<HWND>& windows) {
    // Added even when FindWindow finds nothing, so a stale filter never yields the empty list that
    // TakeMessage passes for "no filter".
    windows.push_back(window);
    if (const win32::Window* w = win32::FindWindow(window))
        for (HWND child : w->children)
            AddWithChildren(child, windows);
}

bool TakeMessage(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
    auto queue = win32::QueueOfThisThread();
    queue->DeliverSent();
    if (win32::Presenter* presenter = win32::CurrentPresenter())
        presenter->Pump();
    // Pumping takes time, in which other threads may have handed over more sends; they run before
    // a posted message is taken.
    queue->DeliverSent();
    // Gathered only after the deliveries, as a window procedure run there may have created or
    // destroyed children.
    std::vector<HWND> windows;
    if (filter != nullptr)
        AddWithChildren(filter, windows);
    return queue->Take(*msg, windows, filterMin, filterMax, remove);
}

}  // namespace

LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    std::optional<win32::WindowFacts> facts = win32::FactsOf(handle);
    if (!facts) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // On its own thread the window's procedure is called directly, past the queue, so the message
    // overtakes posted ones and may nest inside another.
    if (facts->ownedByCaller)
        return facts->proc(handle, message, wParam, lParam);
    return win32::SendToOwnerThread(MSG{handle, message, wParam, lParam, GetTickCount(), {0, 0}});
}

BOOL PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    // A shared pointer keeps the queue alive even if the window is destroyed between the lookup
    // and the post.
    std::shared_ptr<win32::MessageQueue> queue;
    if (handle == nullptr) {
        queue = win32::QueueOfThisThread();
    } else {
        std::optional<win32::WindowFacts> facts = win32::FactsOf(handle);
        if (!facts) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        queue = std::move(facts->queue);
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
    // Each wait is bounded, because presenter events are only seen when TakeMessage pumps: a sleep
    // until the next post would leave them unread. Without a presenter the loop looks again after
    // at most about 10 ms.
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
    // Messages posted with a null window have no procedure to run; the program's own loop must
    // handle them before this call.
    if (msg == nullptr || msg->hwnd == nullptr)
        return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
