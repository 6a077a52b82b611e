/*
 * Checks a quad's normal, its ray test and its drawing. The first two are pure geometry and need
 * no window. The drawing tests place a unit square in front of the eye and look at it in two ways:
 * feedback polygons give the exact texture coordinates at the corners, and single pixels give the
 * colour that results from the current colour and the texture.
 */
#include "scene/quad.h"

#include <gtest/gtest.h>

#include "gl_feedback.h"
#include "gl_test_window.h"
#include "scene/floor_quad.h"

namespace {

void ExpectVector(const Vector3& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v[0], x);
    EXPECT_FLOAT_EQ(v[1], y);
    EXPECT_FLOAT_EQ(v[2], z);
}

// In the plane z = 0 with the corners counterclockwise as seen from positive z, so its normal is
// (0, 0, 1).
Quad UnitSquare() {
    return Quad(Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0));
}

TEST(QuadTest, NormalFacesTheSideFromWhichTheCornersRunCounterClockwise) {
    ExpectVector(UnitSquare().GetNormal(), 0, 0, 1);
    // The same corners in the opposite order, which turns the normal around.
    const Quad reversed(Point3(0, 1, 0), Point3(1, 1, 0), Point3(1, 0, 0), Point3(0, 0, 0));
    ExpectVector(reversed.GetNormal(), 0, 0, -1);
    // The first two edges are (0, 0, -60) and (-60, 0, 0) with cross product (0, 3600, 0), so the
    // normal shows whether it is scaled back to length 1.
    const Quad large(Point3(30, -1, 30), Point3(30, -1, -30), Point3(-30, -1, -30),
                     Point3(-30, -1, 30));
    ExpectVector(large.GetNormal(), 0, 1, 0);  // the floor faces up, at unit length
}

// One ray against the unit square. The distance is compared only when a hit is expected.
struct Ray {
    const char* what;
    Point3 origin;
    Vector3 direction;
    double offset;
    bool hit;
    double distance;
};

// The distance counts in lengths of the direction and starts at the offset along it: from z = 5,
// an offset of 2 leaves 3, and an offset of 6 puts the start at z = -1 with the plane behind it. A
// start on the plane itself still hits, at 0.
TEST(QuadTest, IntersectMeetsTheUnboundedPlaneAheadOfTheStart) {
    const Ray rays[] = {
        {"straight down onto it", Point3(0.5f, 0.5f, 5), Vector3(0, 0, -1), 0, true, 5},
        {"a direction of length 2 halves the distance", Point3(0.5f, 0.5f, 5), Vector3(0, 0, -2), 0,
         true, 2.5},
        {"the offset moves the start", Point3(0.5f, 0.5f, 5), Vector3(0, 0, -1), 2, true, 3},
        {"outside the corners still hits", Point3(10, 10, 5), Vector3(0, 0, -1), 0, true, 5},
        {"from behind", Point3(0.5f, 0.5f, -5), Vector3(0, 0, 1), 0, true, 5},
        {"starting on the plane", Point3(0.5f, 0.5f, 0), Vector3(0, 0, -1), 0, true, 0},
        {"parallel", Point3(0.5f, 0.5f, 5), Vector3(1, 0, 0), 0, false, 0},
        {"away from the plane", Point3(0.5f, 0.5f, 5), Vector3(0, 0, 1), 0, false, 0},
        {"offset carries the start past it", Point3(0.5f, 0.5f, 5), Vector3(0, 0, -1), 6, false, 0},
    };
    const Quad quad = UnitSquare();
    for (const Ray& r : rays) {
        SCOPED_TRACE(r.what);
        // Values that no case can produce, so that a write on a miss shows.
        double distance = -7;
        Vector3 normal(9, 9, 9);
        EXPECT_EQ(quad.Intersect(r.direction, r.origin, &distance, &normal, r.offset), r.hit);
        if (r.hit) {
            EXPECT_DOUBLE_EQ(distance, r.distance);
            // The normal is the quad's own, also for the ray from behind; it is not turned towards
            // the start.
            ExpectVector(normal, 0, 0, 1);
        } else {
            EXPECT_EQ(distance, -7) << "a miss writes nothing";
            ExpectVector(normal, 9, 9, 9);
        }
    }
}

class QuadDrawTest : public GlWindowTest {
  protected:
    // The base class comes first because the matrix call needs its context.
    void SetUp() override {
        GlWindowTest::SetUp();
        WriteSolidTexture("red.tga", 4, 4, {255, 0, 0});
        // Puts the middle of the unit square on the view axis, 3 units ahead, so it lands on
        // window position (400, 300).
        glTranslatef(-0.5f, -0.5f, -3);
    }
};

// The expected extents are quotients: s is repeatS / divisor and t is repeatT / divisor, so 10,
// 20, 10 gives s = 2 and t = 1. A divisor of 0 marks the case that leaves the scale unset.
struct Scale {
    const char* what;
    float repeatT, repeatS, divisor;
    float s, t;  // at corner 2
};

TEST_F(QuadDrawTest, TexturedQuadSpreadsItsTextureByItsScale) {
    const Scale scales[] = {
        {"defaults", 0, 0, 0, 1, 1},
        {"the walls' scale", 10, 20, 10, 2, 1},
        {"the floor's scale", 30, 30, 3, 10, 10},
    };
    for (const Scale& c : scales) {
        SCOPED_TRACE(c.what);
        FloorQuad quad(Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0),
                       "red.tga");
        if (c.divisor != 0)
            quad.SetTextureScale(c.repeatT, c.repeatS, c.divisor);
        // Feedback returns the transformed vertices in window coordinates instead of drawing
        // pixels, so the corners can be told apart by which side of the centre they are on.
        const auto polygons = CapturePolygons([&] { quad.Draw(); });
        ASSERT_FALSE(polygons.empty());
        for (const FeedbackPolygon& polygon : polygons) {
            for (const FeedbackVertex& v : polygon) {
                // Corners 0 to 3 sit at (0, 0), (1, 0), (1, 1), (0, 1) of the square.
                const bool right = v.x > 400, top = v.y > 300;
                EXPECT_FLOAT_EQ(v.texCoord[0], right ? c.s : 0);
                EXPECT_FLOAT_EQ(v.texCoord[1], top ? c.t : 0);
            }
        }
        // Texturing left on would affect whatever is drawn next without a texture.
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    }
}

// The three quads cover the same pixel, so each check reads what the latest Draw left there.
TEST_F(QuadDrawTest, QuadsDrawInTheCurrentColourModulatedByTheirTexture) {
    glColor3f(1, 1, 0);
    const Quad untextured(Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0));
    untextured.Draw();
    EXPECT_TRUE(Near(PixelAt(400, 300), {255, 255, 0})) << PixelAt(400, 300);

    // White leaves the texture's colours as they are; the yellow from before would multiply into
    // them.
    glColor3f(1, 1, 1);
    const Quad textured(Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0),
                        "red.tga");
    textured.Draw();
    EXPECT_TRUE(Near(PixelAt(400, 300), {255, 0, 0})) << PixelAt(400, 300);
    ASSERT_NE(textured.GetTexture(), nullptr);
    EXPECT_TRUE(textured.IsTextured());

    const Quad missing(Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0),
                       "gone.tga");
    missing.Draw();
    EXPECT_TRUE(Near(PixelAt(400, 300), {255, 255, 255})) << "a failed load shows untextured";
    // IsTextured tells that a file was asked for, not that it was loaded.
    EXPECT_TRUE(missing.IsTextured());
}

}  // namespace
