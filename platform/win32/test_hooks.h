// Seams through which tests make platform calls fail and capture message boxes. The programs
// never install a hook; only platform/testing does, and it is linked into tests alone.
#pragma once

#include <string_view>

#include "win32/types.h"

namespace platform {

// Answers whether the named platform call (for example "CreateWindowExA") should fail now.
using FaultHook = bool (*)(std::string_view call);
// Receives a message box instead of the user and returns the button pressed.
using MessageBoxHook = int (*)(HWND owner, const char* text, const char* caption, UINT style);

// Supplies the performance counter's value instead of the clock.
using CounterHook = LONGLONG (*)();

void InstallFaultHook(FaultHook hook);
void InstallCounterHook(CounterHook hook);
void InstallMessageBoxHook(MessageBoxHook hook);

// Called by every stand-in at the top of each call that a test may make fail.
bool ShouldFail(std::string_view call);
MessageBoxHook CurrentMessageBoxHook();
CounterHook CurrentCounterHook();

}  // namespace platform
