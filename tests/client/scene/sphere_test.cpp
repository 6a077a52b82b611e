/*
 * Checks what spheres share and that their drawing matches GLU. Spheres take their texture from a
 * library keyed by file name and their mesh from a set with one per radius, so the first tests
 * compare pointers, including for a sphere made off the GL thread or during list compilation. The
 * later tests read pixels: one sphere at a known place, then whole scenes drawn by a GLU quadric,
 * by Sphere::Draw and by SphereBatch, which must agree exactly.
 */
#include "scene/sphere.h"

#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "gl_test_window.h"
#include "render/texture_library.h"
#include "scene/sphere_batch.h"
#include "tga_writer.h"

namespace {

class SphereTest : public GlWindowTest {
  protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        // The library remembers textures by file name for the whole suite, so every test uses
        // names of its own.
        WriteSolidTexture(Name("skin"), 4, 4, {0, 255, 0});
        WriteSolidTexture(Name("other"), 4, 4, {0, 0, 255});
    }
    // Puts the running test's name in front, so two tests asking for "skin" get different files
    // and different library entries.
    std::string Name(const char* what) const {
        return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               what + ".tga";
    }
};

TEST_F(SphereTest, CopiesShareTextureAndMeshButNotTheCentre) {
    Sphere original(Point3(1, 2, 3), 2, Name("skin").c_str());
    Sphere copy(original);
    copy.SetPosition(Point3(7, 8, 9));
    EXPECT_EQ(original.GetPosition()[0], 1);
    EXPECT_EQ(copy.GetPosition()[0], 7);
    EXPECT_EQ(copy.GetTexture(), original.GetTexture());
    EXPECT_EQ(copy.GetMesh(), original.GetMesh());
    EXPECT_EQ(copy.GetRadius(), 2);

    Sphere assigned(0, 0, 0, 1, Name("other").c_str());
    // The target starts with another texture and radius, so the checks show that assignment
    // replaces both.
    assigned = original;
    EXPECT_EQ(assigned.GetTexture(), original.GetTexture());
    EXPECT_EQ(assigned.GetRadius(), 2);
    // Moving the original afterwards must not move the assigned sphere, whose z stays 3.
    original.SetPosition(Point3(-1, -1, -1));
    EXPECT_EQ(assigned.GetPosition()[2], 3);
}

TEST_F(SphereTest, SpheresOfOneFileShareOneLoadedTexture) {
    const Sphere first(0, 0, 0, 1, Name("skin").c_str());
    // Same file but another radius: the texture is shared and the mesh is not.
    const Sphere second(Point3(4, 0, 0), 2, Name("skin").c_str());
    const Sphere other(0, 0, 0, 1, Name("other").c_str());
    ASSERT_NE(first.GetTexture()->GetName(), 0u);
    EXPECT_EQ(second.GetTexture(), first.GetTexture());
    EXPECT_NE(second.GetMesh(), first.GetMesh()) << "a mesh per radius";
    EXPECT_EQ(Sphere(first).GetMesh(), first.GetMesh());
    EXPECT_NE(other.GetTexture()->GetName(), first.GetTexture()->GetName());
    EXPECT_EQ(TextureLibrary::LoadShared(Name("skin").c_str()), first.GetTexture());
}

TEST_F(SphereTest, SphereMadeWithoutTheContextIsUntexturedAndSpoilsNothing) {
    const Texture* offThread = nullptr;
    // The sphere is a temporary and is gone when its texture is looked at below, so the texture
    // has to outlive it.
    std::thread([&] { offThread = Sphere(0, 0, 0, 1, Name("skin").c_str()).GetTexture(); }).join();
    ASSERT_NE(offThread, nullptr);
    EXPECT_EQ(offThread->GetName(), 0u);
    // The same file as in the thread: the failed attempt must not be remembered as the file's
    // texture.
    const Sphere onThread(0, 0, 0, 1, Name("skin").c_str());
    EXPECT_NE(onThread.GetTexture()->GetName(), 0u);
}

TEST_F(SphereTest, SphereMadeWhileAListCompilesKeepsItsImageOutOfTheSharedTexture) {
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    // While a list compiles, an upload is only recorded, so a texture loaded now has no image
    // until the list runs. Sharing it would leave later spheres blank, hence the separate texture
    // checked below.
    const Sphere recorded(0, 0, 0, 1, Name("skin").c_str());
    glEndList();
    const Sphere later(0, 0, 0, 1, Name("skin").c_str());
    EXPECT_NE(later.GetTexture(), recorded.GetTexture());
    glBindTexture(GL_TEXTURE_2D, later.GetTexture()->GetName());
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 4) << "the shared texture holds its image outside any list";
    glDeleteLists(list, 1);
}

