/*
 * Keeps an eye point and a target and turns them into the OpenGL view. Zoom changes the distance
 * and Orbit the bearing, while SetView replaces both points and resets up to the y axis; Look then
 * applies the result.
 */
#include "world/camera.h"

#include <GL/glu.h>

#include <cmath>

namespace {
constexpr double kPi = 3.14159;
constexpr double kNearest = 1.0;
constexpr double kFarthest = 75.0;
}  // namespace

Camera::Camera(double eyeX, double eyeY, double eyeZ, double targetX, double targetY,
               double targetZ) {
    SetView(eyeX, eyeY, eyeZ, targetX, targetY, targetZ);
}

void Camera::SetView(double eyeX, double eyeY, double eyeZ, double targetX, double targetY,
                     double targetZ) {
    eye = Point3(static_cast<float>(eyeX), static_cast<float>(eyeY), static_cast<float>(eyeZ));
    target = Point3(static_cast<float>(targetX), static_cast<float>(targetY),
                    static_cast<float>(targetZ));
    up = Vector3(0, 1, 0);
}

void Camera::Zoom(double rate) {
    Point3 saved(eye);
    for (int i = 0; i < 3; ++i) {
        double difference = std::fabs(static_cast<double>(target[i]) - eye[i]);
        // Both branches amount to eye + rate * (target - eye): with the eye at -10, the target at
        // 0 and rate 0.05 it moves to -9.5, and with rate -0.05 to -10.5.
        double moved =
            target[i] >= eye[i] ? eye[i] + rate * difference : eye[i] - rate * difference;
        eye[i] = static_cast<float>(moved);
    }
    double distance = Distance();
    // At distance 1.04 a rate of 0.05 would give 0.988, so the saved eye comes back.
    if (distance < kNearest || distance > kFarthest)
        eye = saved;
}

void Camera::Orbit(double degrees) {
    double angle = degrees / 180.0 * kPi;
    double r = HorizontalDistance();
    // At 90 degrees the eye lands at about the target's x and at its z minus r; the height is not
    // touched.
    eye[0] = static_cast<float>(target[0] + std::cos(angle) * r);
    eye[2] = static_cast<float>(target[2] - std::sin(angle) * r);
}

void Camera::Look() const {
    gluLookAt(eye[0], eye[1], eye[2], target[0], target[1], target[2], up[0], up[1], up[2]);
}

double Camera::HorizontalDistance() const {
    double dx = static_cast<double>(eye[0]) - target[0],
           dz = static_cast<double>(eye[2]) - target[2];
    return std::sqrt(dx * dx + dz * dz);
}

double Camera::Distance() const {
    double dx = static_cast<double>(eye[0]) - target[0];
    double dy = static_cast<double>(eye[1]) - target[1];
    double dz = static_cast<double>(eye[2]) - target[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
