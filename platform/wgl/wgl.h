// WGL over SDL2's OpenGL contexts: pixel formats, rendering contexts, buffer swaps and
// bitmap fonts.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#include "win32/types.h"

struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_TYPE_COLORINDEX = 1;
constexpr BYTE PFD_MAIN_PLANE = 0;

// One format is offered: RGBA, double buffered, at least 16 bits of depth. It is 1.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor);
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor);
// A compatibility context (immediate mode, display lists, bitmaps), not yet current.
HGLRC wglCreateContext(HDC dc);
BOOL wglMakeCurrent(HDC dc, HGLRC context);
BOOL wglDeleteContext(HGLRC context);
HDC wglGetCurrentDC();
HGLRC wglGetCurrentContext();
// 1 waits for the display's refresh, 0 presents at once; false where the driver refuses. A
// context starts at 1, and where the driver refuses 1 SwapBuffers sleeps until the refresh itself.
BOOL wglSwapIntervalEXT(int interval);
BOOL SwapBuffers(HDC dc);

// Makes one display list per character code from `first` on, in the current GL context: list
// `listBase` + i draws the glyph of code `first` + i of the font selected into `dc` with
// glBitmap and advances the raster position by the glyph's width. Codes are Unicode (ASCII
// below 128, Latin-1 up to 255).
BOOL wglUseFontBitmapsA(HDC dc, DWORD first, DWORD count, DWORD listBase);
