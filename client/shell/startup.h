// The client's entry and the order in which its parts start and stop.
#pragma once

#include "win32/windows.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
bool StartUp(bool fullscreenWanted);
