// A projectile that flies straight until its lifetime, counted in units of step, runs out.
#pragma once

#include "scene/sphere.h"

class Bullet : public Sphere {
  public:
    // A free pool slot; also where the fire rate is looked up.
    Bullet();
    // A live bullet; `direction` is expected to have unit length.
    Bullet(Point3 origin, Vector3 direction);

    bool IsExpired() const { return expired; }
    // Uses up `step` of life and moves by velocity times `step`, also on the step that ends it.
    void Update(double step);
    // Shots per second.
    double GetFireRate() const { return fireRate; }

  private:
    Vector3 velocity;
    double speed = 0.5;
    double lifetime = 30.0;
    double remaining = 30.0;
    bool expired = true;
    double fireRate = 2.0;
};
