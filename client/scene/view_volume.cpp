#include "scene/view_volume.h"

#include <GL/gl.h>

#include <cmath>

namespace {

// Distances to the planes are left a margin, so that rounding never drops a ball that reaches
// into the view.
constexpr double kMargin = 1e-3;

}  // namespace

ViewVolume::ViewVolume() {
    GLfloat modelview[16];
    GLfloat projection[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // Row i of projection times modelview; a point is inside where w + x, w - x, w + y, ... >= 0.
    double rows[4][4];
    for (int i = 0; i < 4; ++i)
        for (int column = 0; column < 4; ++column) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(projection[4 * k + i]) * modelview[4 * column + k];
            rows[i][column] = sum;
        }
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            double* plane = planes_[2 * axis + side];
            const double sign = side == 0 ? 1 : -1;
            for (int c = 0; c < 4; ++c)
                plane[c] = rows[3][c] + sign * rows[axis][c];
            const double length =
                std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
            for (int c = 0; c < 4 && length > 0; ++c)
                plane[c] /= length;
        }
}

bool ViewVolume::MaySee(const float centre[3], float radius) const {
    for (const double* plane : planes_) {
        const double distance =
            plane[0] * centre[0] + plane[1] * centre[1] + plane[2] * centre[2] + plane[3];
        if (distance < -radius * (1 + kMargin) - kMargin)
            return false;
    }
    return true;
}
