/*
 * BuildFont turns a GDI font into a block of display lists, and Print formats text and calls one
 * list per byte. Colour and position are only stored by their setters and reach GL inside Print.
 * BuildFont has to run first, with a GL context current, because a list base of 0 makes Print
 * return at once.
 */
#include "render/text_printer.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "wgl/gdi.h"
#include "wgl/wgl.h"

namespace {

constexpr int kFirstGlyph = 32;
constexpr int kGlyphCount = 96;

bool EqualsIgnoringCase(const char* a, const char* b) {
    if (a == nullptr)
        return false;
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        // The casts matter because tolower is undefined for negative values other than EOF, which
        // a signed char can hold.
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    // True only if both strings ended together: "symbol" against "symbols" compares the terminator
    // with 's' and fails.
    return *a == *b;
}

}  // namespace

void TextPrinter::BuildFont(const char* faceName, int height) {
    HDC dc = wglGetCurrentDC();
    listBase_ = glGenLists(kGlyphCount);
    const DWORD charset = EqualsIgnoringCase(faceName, "symbol") ? SYMBOL_CHARSET : ANSI_CHARSET;
    HFONT font = CreateFontA(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, charset, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, faceName);
    // The glyphs are made from whichever font is selected into the device context, so this
    // precedes the call below.
    SelectObject(dc, font);
    wglUseFontBitmapsA(dc, kFirstGlyph, kGlyphCount, listBase_);
}

void TextPrinter::SetColor(float red, float green, float blue) {
    color_[0] = red;
    color_[1] = green;
    color_[2] = blue;
}

void TextPrinter::SetRasterPosition(float x, float y, float z) {
    rasterPosition_[0] = x;
    rasterPosition_[1] = y;
    rasterPosition_[2] = z;
}

void TextPrinter::Print(const char* format, ...) const {
    if (format == nullptr || listBase_ == 0)
        return;
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // Other codes would call display lists outside the glyph block, such as the room's.
    const std::size_t length = std::strlen(text);
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < kFirstGlyph || c >= kFirstGlyph + kGlyphCount)
            text[i] = '?';
    }

    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
    // Bitmaps would be textured otherwise, and a bitmap drawn with texturing on followed by
    // turning it off brings some software renderers down.
    glPushAttrib(GL_LIST_BIT | GL_ENABLE_BIT);
    glDisable(GL_TEXTURE_2D);
    glColor3f(color_[0], color_[1], color_[2]);  // before the position, which takes it along
    glRasterPos3f(rasterPosition_[0], rasterPosition_[1], rasterPosition_[2]);
    // Offsets the base so that character codes serve directly as list offsets: 'A' is 65 and calls
    // list listBase_ + 33.
    glListBase(listBase_ - kFirstGlyph);
    glCallLists(static_cast<GLsizei>(length), GL_UNSIGNED_BYTE, text);
    // Brings back the caller's list base and texturing switch; the current colour is in neither
    // saved group and stays changed.
    glPopAttrib();
    glPopMatrix();
}
