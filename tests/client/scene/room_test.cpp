/*
 * Checks the level that Room builds into a display list against a table of its fifteen quads. The
 * first test replays the list in feedback mode and matches the returned vertices with the table's
 * corners, projected through the same matrices, to check order and texture coordinates. The second
 * draws the list from above and reads pixels to see which texture is on the crate, the floor and
 * the ring. In both, the temporary Room is gone before the list is called.
 */
#include "scene/room.h"

#include <gtest/gtest.h>

#include <GL/glu.h>

#include <array>
#include <cstdio>
#include <set>

#include "gl_feedback.h"
#include "gl_test_window.h"

namespace {

// The corners are in the order the quad issues them, since the texture coordinates depend on which
// corner comes first.
struct ExpectedQuad {
    float corners[4][3];
    float s, t;  // texture-coordinate extent along corner 0 to 1 and corner 0 to 3
};

// The level in the order it is drawn.
constexpr std::array<ExpectedQuad, 15> kLevel = {{
    {{{3, 0, 3}, {-3, 0, 3}, {-3, 0, -3}, {3, 0, -3}}, 1, 1},
    {{{3, 6, 3}, {3, 6, -3}, {-3, 6, -3}, {-3, 6, 3}}, 1, 1},
    {{{3, 0, 3}, {3, 0, -3}, {3, 6, -3}, {3, 6, 3}}, 1, 1},
    {{{3, 0, -3}, {-3, 0, -3}, {-3, 6, -3}, {3, 6, -3}}, 1, 1},
    {{{-3, 0, -3}, {-3, 0, 3}, {-3, 6, 3}, {-3, 6, -3}}, 1, 1},
    {{{3, 0, 3}, {-3, 0, 3}, {-3, 6, 3}, {3, 6, 3}}, 1, 1},
    {{{30, -1, 30}, {30, -1, -30}, {-30, -1, -30}, {-30, -1, 30}}, 10, 10},
    {{{30, -1, -30}, {30, -1, 30}, {30, 5, 30}, {30, 5, -30}}, 2, 1},
    {{{-30, -1, -30}, {30, -1, -30}, {30, 5, -30}, {-30, 5, -30}}, 2, 1},
    {{{-30, -1, 30}, {-30, -1, -30}, {-30, 5, -30}, {-30, 5, 30}}, 2, 1},
    {{{30, -1, 30}, {-30, -1, 30}, {-30, 5, 30}, {30, 5, 30}}, 2, 1},
    {{{60, 5, 30}, {60, 5, -30}, {30, 5, -30}, {30, 5, 30}}, 1, 1},
    {{{-60, 5, -30}, {-60, 5, 30}, {-30, 5, 30}, {-30, 5, -30}}, 1, 1},
    {{{60, 5, 30}, {-60, 5, 30}, {-60, 5, 60}, {60, 5, 60}}, 1, 1},
    {{{60, 5, -60}, {-60, 5, -60}, {-60, 5, -30}, {60, 5, -30}}, 1, 1},
}};

// Each texture is one flat colour of its own, so a single pixel tells which one was used. White
// stands for a quad drawn without a texture.
constexpr Rgb kCrate{200, 40, 40}, kFloor{40, 200, 40}, kDoor{40, 40, 200}, kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

class RoomTest : public GlWindowTest {
  protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        WriteSolidTexture("crate1.tga", 8, 8, kCrate);
        WriteSolidTexture("floor.tga", 8, 8, kFloor);
        WriteSolidTexture("door.tga", 8, 8, kDoor);
        WriteSolidTexture("black.tga", 8, 8, kBlack);
        glMatrixMode(GL_PROJECTION);
        // The tests replace the projection, and TearDown pops this saved one back for whatever
        // runs next in the same context.
        glPushMatrix();
    }
    // Undoes what the tests change in the GL: both matrices, the depth test and the list. It ends
    // in modelview mode, and the base class comes last because these calls need its context.
    void TearDown() override {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        if (list_ != 0)
            glDeleteLists(list_, 1);
        GlWindowTest::TearDown();
    }

    // The caller's list must be closed, as the GL does not nest list definitions. The list is
    // remembered in list_ so that TearDown deletes it.
    GLuint BuildList() {
        list_ = glGenLists(1);
        glNewList(list_, GL_COMPILE);
        // The Room lives only for this statement, so the list must not rely on anything that goes
        // with it, such as a texture deleted along with its quad.
        Room().Build();
        glEndList();
        return list_;
    }

    // Where a world point lands in the window under the current matrices.
    static std::array<double, 3> Project(const float p[3]) {
        // The matrices are read at the call, so a projected point is valid only until the view
        // changes.
        GLdouble model[16], projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        std::array<double, 3> w{};
        gluProject(p[0], p[1], p[2], model, projection, viewport, &w[0], &w[1], &w[2]);
        return w;
    }

    GLuint list_ = 0;
};

// The quad and the corner of it at a window position, or -1.
std::pair<int, int> QuadCornerAt(
    const std::array<std::array<std::array<double, 3>, 4>, 15>& projected, const FeedbackVertex& v,
    const std::set<int>& candidates) {
    for (int q : candidates) {
        for (int c = 0; c < 4; ++c) {
            const auto& w = projected[q][c];
            // A hundredth of a pixel allows for rounding. Depth is compared as well because two
            // different corners can fall on the same window position.
            if (std::abs(w[0] - v.x) < 0.01 && std::abs(w[1] - v.y) < 0.01 &&
                std::abs(w[2] - v.z) < 1e-4) {
                return {q, c};
            }
        }
    }
    return {-1, -1};
}

