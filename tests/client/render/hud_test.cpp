/*
 * Draws the heads-up display into the real window and checks it by reading pixels back. LitBox
 * reduces a region to the bounds and brightest colour of its lit pixels, which is how the tests
 * find text without comparing glyph shapes. One Hud serves the whole suite, since its font belongs
 * to the shared context, so SetUp restores the camera and the ammunition before each test. Later
 * tests use the same Hud, or a TextPrinter of their own, to check fonts and printing.
 */
#include "render/hud.h"
#include "render/texture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "gl_test_window.h"
#include "wgl/gdi.h"
#include "wgl/wgl.h"

namespace {

// Inclusive bounds. They start inverted, so the first lit pixel sets all four, and right stays at
// -1 when nothing was lit.
struct Box {
    int left = INT_MAX, bottom = INT_MAX, right = -1, top = -1;
    Rgb colour{0, 0, 0};
    bool Empty() const { return right < 0; }
};

// The lit pixels of a window region and the colour of the brightest one.
Box LitBox(int x0, int y0, int x1, int y1) {
    // The region runs from (x0, y0) up to but not including (x1, y1), four bytes a pixel, bottom
    // row first.
    std::vector<std::uint8_t> p(static_cast<std::size_t>((x1 - x0) * (y1 - y0) * 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    Box box;
    int brightest = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* q =
                &p[static_cast<std::size_t>(((y - y0) * (x1 - x0) + (x - x0)) * 4)];
            const int sum = q[0] + q[1] + q[2];
            // The threshold on the sum of the channels skips black and faint pixels. Pure red
            // (255) passes, and so does the darkened grey of the bar (3 * 143 = 429).
            if (sum < 120)
                continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.bottom = std::min(box.bottom, y);
            box.top = std::max(box.top, y);
            // Edge pixels may be dimmer than the text colour, so the brightest pixel stands for
            // it. Among equals the first one found is kept.
            if (sum > brightest) {
                brightest = sum;
                box.colour = {q[0], q[1], q[2]};
            }
        }
    }
    return box;
}

// The game's display: the camera at its starting place, font "Arial" 30.
class HudTest : public GlWindowTest {
  protected:
    static void SetUpTestSuite() {
        // The window comes first, because BuildFont needs a current context.
        GlWindowTest::SetUpTestSuite();
        hud_ = new Hud;
        hud_->BuildFont("Arial", 30);
    }
    static void TearDownTestSuite() {
        // Deleted before the window and its context go.
        delete hud_;
        GlWindowTest::TearDownTestSuite();
    }
    void SetUp() override {
        GlWindowTest::SetUp();
        gluLookAt(-3, 10, -3, 0, 0, 0, 0, 1, 0);
        // Tests change the ammunition of the shared Hud, so each starts again from 10.
        hud_->SetAmmo(10);
    }
    static Hud* hud_;
};
Hud* HudTest::hud_ = nullptr;

constexpr Rgb kRed{255, 0, 0}, kYellow{255, 255, 0}, kWhite{255, 255, 255};

TEST_F(HudTest, BarDarkensTheBottomFifteenPercentToSeventyPercent) {
    glClearColor(0.8f, 0.8f, 0.8f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    hud_->Draw();
    // The background of 0.8 is 204, and 70 percent of that is 142.8, read back as 143. Fifteen
    // percent of 600 rows is 90, so rows 0 to 89 are dark and row 90 is the first one untouched.
    const Rgb darkened{143, 143, 143}, untouched{204, 204, 204};
    for (int x : {1, 500, 798}) {
        EXPECT_TRUE(Near(PixelAt(x, 0), darkened)) << PixelAt(x, 0);
        EXPECT_TRUE(Near(PixelAt(x, 45), darkened)) << PixelAt(x, 45);
        EXPECT_TRUE(Near(PixelAt(x, 89), darkened)) << PixelAt(x, 89);
        EXPECT_TRUE(Near(PixelAt(x, 90), untouched)) << PixelAt(x, 90);
    }
}

// The surface drawn here is nearer than the text. The bar must still darken it, while the depth
// test must hide the text behind it.
TEST_F(HudTest, BarCoversWhatLiesNearTheEyeWhileTheTextStaysBehindIt) {
    glEnable(GL_DEPTH_TEST);
    glPushMatrix();
    // Replaces the camera for the rectangle only, so its depth is measured straight from the eye;
    // the pop brings the camera back for the display.
    glLoadIdentity();
    glColor3f(0.8f, 0.8f, 0.8f);
    glTranslatef(0, 0, -0.5f);  // half a unit in front of the eye, nearer than the text
    glRectf(-1, -1, 1, 1);
    glPopMatrix();
    glColor3f(1, 1, 1);
    hud_->Draw();
    EXPECT_TRUE(Near(PixelAt(500, 45), {143, 143, 143})) << PixelAt(500, 45);
    // This region holds the "Health" label. Visible white text would make the brightest pixel 255
    // instead of the bar's 143.
    const Box label = LitBox(0, 50, 170, 90);
    EXPECT_TRUE(Near(label.colour, {143, 143, 143})) << "no text over the near surface";
}

struct Text {
    const char* what;
    int x0, x1;  // the region it lies in
    // True for the upper line of text (rows 50 to 99), false for the value below it (rows 0 to
    // 49).
    bool label;
    int left;  // where it should start in an 800 by 600 window
    Rgb colour;
};

TEST_F(HudTest, LabelsAndValuesAppearWhereTheyBelong) {
    hud_->Draw();
    // The health value is red because this Hud still shows 0; the ammunition is the 10 from SetUp.
    const Text texts[] = {
        {"Health", 0, 170, true, 38, kWhite},   {"health 0", 0, 170, false, 38, kRed},
        {"Ammo", 170, 400, true, 183, kWhite},  {"ammo 10", 170, 400, false, 183, kWhite},
        {"Score", 600, 800, true, 635, kWhite}, {"score 0", 600, 800, false, 635, kWhite},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.what);
        const Box box = t.label ? LitBox(t.x0, 50, t.x1, 100) : LitBox(t.x0, 0, t.x1, 50);
        // An empty box still has its starting bounds, so the checks below would mean nothing.
        ASSERT_FALSE(box.Empty());
        EXPECT_NEAR(box.left, t.left, 4);
        // None of these letters or digits hangs below the line, so the lowest lit row is the
        // baseline.
        EXPECT_NEAR(box.bottom, t.label ? 65 : 18, 3) << "the baseline";
        EXPECT_GE(box.top - box.bottom, 15) << "a 30 pixel cell makes letters about 20 high";
        EXPECT_TRUE(Near(box.colour, t.colour)) << box.colour;
    }
    const Box health = LitBox(0, 50, 170, 100);
    EXPECT_GE(health.right - health.left, 70) << "six letters, not one";
}

TEST_F(HudTest, ValueColoursFollowTheThresholds) {
    // Values on both sides of each limit: ammunition is red up to 4, yellow from 5 to 9 and white
    // from 10; health is red up to 24, yellow from 25 to 49 and white from 50. An ammunition of -1
    // is red too.
    const std::pair<int, Hud::Colour> ammo[] = {{-1, {1, 0, 0}}, {4, {1, 0, 0}},  {5, {1, 1, 0}},
                                                {9, {1, 1, 0}},  {10, {1, 1, 1}}, {30, {1, 1, 1}}};
    for (auto [value, colour] : ammo)
        EXPECT_EQ(Hud::AmmoColour(value), colour) << value;
    const std::pair<int, Hud::Colour> health[] = {{0, {1, 0, 0}},  {24, {1, 0, 0}},
                                                  {25, {1, 1, 0}}, {49, {1, 1, 0}},
                                                  {50, {1, 1, 1}}, {100, {1, 1, 1}}};
    for (auto [value, colour] : health)
        EXPECT_EQ(Hud::HealthColour(value), colour) << value;

    // The same rule seen on the screen, with one value for each colour.
    for (auto [value, colour] : {std::pair{4, kRed}, {7, kYellow}, {10, kWhite}}) {
        // Without this the brighter pixels of the previous value could remain and decide the
        // colour.
        glClear(GL_COLOR_BUFFER_BIT);
        hud_->SetAmmo(value);
        hud_->Draw();
        EXPECT_TRUE(Near(LitBox(170, 0, 400, 50).colour, colour)) << value;
    }
}

TEST_F(HudTest, DrawLeavesTheStateTheNextFrameExpects) {
    GLdouble modelBefore[16], projectionBefore[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelBefore);
    glGetDoublev(GL_PROJECTION_MATRIX, projectionBefore);
    // Any value but the default 0 would do: a Draw that merely reset the list base would then be
    // noticed.
    glListBase(7);
    hud_->Draw();
    GLdouble model[16], projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    for (int i = 0; i < 16; ++i) {
        // Compared exactly, as a matrix that was saved and restored comes back bit for bit.
        EXPECT_EQ(model[i], modelBefore[i]);
        EXPECT_EQ(projection[i], projectionBefore[i]);
    }
    GLint matrixMode = 0, listBase = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glGetIntegerv(GL_LIST_BASE, &listBase);
    EXPECT_EQ(matrixMode, GL_MODELVIEW);
    EXPECT_EQ(listBase, 7);
    // SetUp turned the depth test off, so Draw has to switch it on and not merely restore what it
    // found.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0] + colour[1] + colour[2], 3.0f) << "white, from the last text";
    // The context is shared, so the changed list base must not reach the next test.
    glListBase(0);
}

class TextPrinterTest : public HudTest {};

TEST_F(TextPrinterTest, BuildFontAsksForTheSymbolSetOnlyForSymbol) {
    // Case does not matter, but the whole name must match: "symbols" gets the ordinary character
    // set.
    const std::pair<const char*, DWORD> faces[] = {{"symbol", SYMBOL_CHARSET},
                                                   {"SyMbOl", SYMBOL_CHARSET},
                                                   {"SYMBOL", SYMBOL_CHARSET},
                                                   {"Arial", ANSI_CHARSET},
                                                   {"symbols", ANSI_CHARSET}};
    for (auto [face, charset] : faces) {
        TextPrinter printer;
        printer.BuildFont(face, 30);
        LOGFONTA logical{};
        // Reads back the font that BuildFont left selected in the device context, which shows what
        // was really asked for.
        ASSERT_EQ(
            GetObjectA(GetCurrentObject(wglGetCurrentDC(), OBJ_FONT), sizeof logical, &logical),
            static_cast<int>(sizeof logical));
        EXPECT_EQ(logical.lfCharSet, charset) << face;
        EXPECT_EQ(logical.lfWeight, FW_BOLD);
        EXPECT_EQ(logical.lfHeight, 30);
        EXPECT_STREQ(logical.lfFaceName, face);
        // A printer has 96 lists, so base + 95 is the last one; its presence shows that the block
        // was filled to the end.
        EXPECT_TRUE(glIsList(printer.GetListBase() + 95));
        // Frees this printer's lists before the next face builds its own.
        glDeleteLists(printer.GetListBase(), 96);
    }
}

TEST_F(TextPrinterTest, PrintStartsAtTheCentreAndDrawsNothingWithoutFormat) {
    // This position falls in the middle of the window, at (400, 300) of 800 by 600.
    hud_->SetRasterPosition(0, 0, 0);
    hud_->SetColor(0, 1, 0);
    hud_->Print(nullptr);
    EXPECT_TRUE(LitBox(0, 0, 800, 600).Empty());
    hud_->Print("%s", "I");
    const Box box = LitBox(0, 0, 800, 600);
    ASSERT_FALSE(box.Empty());
    EXPECT_NEAR(box.left, 400, 4);
    EXPECT_NEAR(box.bottom, 300, 1);
    EXPECT_TRUE(Near(box.colour, {0, 255, 0}));
}

// A character without a glyph must come out as a question mark, so both are printed from the same
// position and their boxes compared.
TEST_F(TextPrinterTest, StrangeTextStaysInsideTheGlyphsAndTheBuffer) {
    hud_->SetColor(1, 1, 1);
    hud_->SetRasterPosition(-0.3f, 0, 0);
    hud_->Print("?");
    const Box question = LitBox(0, 0, 800, 600);
    glClear(GL_COLOR_BUFFER_BIT);
    hud_->Print("\x01");  // would call a list below the glyph block
    const Box control = LitBox(0, 0, 800, 600);
    EXPECT_EQ(control.left, question.left);
    EXPECT_EQ(control.right, question.right);
    EXPECT_EQ(control.top, question.top);

    // The question mark must not count as output of the long text.
    glClear(GL_COLOR_BUFFER_BIT);
    const std::string longText(1000, 'i');
    hud_->Print("%s", longText.c_str());  // cut to 255 characters
    EXPECT_FALSE(LitBox(0, 0, 800, 600).Empty());
}

// A blue texture is bound and enabled while yellow text is printed. Modulating yellow by blue
// would give black, so yellow pixels show that the texture was not applied.
TEST_F(TextPrinterTest, TextIsNeverTexturedAndLeavesTexturingAsItWas) {
    WriteSolidTexture("blue.tga", 2, 2, {0, 0, 255});
    Texture texture;
    ASSERT_TRUE(texture.Load("blue.tga"));
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture.GetName());
    hud_->SetColor(1, 1, 0);
    hud_->SetRasterPosition(0, 0, 0);
    hud_->Print("Ammo");
    // Checked before the test itself turns texturing off for the tests that follow.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    glDisable(GL_TEXTURE_2D);
    EXPECT_TRUE(Near(LitBox(0, 0, 800, 600).colour, kYellow));
}

}  // namespace
