#include "scene/sphere.h"

#include "render/texture_library.h"

namespace {

// Every sphere draws with the same settings, so one quadric serves them all for the whole run.
GLUquadric* SharedQuadric() {
    static GLUquadric* const quadric = [] {
        GLUquadric* q = gluNewQuadric();
        if (q != nullptr)
            gluQuadricTexture(q, GL_TRUE);
        return q;
    }();
    return quadric;
}

}  // namespace

Sphere::Sphere(float x, float y, float z, float radius, const char* textureFile)
    : Sphere(Point3(x, y, z), radius, textureFile) {}

Sphere::Sphere(Point3 centre, float radius, const char* textureFile)
    : centre_(centre), radius_(radius), quadric_(SharedQuadric()) {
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
    if (quadric_ != nullptr)
        gluSphere(quadric_, radius_, 16, 16);
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
}
