#include "render/texture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "render/tga_image.h"
#include "render/unreadable_asset.h"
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
    if (!file) {
        ReportUnreadableAsset(fileName, std::strerror(errno));
        return false;
    }
    std::string why;
    std::optional<TgaImage> image = ReadTgaImage(file.get(), &why);
    if (!image) {
        ReportUnreadableAsset(fileName, why.c_str());
        return false;
    }
    file.reset();
    width_ = image->width;
    height_ = image->height;
    bitsPerPixel_ = image->bitsPerPixel;
    pixels_ = std::move(image->pixels);

    glGenTextures(1, &name_);
    Upload();
    return true;
}

// Renderers keep an RGB texture at four bytes a texel. Handed three, they convert every texel,
// on every upload, and a display list replays its uploads on each call; handed four with an
// opaque alpha that the RGB texture drops, they copy. The texture holds the same colours.
std::vector<std::uint8_t> Texture::FourBytesPerTexel() const {
    const std::size_t texels = static_cast<std::size_t>(width_) * height_;
    std::vector<std::uint8_t> rgba(texels * 4);
    for (std::size_t i = 0; i < texels; ++i) {
        std::memcpy(&rgba[i * 4], &pixels_[i * 3], 3);
        rgba[i * 4 + 3] = 0xFF;
    }
    return rgba;
}

void Texture::Upload() const {
    glBindTexture(GL_TEXTURE_2D, name_);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const bool opaque = bitsPerPixel_ == 24;
    const std::vector<std::uint8_t> expanded =
        opaque ? FourBytesPerTexel() : std::vector<std::uint8_t>();
    const std::uint8_t* image = opaque ? expanded.data() : pixels_.get();
    // The rows lie without gaps, so they are unpacked byte-aligned, whatever the width. Pixel
    // storage is client state: it is never compiled into a display list, and a list being
    // compiled copies the image with the state in force now, so setting it around this call
    // is right both when the upload runs at once and when it is recorded.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, opaque ? GL_RGB : GL_RGBA, static_cast<GLsizei>(width_),
                 static_cast<GLsizei>(height_), 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
    glPopClientAttrib();
}
