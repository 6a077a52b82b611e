/*
 * Compiles one display list per character from the font selected into the device context, with
 * list listBase + i drawing character first + i. It needs a current context, and the pixel-store
 * state it changes is restored at the end.
 */
#include "wgl/font_face.h"
#include "wgl/wgl.h"
#include "win32/test_hooks.h"

namespace {

constexpr DWORD kCodeSpace = 0x110000;

}  // namespace

BOOL wglUseFontBitmapsA(HDC dc, DWORD first, DWORD count, DWORD listBase) {
    if (platform::ShouldFail("wglUseFontBitmapsA"))
        return FALSE;
    if (wglGetCurrentContext() == nullptr || listBase == 0)
        return FALSE;
    // Subtracting instead of adding keeps the checks from wrapping: first 0x10FFFF allows a count
    // of 1 but not 2.
    if (first >= kCodeSpace || count > kCodeSpace - first || count > 0xFFFFFFFFu - listBase) {
        return FALSE;
    }
    const std::shared_ptr<wgl::FontFace> face = wgl::FaceSelectedInto(dc);
    if (!face)
        return FALSE;

    // A list being compiled copies its bitmap with the pixel-store state in force now; the
    // glyph rows are packed to whole bytes.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    for (DWORD i = 0; i < count; ++i) {
        const wgl::GlyphBitmap glyph = face->RenderMono(first + i);
        glNewList(listBase + i, GL_COMPILE);
        // glBitmap measures the origin from the lower left corner: with 10 rows and a top of 8 it
        // is 2, so two rows hang below the baseline.
        glBitmap(glyph.width, glyph.rows, static_cast<GLfloat>(-glyph.left),
                 static_cast<GLfloat>(glyph.rows - glyph.top), static_cast<GLfloat>(glyph.advance),
                 0.0f, glyph.bits.empty() ? nullptr : glyph.bits.data());
        glEndList();
    }
    glPopClientAttrib();
    return TRUE;
}
