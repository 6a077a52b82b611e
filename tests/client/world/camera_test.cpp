/*
 * Checks the camera's zoom limits and its orbit around the target by comparing eye positions with
 * values worked out by hand.
 */
#include <gtest/gtest.h>

#include "world/camera.h"

namespace {

TEST(Camera, ZoomMovesAlongTheLineOfSightWithinLimits) {
    Camera camera(0, 0, -10, 0, 0, 0);
    // The rate is a share of the current distance: 10 shrinks by 5% to 9.5, and 9.5 then grows by
    // 5% to 9.975.
    camera.Zoom(0.05);
    EXPECT_DOUBLE_EQ(camera.EyeZ(), -9.5);
    camera.Zoom(-0.05);
    EXPECT_NEAR(camera.EyeZ(), -9.975, 1e-6);
    camera.Zoom(0);
    EXPECT_NEAR(camera.EyeZ(), -9.975, 1e-6);

    struct Case {
        double eyeZ;
        double rate;
        double expectedZ;
    };
    const Case cases[] = {
        {-1.02, 0.05, -1.02},   // would end at 0.969: refused
        {-74.0, -0.05, -74.0},  // would end at 77.7: refused
        {-2.0, 0.5, -1.0},      // exactly 1.0 is allowed
        {-60.0, -0.25, -75.0},  // exactly 75.0 is allowed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eyeZ);
        camera.SetView(0, 0, c.eyeZ, 0, 0, 0);
        camera.Zoom(c.rate);
        EXPECT_NEAR(camera.EyeZ(), c.expectedZ, 1e-5);
        EXPECT_DOUBLE_EQ(camera.EyeX(), 0);
    }
}

TEST(Camera, OrbitKeepsHeightAndHorizontalDistance) {
    Camera camera(5, 10, -6, 5, 1, 5);
    // The angle is absolute, not a step: 90 degrees is where this eye already stands, 11 from the
    // target towards -z, and 0 degrees puts it 11 towards +x, at 5 + 11 = 16.
    camera.Orbit(90);
    EXPECT_NEAR(camera.EyeX(), 5, 1e-4);
    EXPECT_NEAR(camera.EyeZ(), -6, 1e-4);
    EXPECT_DOUBLE_EQ(camera.EyeY(), 10);
    camera.Orbit(0);
    EXPECT_NEAR(camera.EyeX(), 16, 1e-4);
    EXPECT_NEAR(camera.EyeZ(), 5, 1e-4);
    EXPECT_NEAR(camera.HorizontalDistance(), 11, 1e-4);

    // Straight above the target the horizontal distance is 0, so orbiting must leave the eye in
    // place.
    Camera above(2, 9, 3, 2, 0, 3);
    above.Orbit(45);
    EXPECT_DOUBLE_EQ(above.EyeX(), 2);
    EXPECT_DOUBLE_EQ(above.EyeZ(), 3);
    EXPECT_DOUBLE_EQ(above.Distance(), 9);
}

}  // namespace
