// The relay's window: its class, the log list and input line, the operator's broadcast, and
// the program's entry, which starts and ends the session around the message loop.
#pragma once

#include "win32/windows.h"

constexpr WORD kIconId = 101;
constexpr UINT_PTR kLogListId = 40002;
constexpr UINT_PTR kInputLineId = 40011;
inline constexpr const char* kRelayClassName = "Pelterhub";

extern HWND logList;
extern HWND inputLine;

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
LRESULT CALLBACK RelayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void CreateChildControls(HWND window, HINSTANCE instance);
// Runs on every change of the input line; broadcasts the line once Enter has ended it.
void BroadcastTypedLine();
