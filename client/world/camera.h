// The third-person view: where the eye is, what it looks at, which way is up.
#pragma once

#include "scene/point3.h"
#include "scene/vector3.h"

class Camera {
  public:
    Camera(double eyeX, double eyeY, double eyeZ, double targetX, double targetY, double targetZ);
    void SetView(double eyeX, double eyeY, double eyeZ, double targetX, double targetY,
                 double targetZ);
    // Moves the eye along the line of sight by `rate` times the distance; a step that would leave
    // the distance outside 1 to 75 is refused as a whole.
    void Zoom(double rate);
    // Puts the eye on the horizontal circle around the target at `degrees`.
    void Orbit(double degrees);
    // Sets the view; the caller has loaded the identity on the model-view matrix.
    void Look() const;

    double EyeX() const { return eye[0]; }
    double EyeY() const { return eye[1]; }
    double EyeZ() const { return eye[2]; }
    double HorizontalDistance() const;
    double Distance() const;

  private:
    Point3 eye;
    Point3 target;
    Vector3 up;
};
