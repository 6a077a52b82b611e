#include "scene/sphere.h"

#include "render/texture_library.h"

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
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture_->GetName());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(centre_[0], centre_[1], centre_[2]);
    glColor3f(1.0f, 1.0f, 1.0f);
    mesh_->Draw();
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
}
