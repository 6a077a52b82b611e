// Spheres drawn one after another with what they share set once: texturing, the colour, the
// mesh's vertex arrays and face culling change only where a sphere needs other than the one
// before, and a sphere wholly outside the view is not drawn. Each sphere's pixels are those it
// would draw on its own; per-sphere state changes were most of a sphere's cost on a software
// renderer.
#pragma once

#include <GL/gl.h>

#include "scene/view_volume.h"

class Sphere;
class SphereMesh;

class SphereBatch {
  public:
    // Takes the matrices and the depth test as they are now: they must not change until the
    // batch ends.
    SphereBatch();
    // Leaves texturing off, the colour white, the modelview matrix current and the arrays and
    // culling as they were.
    ~SphereBatch();
    SphereBatch(const SphereBatch&) = delete;
    SphereBatch& operator=(const SphereBatch&) = delete;

    // Draws at the sphere's centre in white modulated by its texture.
    void Draw(const Sphere& sphere);

  private:
    bool FarHalfHidden(const float centre[3], float radius) const;
    void Start();

    GLfloat modelview_[16];
    ViewVolume view_;
    bool mayCull_;
    float nearPlane_ = 0;
    float stretch_ = 0;
    bool started_ = false;
    GLuint texture_ = 0;
    const SphereMesh* mesh_ = nullptr;
    bool culling_ = false;
};
