// Text drawn with bitmap glyphs: a GDI font turned into one display list per character from 32
// to 127, printed printf-style in a colour at a position one unit in front of the eye.
#pragma once

#include <GL/gl.h>

class TextPrinter {
  public:
    TextPrinter() = default;

    // Makes the font (bold; "symbol" in any case asks for the symbol character set) and its
    // glyph lists in the current GL context. A positive height is the font's cell height.
    void BuildFont(const char* faceName, int height);
    void SetColor(float red, float green, float blue);
    // In eye coordinates, relative to the point one unit straight ahead of the eye.
    void SetRasterPosition(float x, float y, float z);
    // At most 255 characters are drawn; bytes outside 32 to 127 are shown as '?'. Texturing is
    // off while the glyphs are drawn. Nothing is drawn without a format or without glyphs.
    [[gnu::format(printf, 2, 3)]] void Print(const char* format, ...) const;

    GLuint GetListBase() const { return listBase_; }

  private:
    GLuint listBase_ = 0;
    float color_[3] = {1.0f, 1.0f, 1.0f};
    float rasterPosition_[3] = {0.0f, 0.0f, 0.0f};
};
