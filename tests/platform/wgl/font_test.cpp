/*
 * Checks GDI fonts and the OpenGL bitmap glyphs made from them, partly through the reported
 * metrics and handles and partly by looking at drawn pixels. The drawing tests share one path: a
 * font is selected into the current device context, 96 display lists are built from it, a string
 * is drawn by calling those lists, and the window is read back as a grid of lit pixels. The
 * fixture's projection makes one unit one pixel, so raster positions and grid indices can be
 * compared directly. The colour has to be set before the text is drawn.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gl_test_window.h"
#include "testing/testing.h"
#include "wgl/gdi.h"
#include "wgl/wgl.h"

namespace {

// A positive height asks for the height of the whole cell, a negative one for the em height
// without the internal leading.
HFONT GameFont(int height = 30, LPCSTR face = "Arial") {
    return CreateFontA(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, face);
}

// Lit pixels of the whole window, row by row from the bottom.
std::vector<std::vector<bool>> LitPixels() {
    std::vector<std::uint8_t> p(800 * 600 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    std::vector<std::vector<bool>> lit(600, std::vector<bool>(800));
    for (int y = 0; y < 600; ++y) {
        // Only the red byte is tested, so text must be drawn in a colour with strong red; faint
        // antialiased edges count as unlit. Pixel x 3, y 2 is read at byte (2 * 800 + 3) * 4 =
        // 6412.
        for (int x = 0; x < 800; ++x)
            lit[y][x] = p[static_cast<std::size_t>((y * 800 + x) * 4)] > 128;
    }
    return lit;
}

class FontTest : public GlWindowTest {
  protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        glMatrixMode(GL_PROJECTION);
        // The base fixture's projection is saved here and put back by TearDown.
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, 800, 0, 600, -1, 1);
        glMatrixMode(GL_MODELVIEW);
    }
    void TearDown() override {
        // glPopMatrix works on the current matrix mode, so the projection has to be selected
        // first.
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        // glGenLists does not return 0 on success, so 0 marks a test that made no lists.
        if (listBase_ != 0)
            glDeleteLists(listBase_, 96);
        GlWindowTest::TearDown();
    }
    // Selects the font and makes the glyph lists of 32 to 127 for it.
    void MakeGlyphs(HFONT font) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(font, nullptr);
        ASSERT_NE(SelectObject(wglGetCurrentDC(), font), nullptr);
        listBase_ = glGenLists(96);
        // List listBase_ + i holds character 32 + i.
        ASSERT_TRUE(wglUseFontBitmapsA(wglGetCurrentDC(), 32, 96, listBase_));
    }
    void DrawText(const char* text, float x, float y) {
        // glRasterPos also latches the current colour for the bitmaps that follow, so a later
        // glColor would not affect this text.
        glRasterPos2f(x, y);
        // Lets the character codes serve as list offsets: 'L' is 76, giving listBase_ - 32 + 76 =
        // listBase_ + 44. If the subtraction wraps below zero, the unsigned addition wraps back.
        glListBase(listBase_ - 32);
        glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
        glListBase(0);
    }
    GLuint listBase_ = 0;
};

TEST_F(FontTest, ArialBoldIsLiberationSansBoldAtTheCellHeightAskedFor) {
    HDC dc = wglGetCurrentDC();
    const std::pair<int, LONG> heights[] = {{30, 30}, {12, 12}, {64, 64}};
    for (auto [height, cell] : heights) {
        HFONT font = GameFont(height);
        ASSERT_NE(font, nullptr);
        SelectObject(dc, font);
        char face[LF_FACESIZE] = {};
        EXPECT_GT(GetTextFaceA(dc, sizeof face, face), 0);
        EXPECT_STREQ(face, "Liberation Sans");
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(dc, &tm));
        EXPECT_EQ(tm.tmHeight, cell);
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, cell);
        EXPECT_GT(tm.tmInternalLeading, 0) << "the cell is taller than the em";
        EXPECT_EQ(tm.tmWeight, FW_BOLD);
    }
    HFONT em = GameFont(-20);
    SelectObject(dc, em);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20) << "a negative height is the em height";
}

TEST_F(FontTest, GlyphsStandUprightUnshearedOnTheBaselineAndAdvance) {
    MakeGlyphs(GameFont());
    glColor3f(1, 1, 1);
    DrawText("L", 100, 200);
    const auto lit = LitPixels();
    // The starting values lie outside the window, so a blank drawing leaves top at -1 and stops at
    // the assertion below.
    int bottom = INT_MAX, top = -1;
    std::vector<int> leftEdge(600, -1), width(600, 0);
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            if (!lit[y][x])
                continue;
            bottom = std::min(bottom, y);
            top = std::max(top, y);
            if (leftEdge[y] < 0)
                leftEdge[y] = x;
            ++width[y];
        }
    }
    ASSERT_GE(top, 0) << "the glyph was drawn";
    EXPECT_EQ(bottom, 200) << "sits on the baseline";
    EXPECT_NEAR(top - bottom + 1, 19, 2) << "the capital height of a 30 pixel cell";
    EXPECT_GT(width[bottom], 2 * width[top]) << "the foot of the L is at the bottom";
    // A slanted glyph, or bitmap rows read with the wrong padding, would shift the left edge from
    // row to row.
    for (int y = bottom; y <= top; ++y)
        EXPECT_EQ(leftEdge[y], leftEdge[bottom]) << "row " << y;
    EXPECT_NEAR(leftEdge[bottom], 102, 2);

    GLfloat before[4], after[4];
    glRasterPos2f(100, 200);
    glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
    glListBase(listBase_ - 32);
    // The space lights nothing but must still move the raster position, so the difference in x is
    // the advance of both characters together.
    glCallLists(2, GL_UNSIGNED_BYTE, " L");
    glListBase(0);
    glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
    const float advance = after[0] - before[0];
    EXPECT_GT(advance, 20);
    EXPECT_LT(advance, 40);
    EXPECT_EQ(advance, std::floor(advance)) << "whole pixels, as GDI advances";
}

TEST_F(FontTest, ListsKeepTheirGlyphsWhateverTheAlignmentWhenCalled) {
    MakeGlyphs(GameFont());
    glColor3f(1, 1, 1);
    DrawText("Health 0 Ammo 10", 50, 300);
    const auto expected = LitPixels();
    glClear(GL_COLOR_BUFFER_BIT);
    // Bitmap data is unpacked when a list is compiled, so an alignment changed afterwards must not
    // alter the picture. The value 4 restored below is the GL default.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    DrawText("Health 0 Ammo 10", 50, 300);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    EXPECT_TRUE(LitPixels() == expected);
}

TEST_F(FontTest, DescendersReachBelowTheBaseline) {
    MakeGlyphs(GameFont());
    glColor3f(1, 1, 1);
    DrawText("g", 100, 200);
    const auto lit = LitPixels();
    int bottom = INT_MAX;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            if (lit[y][x])
                bottom = std::min(bottom, y);
        }
    }
    // Together the two bounds put the lowest lit row between 191 and 199, that is 1 to 9 rows
    // under the baseline.
    EXPECT_LT(bottom, 200);
    EXPECT_GT(bottom, 190);
}

TEST_F(FontTest, SelectionAndDeletionFollowTheDeviceContext) {
    HDC dc = wglGetCurrentDC();
    HFONT first = GameFont();
    HFONT second = GameFont(12);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    SelectObject(dc, first);
    EXPECT_EQ(SelectObject(dc, second), first) << "the font selected before";
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), second);
    EXPECT_FALSE(DeleteObject(second)) << "still selected";
    // Deletion works here because selecting `second` released this font; from then on each use of
    // the old handle must be refused.
    EXPECT_TRUE(DeleteObject(first));
    EXPECT_FALSE(DeleteObject(first)) << "already gone";
    EXPECT_EQ(SelectObject(dc, first), nullptr);
    EXPECT_EQ(GetObjectA(first, sizeof(LOGFONTA), nullptr), 0);
    EXPECT_EQ(SelectObject(nullptr, second), nullptr);

    LOGFONTA logical{};
    const std::string longName(40, 'x');
    HFONT cut = GameFont(30, longName.c_str());
    ASSERT_EQ(GetObjectA(cut, sizeof logical, &logical), static_cast<int>(sizeof logical));
    // LF_FACESIZE is 32, so of the 40 characters 31 are kept and the last place holds the
    // terminator.
    EXPECT_EQ(std::string(logical.lfFaceName), longName.substr(0, LF_FACESIZE - 1));
    DeleteObject(cut);
}

TEST_F(FontTest, FailuresAreReportedNotFaked) {
    HDC dc = wglGetCurrentDC();
    {
        // The named call fails while the scope lives; the closing brace ends the fault, so the
        // next GameFont succeeds.
        platform::testing::FaultScope fault("CreateFontA");
        EXPECT_EQ(GameFont(), nullptr);
    }
    HFONT font = GameFont();
    {
        platform::testing::FaultScope fault("SelectObject");
        EXPECT_EQ(SelectObject(dc, font), nullptr);
    }
    // With a real font selected and a valid list base, each refusal below has just one cause.
    SelectObject(dc, font);
    const GLuint base = glGenLists(96);
    {
        platform::testing::FaultScope fault("wglUseFontBitmapsA");
        EXPECT_FALSE(wglUseFontBitmapsA(dc, 32, 96, base));
    }
    EXPECT_FALSE(wglUseFontBitmapsA(dc, 32, 96, 0)) << "no list base";
    // 32 + 0xFFFFFFF0 wraps to 0x10 in 32 bits, so a range check on the plain sum would let it
    // through.
    EXPECT_FALSE(wglUseFontBitmapsA(dc, 32, 0xFFFFFFF0u, base)) << "past the code space";
    bool made = true;
    // A GL context is current per thread, and this one has none. `made` starts true so that only a
    // real refusal turns it false.
    std::thread([&] { made = wglUseFontBitmapsA(dc, 32, 96, base); }).join();
    EXPECT_FALSE(made) << "no GL context on that thread";
    glDeleteLists(base, 96);
}

}  // namespace
