/*
 * Opens the game's window once for a suite and gives each test a known GL state and an empty
 * working directory. Drawing and reading both use the back buffer, so pixels are checked without
 * presenting a frame. The helpers at the end read, compare and print single pixels.
 */
#include "gl_test_window.h"

#include <unistd.h>

#include <cstdlib>
#include <ostream>

#include "shell/main_window.h"
#include "tga_writer.h"

void GlWindowTest::SetUpTestSuite() {
    ASSERT_TRUE(CreateMainWindow("OpenGL", 800, 600, 32, false));
    // Taken once the window exists, and held so that the textures and meshes last from one test to
    // the next.
    textures_ = PerContext<TextureLibrary>::Hold();
    meshes_ = PerContext<SphereMesh::Set>::Hold();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The tests name pixels by fixed positions, which hold only for a viewport of this size.
    ASSERT_EQ(viewport[2], 800);
    ASSERT_EQ(viewport[3], 600);
}

void GlWindowTest::TearDownTestSuite() {
    // Let go while the window and its context still exist.
    textures_.reset();
    meshes_.reset();
    DestroyMainWindow();
}

void GlWindowTest::SetUp() {
    glReadBuffer(GL_BACK);
    glDrawBuffer(GL_BACK);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);

    previousDirectory_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "pelter-gl-XXXXXX").string();
    // mkdtemp replaces the X's in place, so afterwards the pattern is the name of the directory it
    // created.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    std::filesystem::current_path(scratch_);
}

void GlWindowTest::TearDown() {
    // A GL error left behind by the test's own drawing fails that test.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::filesystem::current_path(previousDirectory_);
    std::filesystem::remove_all(scratch_);
}

void GlWindowTest::WriteSolidTexture(const std::string& file, int width, int height, Rgb colour) {
    TgaImage image{width, height, 24, {}};
    for (int i = 0; i < width * height; ++i) {
        // TGA stores the channels as blue, green, red.
        image.pixels.push_back(static_cast<std::uint8_t>(colour.blue));
        image.pixels.push_back(static_cast<std::uint8_t>(colour.green));
        image.pixels.push_back(static_cast<std::uint8_t>(colour.red));
    }
    ASSERT_TRUE(WriteTga(file, image));
}

Rgb PixelAt(int x, int y) {
    std::uint8_t p[4] = {};
    // Rows are packed without padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

std::ostream& operator<<(std::ostream& out, Rgb c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}
