#include "room_lists.h"

#include <dlfcn.h>

#include <vector>

#include "scene/room.h"

namespace {

struct Image {
    GLuint texture;
    GLint level, internalFormat;
    GLsizei width, height;
    GLenum format, type;
    std::vector<unsigned char> pixels;
};

bool keepImagesAside = false;
GLuint boundTexture = 0;
std::vector<Image> keptImages;

template <typename Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
using BindTexture = void (*)(GLenum, GLuint);
using TexImage2D = void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                            const void*);

}  // namespace

extern "C" void glBindTexture(GLenum target, GLuint texture) {
    static const auto real = Real<BindTexture>("glBindTexture");
    boundTexture = texture;
    real(target, texture);
}

extern "C" void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                             GLsizei height, GLint border, GLenum format, GLenum type,
                             const void* pixels) {
    static const auto real = Real<TexImage2D>("glTexImage2D");
    if (!keepImagesAside)
        return real(target, level, internalFormat, width, height, border, format, type, pixels);
    // The loader's images are byte-aligned rows of 3 or 4 bytes a pixel.
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                              (format == GL_RGBA ? 4 : 3);
    const auto* from = static_cast<const unsigned char*>(pixels);
    keptImages.push_back({boundTexture, level, internalFormat, width, height, format, type,
                          std::vector<unsigned char>(from, from + bytes)});
}

GLuint RecordRoom(bool imagesUploadedOnce) {
    const GLuint list = glGenLists(1);
    keepImagesAside = imagesUploadedOnce;
    glNewList(list, GL_COMPILE);
    Room().Build();
    glEndList();
    keepImagesAside = false;
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (const Image& image : keptImages) {
        glBindTexture(GL_TEXTURE_2D, image.texture);
        glTexImage2D(GL_TEXTURE_2D, image.level, image.internalFormat, image.width, image.height, 0,
                     image.format, image.type, image.pixels.data());
    }
    glPopClientAttrib();
    keptImages.clear();
    return list;
}
