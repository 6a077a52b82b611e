#include "scene/sphere_batch.h"

#include <algorithm>
#include <cmath>

#include "scene/sphere.h"

SphereBatch::SphereBatch() {
    glMatrixMode(GL_MODELVIEW);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview_);
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // Culling needs the depth test and a perspective projection, whose near plane it reads.
    mayCull_ = glIsEnabled(GL_DEPTH_TEST) && !glIsEnabled(GL_CULL_FACE) &&
               projection[11] == -1.0f && projection[10] != 1.0f;
    if (mayCull_)
        nearPlane_ = projection[14] / (projection[10] - 1.0f);
    // The longest axis of the matrix bounds how far it stretches a radius.
    for (int column = 0; column < 3; ++column) {
        const GLfloat* axis = modelview_ + 4 * column;
        stretch_ = std::max(stretch_,
                            std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]));
    }
}

SphereBatch::~SphereBatch() {
    if (started_) {
        glPopClientAttrib();
        glPopAttrib();
    }
    glDisable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);
}

void SphereBatch::Start() {
    started_ = true;
    glPushAttrib(GL_POLYGON_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);
}

// Seen from outside, a closed ball's far half lies behind its near half and fails the depth
// test, so leaving it out draws the same pixels with half the fragments. That holds only while
// the depth test is on and the whole ball lies beyond the near plane of a perspective
// projection; the eye inside the ball or the near plane cutting it would show the far half. The
// centre's depth is reckoned as the translation to it computes it.
bool SphereBatch::FarHalfHidden(const float centre[3], float radius) const {
    if (!mayCull_)
        return false;
    const GLfloat* m = modelview_;
    const float centreDepth = -(m[2] * centre[0] + m[6] * centre[1] + m[10] * centre[2] + m[14]);
    return centreDepth - radius * stretch_ > nearPlane_;
}

void SphereBatch::Draw(const Sphere& sphere) {
    const Point3 position = sphere.GetPosition();
    const float centre[3] = {position[0], position[1], position[2]};
    const float radius = sphere.GetRadius();
    if (!view_.MaySee(centre, radius))
        return;
    if (!started_)
        Start();
    const GLuint texture = sphere.GetTexture()->GetName();
    if (texture != texture_ || mesh_ == nullptr) {
        glBindTexture(GL_TEXTURE_2D, texture);
        texture_ = texture;
    }
    if (sphere.GetMesh() != mesh_) {
        mesh_ = sphere.GetMesh();
        mesh_->Bind();
    }
    const bool cull = FarHalfHidden(centre, radius);
    if (cull != culling_) {
        if (cull)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        culling_ = cull;
    }
    glPushMatrix();
    glTranslatef(centre[0], centre[1], centre[2]);
    mesh_->DrawBound();
    glPopMatrix();
}