TEST_F(SphereTest, IntersectNeverHitsAndWritesNothing) {
    const Sphere sphere(0, 0, 0, 5, Name("skin").c_str());
    double distance = -7;
    Vector3 normal(9, 9, 9);
    // The ray points straight at the sphere and would meet its surface 5 units on, yet the answer
    // is false and both outputs keep their values.
    EXPECT_FALSE(sphere.Intersect(Vector3(1, 0, 0), Point3(-10, 0, 0), &distance, &normal, 0));
    EXPECT_EQ(distance, -7);
    EXPECT_EQ(normal[0], 9);
}

TEST_F(SphereTest, DrawsTexturedAtItsCentreAndLeavesWhiteWithTexturingOff) {
    // Red would turn the green skin black if Draw kept the current colour, since the two are
    // multiplied.
    glColor3f(1, 0, 0);
    const Sphere sphere(0.5f, 0, -6, 1, Name("skin").c_str());
    sphere.Draw();
    // 0.41421 is the tangent of half the view angle and 300 is half the window height, so the
    // offset is about 60 and x is 460.
    const int x = 400 + static_cast<int>(0.5 / 6 / 0.41421 * 300);  // 0.5 units right at 6 deep
    EXPECT_TRUE(Near(PixelAt(x, 300), {0, 255, 0})) << PixelAt(x, 300);
    EXPECT_TRUE(Near(PixelAt(x, 300 + 140), {0, 0, 0})) << "radius 1 reaches about 120 pixels up";
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // Red was 1 from the start, so green and blue adding up to 2 means that Draw left white
    // behind.
    EXPECT_EQ(colour[1] + colour[2], 2.0f);
    GLdouble model[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    // Element 14 is the z translation in the GL's column order; it would be -6 if the sphere's
    // matrix had stayed on the stack.
    EXPECT_EQ(model[14], 0.0) << "the matrix is back";
}

// The same ball as a GLU quadric issues it, one strip per stack.
void DrawWithQuadric(const Sphere& sphere) {
    // Made on the first call and kept for the rest of the run.
    static GLUquadric* const quadric = [] {
        GLUquadric* q = gluNewQuadric();
        // Without this the quadric issues no texture coordinates and the skin would be one flat
        // colour.
        gluQuadricTexture(q, GL_TRUE);
        return q;
    }();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, sphere.GetTexture()->GetName());
    glPushMatrix();
    const Point3 centre = sphere.GetPosition();
    glTranslatef(centre[0], centre[1], centre[2]);
    glColor3f(1, 1, 1);
    // The same slices and stacks as the mesh; any other division would give a different outline
    // and different pixels.
    gluSphere(quadric, sphere.GetRadius(), SphereMesh::kSlices, SphereMesh::kStacks);
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
}

std::vector<std::uint8_t> Picture(const std::function<void()>& draw) {
    // Depth is cleared too, or a picture would be hidden behind the previous one of the same
    // scene.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw();
    std::vector<std::uint8_t> pixels(800 * 600 * 4);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Counts pixels rather than bytes and leaves out alpha. Both pictures must have the same size, as
// the loop runs over the first.
int DifferingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); i += 4)
        differing += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] ? 1 : 0;
    return differing;
}

