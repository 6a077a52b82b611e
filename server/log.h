// The relay's log list, written from the UI thread and from Pelter8's threads.
#pragma once

#include "win32/windows.h"

// Posted to the log list's parent when lines from other threads are waiting for it.
constexpr UINT WM_LOG_LINES_WAITING = WM_APP + 1;

// Makes `list` the log that AddLogLine writes to; called on the thread that owns it.
void AttachLog(HWND list);
// Appends a line and keeps it in view. On the list's own thread it goes in at once; from any
// other thread it is queued without waiting and added when the list's thread next looks, so
// neither thread ever waits for the other.
void AddLogLine(HWND list, const char* text);
// On the list's thread: adds the lines other threads have queued.
void AddWaitingLogLines();
