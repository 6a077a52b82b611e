// What every drawable object of the world offers: a ray test and immediate-mode drawing at the
// current modelview matrix.
#pragma once

#include "render/texture.h"
#include "scene/point3.h"
#include "scene/vector3.h"

class SceneObject {
  public:
    // On a hit: true, with the distance and the surface normal written through the pointers.
    // On a miss: false, and nothing is written.
    virtual bool Intersect(const Vector3& rayDirection, const Point3& rayOrigin,
                           double* outDistance, Vector3* outNormal, double startOffset) const = 0;
    virtual void Draw() const = 0;
    virtual ~SceneObject() = default;

    bool IsTextured() const { return textured_; }
    // Textures outlive every object that uses them (see TextureLibrary); copies share them.
    const Texture* GetTexture() const { return texture_; }

  protected:
    SceneObject() = default;
    SceneObject(const SceneObject&) = default;
    SceneObject& operator=(const SceneObject&) = default;

    bool textured_ = false;
    const Texture* texture_ = nullptr;
};
