#include "scene/view_volume.h"

#include <gtest/gtest.h>

#include <GL/glu.h>

#include "gl_test_window.h"

namespace {

class ViewVolumeTest : public GlWindowTest {};

// The window's perspective: 45 degrees high, 4 by 3, from 0.1 to 200. At 10 deep the view
// reaches 5.52 to either side and 4.14 up and down; a ball of radius 1 still reaches into it
// from 6.66 to the side or 5.22 up.
TEST_F(ViewVolumeTest, SeesABallUnlessItLiesWhollyBeyondOnePlane) {
    struct Case {
        const char* what;
        float centre[3];
        float radius;
        bool seen;
    };
    const Case cases[] = {
        {"straight ahead", {0, 0, -10}, 1, true},
        {"reaching in from the right", {6.6f, 0, -10}, 1, true},
        {"beyond the right", {6.75f, 0, -10}, 1, false},
        {"reaching in from the left", {-6.6f, 0, -10}, 1, true},
        {"beyond the left", {-6.75f, 0, -10}, 1, false},
        {"reaching in from above", {0, 5.2f, -10}, 1, true},
        {"above", {0, 5.3f, -10}, 1, false},
        {"reaching in from below", {0, -5.2f, -10}, 1, true},
        {"below", {0, -5.3f, -10}, 1, false},
        {"around the eye", {0, 0, 0.85f}, 1, true},
        {"behind the eye", {0, 0, 0.95f}, 1, false},
        {"reaching in from beyond the far plane", {0, 0, -200.9f}, 1, true},
        {"beyond the far plane", {0, 0, -201.2f}, 1, false},
        {"a larger ball reaches further", {7.5f, 0, -10}, 2, true},
    };
    const ViewVolume view;
    for (const Case& c : cases)
        EXPECT_EQ(view.MaySee(c.centre, c.radius), c.seen) << c.what;
}

TEST_F(ViewVolumeTest, TakesTheCameraIntoAccount) {
    gluLookAt(5, 10, -6, 5, 1, 5, 0, 1, 0);
    const ViewVolume view;
    const float target[3] = {5, 1, 5};
    const float behindTheEye[3] = {5, 12, -12};
    EXPECT_TRUE(view.MaySee(target, 1));
    EXPECT_FALSE(view.MaySee(behindTheEye, 1));
}

}  // namespace
