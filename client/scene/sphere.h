// A textured ball: the players and the bullets.
#pragma once

#include "scene/scene_object.h"
#include "scene/sphere_mesh.h"

class Sphere : public SceneObject {
  public:
    // The texture is the one shared texture of the file (TextureLibrary::LoadShared) and the
    // mesh the one of its radius, so spheres that come and go cost no GL objects.
    Sphere(float x, float y, float z, float radius, const char* textureFile);
    Sphere(Point3 centre, float radius, const char* textureFile);
    // Copies share the texture and the mesh and have a centre of their own.
    Sphere(const Sphere&) = default;
    Sphere& operator=(const Sphere&) = default;

    // Spheres take part in no ray test: always false, and nothing is written.
    bool Intersect(const Vector3& rayDirection, const Point3& rayOrigin, double* outDistance,
                   Vector3* outNormal, double startOffset) const override;
    // Draws at the centre in white modulated by the texture; the current colour stays white.
    void Draw() const override;

    Point3 GetPosition() const { return centre_; }
    void SetPosition(Point3 position) { centre_ = position; }
    float GetRadius() const { return radius_; }
    const SphereMesh* GetMesh() const { return mesh_; }

  private:
    Point3 centre_;
    float radius_;
    const SphereMesh* mesh_;
};
