// The room's floor: a textured quad that behaves exactly like any other.
#pragma once

#include "scene/quad.h"

class FloorQuad : public Quad {
  public:
    FloorQuad(Point3 corner0, Point3 corner1, Point3 corner2, Point3 corner3,
              const char* textureFile)
        : Quad(corner0, corner1, corner2, corner3, textureFile) {}
};