// Each case is drawn sphere by sphere and in one batch; the skins alternate between two, so a
// batch that keeps a texture or a mesh too long shows.
TEST_F(SphereTest, DrawsTheSamePixelsAsTheQuadricAloneAndInABatch) {
    // Checked skins, so that a texture coordinate or a seam out of place shows.
    for (int skin = 0; skin < 2; ++skin) {
        TgaImage checks{16, 16, 24, {}};
        for (int i = 0; i < 16 * 16; ++i) {
            // Squares of 4 by 4 pixels: i % 16 / 4 is the square's column and i / 64 its row.
            // Pixel 4 gives 1 and level 230, pixel 64 one row up also gives 230, and pixel 68
            // gives 2 and level 40.
            const std::uint8_t level = ((i % 16) / 4 + i / 64) % 2 != 0 ? 230 : 40;
            // Stored as blue, green, red. Red is 90 in one skin and 190 in the other, so a ball
            // drawn with the wrong skin differs all over.
            checks.pixels.insert(checks.pixels.end(),
                                 {level, static_cast<std::uint8_t>(255 - level),
                                  static_cast<std::uint8_t>(90 + 100 * skin)});
        }
        ASSERT_TRUE(WriteTga(Name(skin == 0 ? "checks" : "checks2"), checks));
    }
    struct Ball {
        Point3 centre;
        float radius;
    };
    // One scene. In the last one, a centre at 6.5 is 0.98 beyond the edge at 5.52, so radius 1
    // reaches into the view, while at 6.8 it is 1.28 beyond and stays out. Balls on both sides of
    // that limit show whether one is left out too early.
    struct Case {
        const char* what;
        bool depthTest;
        std::vector<Ball> balls;
    };
    // At 10 deep the view reaches 5.52 to either side and 4.14 up and down.
    const Case cases[] = {
        {"players at several depths, overlapping",
         true,
         {{Point3(0, 0, -8), 2},
          {Point3(1, 0.5f, -9), 2},
          {Point3(-1.5f, -0.5f, -7), 2},
          {Point3(0.5f, -1, -14), 2}}},
        {"bullets, some far away",
         true,
         {{Point3(-2, 1, -6), 1}, {Point3(2, -1, -5), 1}, {Point3(0, 0, -60), 1}}},
        {"without the depth test, the far side shows", false, {{Point3(0, 0, -8), 2}}},
        {"the eye inside the ball", true, {{Point3(0.3f, 0, -0.5f), 2}}},
        {"the near plane cutting the ball", true, {{Point3(0, 0, -2.05f), 2}}},
        {"an odd radius", true, {{Point3(0.2f, 0.1f, -3), 0.37f}}},
        {"players and bullets mixed, the eye inside one",
         true,
         {{Point3(0, 0, -8), 1},
          {Point3(0.3f, 0, -0.5f), 2},
          {Point3(1, 1, -12), 2},
          {Point3(-1, 0, -6), 1}}},
        {"balls reaching into the view from beyond each edge, and balls beyond them",
         true,
         {{Point3(6.5f, 0, -10), 1},
          {Point3(-6.5f, 1, -10), 1},
          {Point3(0, 5.1f, -10), 1},
          {Point3(1, -5.1f, -10), 1},
          {Point3(6.8f, 0, -10), 1},
          {Point3(0, -5.35f, -10), 1},
          {Point3(0, 0, 3), 1},
          {Point3(0, 0, -199.5f), 1}}},
    };
    for (const Case& c : cases) {
        if (c.depthTest)
            glEnable(GL_DEPTH_TEST);
        std::vector<Sphere> spheres;
        for (std::size_t i = 0; i < c.balls.size(); ++i)
            spheres.emplace_back(c.balls[i].centre, c.balls[i].radius,
                                 Name(i % 2 == 0 ? "checks" : "checks2").c_str());
        // The quadric's picture is the reference for both other ways of drawing, in the same order
        // of spheres.
        const auto expected = Picture([&] {
            for (const Sphere& s : spheres)
                DrawWithQuadric(s);
        });
        const auto alone = Picture([&] {
            for (const Sphere& s : spheres)
                s.Draw();
        });
        const auto batched = Picture([&] {
            // The batch ends with this function, before Picture reads the pixels, so whatever it
            // does at its end is in the picture.
            SphereBatch batch;
            for (const Sphere& s : spheres)
                batch.Draw(s);
        });
        // No tolerance: leaving out hidden faces or distant balls may save work but must not
        // change a single pixel.
        EXPECT_EQ(DifferingPixels(alone, expected), 0) << c.what;
        EXPECT_EQ(DifferingPixels(batched, expected), 0) << c.what << ", in one batch";
        // Culling left on would drop faces of later draws that run the other way round, such as
        // the far side in the scene without the depth test.
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE)) << c.what;
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY)) << c.what;
        GLint arrayBuffer = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        EXPECT_EQ(arrayBuffer, 0) << c.what << ": client arrays of later draws would read the mesh";
        // The next scene may want the depth test off, and only the scenes that need it switch it
        // on.
        glDisable(GL_DEPTH_TEST);
    }
}

}  // namespace
