/*
 * Runs a drawing in GL feedback mode, which writes transformed primitives to a buffer instead of
 * pixels, and decodes the polygons from it. Other tokens are stepped over by their exact length,
 * as one wrong step would misread everything after it.
 */
#include "gl_feedback.h"

#include <GL/gl.h>

#include <cstddef>

std::vector<FeedbackPolygon> CapturePolygons(const std::function<void()>& draw) {
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    std::vector<FeedbackPolygon> polygons;
    // Three for the position, four for the colour and four for the texture coordinates, as
    // GL_3D_COLOR_TEXTURE gives in RGBA mode.
    constexpr std::size_t kVertexFloats = 11;
    // The count is negative when the buffer overflowed; it is then taken as 0 and the result is
    // empty.
    for (std::size_t i = 0; i < static_cast<std::size_t>(used > 0 ? used : 0);) {
        const auto token = static_cast<GLenum>(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            const auto count = static_cast<std::size_t>(buffer[i++]);
            FeedbackPolygon polygon;
            for (std::size_t v = 0; v < count; ++v, i += kVertexFloats) {
                const GLfloat* f = &buffer[i];
                polygon.push_back(
                    {f[0], f[1], f[2], {f[3], f[4], f[5], f[6]}, {f[7], f[8], f[9], f[10]}});
            }
            polygons.push_back(polygon);
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            ++i;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN ||
                   token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
            i += kVertexFloats;
        } else {
            i += 2 * kVertexFloats;  // the two kinds of line token
        }
    }
    return polygons;
}
