// Buffer objects are OpenGL 1.5.
#define GL_GLEXT_PROTOTYPES
#include "scene/sphere_mesh.h"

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

}  // namespace

// The quadric issues one quad strip per stack, from the pole on +z down to the one on -z, each
// pairing the ring below with the ring above slice by slice. Here the stacks follow each other
// in one strip, joined by two pairs of repeated vertices: the quads they form have no area, so
// nothing is drawn between the stacks, and every real quad keeps its place at an even vertex,
// so it is split into the same two triangles.
SphereMesh::SphereMesh(float radius) {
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

void SphereMesh::Bind() const {
    if (buffer_ == 0) {
        glGenBuffers(1, &buffer_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(strip_.size() * sizeof(Vertex)),
                     strip_.data(), GL_STATIC_DRAW);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    }
    glInterleavedArrays(GL_T2F_N3F_V3F, sizeof(Vertex), nullptr);
}

void SphereMesh::DrawBound() const {
    glDrawArrays(GL_QUAD_STRIP, 0, static_cast<GLsizei>(strip_.size()));
}