TEST_F(RoomTest, ListDrawsTheFifteenQuadsInOrderWithTheirTextureExtents) {
    const GLuint list = BuildList();
    // An oblique orthographic view that holds the whole level and sees no quad edge-on.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-200, 200, -200, 200, -500, 500);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(30, 1, 0, 0);
    glRotatef(30, 0, 1, 0);
    // Filled after the view is set and before the list runs, so that table and feedback use the
    // same matrices.
    std::array<std::array<std::array<double, 3>, 4>, 15> projected{};
    for (int q = 0; q < 15; ++q) {
        for (int c = 0; c < 4; ++c)
            projected[q][c] = Project(kLevel[q].corners[c]);
    }

    const std::vector<FeedbackPolygon> polygons = CapturePolygons([&] { glCallList(list); });
    std::vector<int> order;
    std::set<int> all;
    for (int q = 0; q < 15; ++q)
        all.insert(q);
    for (const FeedbackPolygon& polygon : polygons) {
        // A polygon may come back whole or in triangles; its vertices name its quad.
        std::set<int> owners = all;
        for (const FeedbackVertex& v : polygon) {
            std::set<int> holding;
            for (int q : owners) {
                if (QuadCornerAt(projected, v, {q}).first == q)
                    holding.insert(q);
            }
            owners = holding;
        }
        ASSERT_EQ(owners.size(), 1u) << "a polygon that is no single quad of the level";
        const int q = *owners.begin();
        // Triangles of one quad in a row count once. A quad that came back later would be added
        // again and fail the comparison at the end.
        if (order.empty() || order.back() != q)
            order.push_back(q);
        for (const FeedbackVertex& v : polygon) {
            const int c = QuadCornerAt(projected, v, {q}).second;
            // s grows from corner 0 to 1 and t from corner 0 to 3, so corner 2 has both. For the
            // floor that gives (0, 0), (10, 0), (10, 10) and (0, 10).
            const float s = (c == 1 || c == 2) ? kLevel[q].s : 0.0f;
            const float t = (c == 2 || c == 3) ? kLevel[q].t : 0.0f;
            EXPECT_FLOAT_EQ(v.texCoord[0], s) << "quad " << q + 1 << " corner " << c;
            EXPECT_FLOAT_EQ(v.texCoord[1], t) << "quad " << q + 1 << " corner " << c;
            EXPECT_FLOAT_EQ(v.colour[0], 1.0f) << "the list sets no colour";
        }
    }
    std::vector<int> expected;
    for (int q = 0; q < 15; ++q)
        expected.push_back(q);
    EXPECT_EQ(order, expected);
}

// One way of drawing the level: whether black.tga is there, and the colour the ring should then
// have.
struct Look {
    const char* what;
    bool blackMissing;
    Rgb ring;
};

TEST_F(RoomTest, ListKeepsTexturingAfterItsQuadsAreGone) {
    const Look cases[] = {
        {"all textures present", false, kBlack},
        {"a missing black.tga leaves only the ring untextured", true, kWhite},
    };
    for (const Look& c : cases) {
        SCOPED_TRACE(c.what);
        // The file stays gone for the rest of the test, so this case comes last. SetUp writes it
        // again for the next test.
        if (c.blackMissing)
            std::remove("black.tga");
        const GLuint list = BuildList();
        // From straight above: the crate's top, the floor beside it and the ring beyond.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The ring reaches out to 60, so 70 to each side holds the whole level.
        glOrtho(-70, 70, -70, 70, 1, 300);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The view runs straight down the y axis, so y cannot serve as the up direction; negative
        // z does.
        gluLookAt(0, 100, 0, 0, 0, 0, 0, 0, -1);
        // The floor comes after the crate in the list and would paint over its top if depth did
        // not decide.
        glEnable(GL_DEPTH_TEST);
        // The second pass shows that calling the list does not use up or spoil anything it needs.
        for (int frame = 0; frame < 2; ++frame) {
            // Grey is none of the expected colours, so a point that nothing covers fails.
            glClearColor(0.5f, 0.5f, 0.5f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glColor3f(1, 1, 1);
            glCallList(list);
            // The crate ends at 3 and the floor at 30, so x = 15 is open floor, and x = 45 lies on
            // the ring between 30 and 60.
            const float crateTop[3] = {0, 6, 0}, floor[3] = {15, -1, 15}, ring[3] = {45, 5, 0};
            // The first entry names std::pair so that the type of the list can be deduced. The
            // arrays turn into pointers there, which is what Project takes.
            for (auto [point, colour] :
                 {std::pair{crateTop, kCrate}, {floor, kFloor}, {ring, c.ring}}) {
                const auto w = Project(point);
                EXPECT_TRUE(Near(PixelAt(static_cast<int>(w[0]), static_cast<int>(w[1])), colour))
                    << "frame " << frame << " at " << point[0] << ", " << point[2] << " got "
                    << PixelAt(static_cast<int>(w[0]), static_cast<int>(w[1]));
            }
        }
        glDeleteLists(list, 1);
        // Tells TearDown that there is no list left to delete.
        list_ = 0;
    }
}

}  // namespace
