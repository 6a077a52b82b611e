// GDI fonts as the game uses them: made from a logical description (fontconfig chooses the
// face), selected into a device context, measured, and turned into OpenGL bitmap display lists
// by wglUseFontBitmapsA (FreeType renders the glyphs).
#pragma once

#include "win32/types.h"

constexpr int LF_FACESIZE = 32;

struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD ANSI_CHARSET = 0;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD SYMBOL_CHARSET = 2;
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD OUT_TT_PRECIS = 4;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD ANTIALIASED_QUALITY = 4;
constexpr UINT OBJ_FONT = 6;
constexpr BYTE TMPF_FIXED_PITCH = 0x01;  // set for variable pitch, as GDI has it
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;

// A positive height asks for that cell height in pixels, a negative one for that character
// (em) height, 0 for a default size. The width is not honoured: glyphs keep their proportions.
// Null when no installed face can serve.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
// Returns the font selected before (a device context starts with a default font), null on
// failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Refused (FALSE) for a font still selected into a device context and for the default font.
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
// Copies the font's LOGFONTA (at most `size` bytes); with no buffer, the size it needs.
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
// The family of the face that serves the selected font, such as "Liberation Sans".
int GetTextFaceA(HDC dc, int count, LPSTR faceName);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
