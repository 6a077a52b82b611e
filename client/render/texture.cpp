#include "render/texture.h"

#include <array>
#include <cstdio>
#include <new>

#include "wgl/wgl.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr std::array<std::uint8_t, 12> kTrueColourHeader = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Bytes from the current position to the end of the file, or -1 when that cannot be told.
long BytesLeft(std::FILE* file) {
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0)
        return -1;
    return end - here;
}

}  // namespace

bool Texture::Load(const char* fileName) {
    if (fileName == nullptr || wglGetCurrentContext() == nullptr)
        return false;
    File file(std::fopen(fileName, "rb"));
    if (!file)
        return false;

    std::array<std::uint8_t, 12> header{};
    if (std::fread(header.data(), 1, header.size(), file.get()) != header.size() ||
        header != kTrueColourHeader) {
        return false;
    }
    std::array<std::uint8_t, 6> info{};
    if (std::fread(info.data(), 1, info.size(), file.get()) != info.size())
        return false;
    width_ = info[0] + 256u * info[1];
    height_ = info[2] + 256u * info[3];
    const std::uint32_t depth = info[4];
    if (width_ == 0 || height_ == 0 || (depth != 24 && depth != 32))
        return false;

    bitsPerPixel_ = depth;
    const std::size_t bytesPerPixel = depth / 8;
    const std::size_t imageSize = std::size_t{width_} * height_ * bytesPerPixel;
    // A header may promise up to 16 GiB; a file that cannot hold that much is refused before
    // anything is allocated for it.
    const long available = BytesLeft(file.get());
    if (available >= 0 && static_cast<std::size_t>(available) < imageSize)
        return false;
    pixels_.reset(new (std::nothrow) std::uint8_t[imageSize]);
    if (!pixels_ || std::fread(pixels_.get(), 1, imageSize, file.get()) != imageSize) {
        pixels_.reset();
        return false;
    }
    for (std::size_t i = 0; i < imageSize; i += bytesPerPixel) {
        std::swap(pixels_[i], pixels_[i + 2]);  // blue-green-red to red-green-blue
    }
    file.reset();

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
