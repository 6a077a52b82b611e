#include "scene/sphere_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/per_context.h"

namespace {

// Angles are rounded to float before their sine and cosine are taken, as the quadric does, so
// that every vertex lands on the same bits.
float Sin(double angle) {
    return static_cast<float>(std::sin(static_cast<float>(angle)));
}
float Cos(double angle) {
    return static_cast<float>(std::cos(static_cast<float>(angle)));
}

// Seen from outside, a closed ball's far half lies behind its near half and fails the depth
// test, so leaving it out draws the same pixels with half the fragments, which is most of a
// ball's cost on a software renderer. That holds only while the depth test is on and the whole
// ball lies beyond the near plane of a perspective projection; the eye inside the ball or the
// near plane cutting it would show the far half.
bool FarHalfHidden(float radius) {
    if (!glIsEnabled(GL_DEPTH_TEST) || glIsEnabled(GL_CULL_FACE))
        return false;
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    if (projection[11] != -1.0f || projection[10] == 1.0f)
        return false;
    const float nearPlane = projection[14] / (projection[10] - 1.0f);
    GLfloat modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    // The longest axis of the matrix bounds how far it stretches the radius.
    float stretch = 0;
    for (int column = 0; column < 3; ++column) {
        const float* axis = modelview + 4 * column;
        stretch =
            std::max(stretch, std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]));
    }
    const float centreDepth = -modelview[14];
    return centreDepth - radius * stretch > nearPlane;
}

}  // namespace

// The quadric issues one quad strip per stack, from the pole on +z down to the one on -z, each
// pairing the ring below with the ring above slice by slice. Here the stacks follow each other
// in one strip, joined by two pairs of repeated vertices: the quads they form have no area, so
// nothing is drawn between the stacks, and every real quad keeps its place at an even vertex,
// so it is split into the same two triangles.
SphereMesh::SphereMesh(float radius) : radius_(radius) {
    constexpr double kPi = std::numbers::pi;
    float sinAround[kSlices + 1];
    float cosAround[kSlices + 1];
    for (int i = 0; i < kSlices; ++i) {
        sinAround[i] = Sin(2 * kPi * i / kSlices);
        cosAround[i] = Cos(2 * kPi * i / kSlices);
    }
    sinAround[kSlices] = sinAround[0];
    cosAround[kSlices] = cosAround[0];

    float ringRadius[kStacks + 1];
    float ringHeight[kStacks + 1];
    float normalRing[kStacks + 1];
    float normalHeight[kStacks + 1];
    for (int j = 0; j <= kStacks; ++j) {
        const double down = kPi * j / kStacks;
        normalRing[j] = Sin(down);
        normalHeight[j] = Cos(down);
        ringRadius[j] = radius * Sin(down);
        ringHeight[j] = radius * Cos(down);
    }
    // The poles are points.
    ringRadius[0] = 0;
    ringRadius[kStacks] = 0;

    auto vertex = [&](int i, int j) {
        return Vertex{
            {1.0f - static_cast<float>(i) / kSlices, 1.0f - static_cast<float>(j) / kStacks},
            {sinAround[i] * normalRing[j], cosAround[i] * normalRing[j], normalHeight[j]},
            {ringRadius[j] * sinAround[i], ringRadius[j] * cosAround[i], ringHeight[j]}};
    };
    for (int j = 0; j < kStacks; ++j) {
        if (j > 0) {
            strip_.push_back(strip_.back());
            strip_.push_back(strip_.back());
            strip_.push_back(vertex(0, j + 1));
            strip_.push_back(vertex(0, j + 1));
        }
        for (int i = 0; i <= kSlices; ++i) {
            strip_.push_back(vertex(i, j + 1));
            strip_.push_back(vertex(i, j));
        }
    }
}

const SphereMesh& SphereMesh::OfRadius(float radius) {
    const std::shared_ptr<Set> set = PerContext<Set>::Current();
    std::lock_guard lock(set->mutex_);
    std::unique_ptr<const SphereMesh>& mesh = set->meshes_[radius];
    if (mesh == nullptr)
        mesh.reset(new SphereMesh(radius));
    return *mesh;
}

void SphereMesh::Draw() const {
    const bool cull = FarHalfHidden(radius_);
    if (cull) {
        glPushAttrib(GL_POLYGON_BIT);
        glFrontFace(GL_CCW);
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
    }
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glInterleavedArrays(GL_T2F_N3F_V3F, sizeof(Vertex), strip_.data());
    glDrawArrays(GL_QUAD_STRIP, 0, static_cast<GLsizei>(strip_.size()));
    glPopClientAttrib();
    if (cull)
        glPopAttrib();
}
