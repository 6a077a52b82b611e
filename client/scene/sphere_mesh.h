// A ball's vertices as a GLU quadric issues them (smooth normals, texture coordinates, facing
// outwards), held in an array so that one draw call issues the whole ball.
#pragma once

#include <GL/gl.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class SphereMesh {
  public:
    static constexpr int kSlices = 16;
    static constexpr int kStacks = 16;

    // The meshes of one GL context, one per radius (see render/per_context.h).
    class Set {
      private:
        friend class SphereMesh;
        std::mutex mutex_;
        std::map<float, std::unique_ptr<const SphereMesh>> meshes_;
    };

    // The one mesh of that radius in the current context's set, made on first use; safe from
    // any thread, needs no context.
    static const SphereMesh& OfRadius(float radius);

    // Points the vertex arrays at the mesh, held in a buffer object of the current context
    // that is made on first use: a mesh is drawn only in the context of its set. The caller
    // saves and restores the client's vertex array state around it.
    void Bind() const;
    // The ball around the origin of the current modelview matrix, from the bound arrays.
    void DrawBound() const;

  private:
    explicit SphereMesh(float radius);

    struct Vertex {
        GLfloat texCoord[2];
        GLfloat normal[3];
        GLfloat position[3];
    };

    std::vector<Vertex> strip_;
    mutable GLuint buffer_ = 0;
};
