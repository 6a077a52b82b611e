/*
 * Takes a fresh texture name as upper bound, frees it, and tests every lower name.
 */
#include "gl_textures.h"

#include <GL/gl.h>

namespace bench {

int GlTexturesInUse() {
    GLuint probe = 0;
    glGenTextures(1, &probe);
    glDeleteTextures(1, &probe);
    int count = 0;
    for (GLuint name = 1; name < probe; ++name)
        count += glIsTexture(name) ? 1 : 0;
    return count;
}

}  // namespace bench
