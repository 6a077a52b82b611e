#include "render/texture.h"

#include <cstdio>
#include <utility>

#include "render/tga_image.h"
#include "wgl/wgl.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool Texture::Load(const char* fileName) {
    if (fileName == nullptr || wglGetCurrentContext() == nullptr)
        return false;
    File file(std::fopen(fileName, "rb"));
    std::optional<TgaImage> image = ReadTgaImage(file.get());
    if (!image)
        return false;
    file.reset();
    width_ = image->width;
    height_ = image->height;
    bitsPerPixel_ = image->bitsPerPixel;
    pixels_ = std::move(image->pixels);

    glGenTextures(1, &name_);
    Upload();
    return true;
}

void Texture::Upload() const {
    glBindTexture(GL_TEXTURE_2D, name_);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLenum format = bitsPerPixel_ == 24 ? GL_RGB : GL_RGBA;
    // The rows lie without gaps, so they are unpacked byte-aligned, whatever the width. Pixel
    // storage is client state: it is never compiled into a display list, and a list being
    // compiled copies the image with the state in force now, so setting it around this call
    // is right both when the upload runs at once and when it is recorded.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(width_),
                 static_cast<GLsizei>(height_), 0, format, GL_UNSIGNED_BYTE, pixels_.get());
    glPopClientAttrib();
}
