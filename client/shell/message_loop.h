// The loop that dispatches window messages and, whenever none waits, runs a frame.
#pragma once

// Returns the exit code of the WM_QUIT that ended it, after tearing the window down.
int RunMessageLoop();
