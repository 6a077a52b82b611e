/*
 * Ties a centre and a radius to a shared mesh and texture, and leaves the drawing to SphereBatch.
 */
#include "scene/sphere.h"

#include "render/texture_library.h"
#include "scene/sphere_batch.h"

Sphere::Sphere(float x, float y, float z, float radius, const char* textureFile)
    : Sphere(Point3(x, y, z), radius, textureFile) {}

Sphere::Sphere(Point3 centre, float radius, const char* textureFile)
    : centre_(centre), radius_(radius), mesh_(&SphereMesh::OfRadius(radius)) {
    textured_ = true;
    texture_ = TextureLibrary::LoadShared(textureFile);
}

bool Sphere::Intersect(const Vector3&, const Point3&, double*, Vector3*, double) const {
    return false;
}

void Sphere::Draw() const {
    // A batch of one: the temporary reads the current matrices, draws, and resets the state when
    // it is destroyed at the end of this statement.
    SphereBatch().Draw(*this);
}
