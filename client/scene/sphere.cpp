#include "scene/sphere.h"

#include <cmath>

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

// Seen from outside, a closed ball's far half lies behind its near half, and the depth test
// throws those fragments away: culling them draws the same picture with half the triangles to
// rasterise, which is most of a sphere's cost on a software renderer. From inside the ball, or
// so close that the near plane cuts it, the far half shows, so it is drawn whole then.
bool FarHalfHidden(float radius) {
    if (!glIsEnabled(GL_DEPTH_TEST) || glIsEnabled(GL_CULL_FACE))
        return false;
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    const float scale = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const float distance = std::sqrt(m[12] * m[12] + m[13] * m[13] + m[14] * m[14]);
    constexpr float kClearOfTheNearPlane = 1.0f;
    return distance > radius * scale + kClearOfTheNearPlane;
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
    if (quadric_ != nullptr) {
        const bool cull = FarHalfHidden(radius_);
        if (cull)
            glEnable(GL_CULL_FACE);
        gluSphere(quadric_, radius_, 16, 16);
        if (cull)
            glDisable(GL_CULL_FACE);
    }
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
}
