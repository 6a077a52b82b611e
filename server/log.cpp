/*
 * Feeds the log list from two directions. On the list's thread AddLogLine sends the line straight
 * to the control; on another thread it queues the line and posts one WM_LOG_LINES_WAITING to the
 * parent, whose handler calls AddWaitingLogLines. AttachLog has to run before other threads log,
 * because attachedList and listThread are read without a lock.
 */
#include "log.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Lines from other threads beyond this are counted and reported instead of kept.
constexpr size_t kMaxWaitingLines = 4096;

struct Waiting {
    std::mutex mutex;
    std::deque<std::string> lines;
    size_t dropped = 0;
    // True while a posted notice is outstanding, so a burst of lines posts one message.
    bool announced = false;
};

Waiting& TheWaiting() {
    static Waiting waiting;
    return waiting;
}

HWND attachedList = nullptr;
std::thread::id listThread;

void Append(HWND list, const char* text) {
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    // Selecting the last item scrolls it into view; -1 then clears the highlight.
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(count - 1), 0);
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

}  // namespace

void AttachLog(HWND list) {
    attachedList = list;
    listThread = std::this_thread::get_id();
}

void AddLogLine(HWND list, const char* text) {
    // With no list there is no log to keep the line for, and it must not wait for a later one.
    if (text == nullptr || list == nullptr)
        return;
    if (list != attachedList || std::this_thread::get_id() == listThread) {
        // Older queued lines go in first, which keeps the order.
        AddWaitingLogLines();
        Append(list, text);
        return;
    }
    Waiting& w = TheWaiting();
    bool announce;
    {
        std::lock_guard lock(w.mutex);
        if (w.lines.size() < kMaxWaitingLines)
            w.lines.emplace_back(text);
        else
            ++w.dropped;
        announce = !w.announced;
        w.announced = true;
    }
    if (announce && PostMessageA(GetParent(list), WM_LOG_LINES_WAITING, 0, 0) == FALSE) {
        std::lock_guard lock(TheWaiting().mutex);
        // Lets the next queued line try the post again.
        w.announced = false;
    }
}

void AddWaitingLogLines() {
    if (attachedList == nullptr || std::this_thread::get_id() != listThread)
        return;
    std::deque<std::string> lines;
    size_t dropped;
    {
        Waiting& w = TheWaiting();
        std::lock_guard lock(w.mutex);
        // Swapping empties the queue under the lock, and the slower sends follow without it.
        lines.swap(w.lines);
        dropped = w.dropped;
        w.dropped = 0;
        w.announced = false;
    }
    for (const std::string& line : lines)
        Append(attachedList, line.c_str());
    if (dropped > 0) {
        char note[80];
        std::snprintf(note, sizeof note, "(%zu log lines dropped: too many at once)", dropped);
        Append(attachedList, note);
    }
}
