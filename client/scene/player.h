// The local player: a sphere that walks by a direction per unit of step.
#pragma once

#include "scene/sphere.h"

class Player : public Sphere {
  public:
    Player();
    Player(Point3 position, const char* textureFile);

    void SetDirection(Vector3 newDirection) { direction = newDirection; }
    Vector3 GetDirection() const { return direction; }
    // Every player walks at the same speed.
    double GetSpeed() const { return 0.5; }
    void Move(double step);
    void Render() const { Draw(); }

  private:
    Vector3 direction;
};
