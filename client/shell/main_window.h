// The game's one window and its OpenGL rendering context.
#pragma once

#include "wgl/wgl.h"
#include "win32/windows.h"

extern HWND mainWindow;
extern HDC mainDC;
extern HGLRC glContext;
extern HINSTANCE appInstance;
extern bool fullscreen;

// True when the window exists, its context is current and it is shown and focused.
bool CreateMainWindow(const char* title, int width, int height, int bits, bool fullscreenWanted);
// Undoes whatever of the window exists.
void DestroyMainWindow();
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
