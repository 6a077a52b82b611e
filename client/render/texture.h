// One OpenGL texture made from an uncompressed true-colour TGA file (24 or 32 bits, no
// identification field, colour map or origin offset), linear filtering, no mipmaps.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

class Texture {
  public:
    Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Reads the file and creates the GL texture; false leaves the texture empty (name 0, no
    // pixels) and names the file and the cause on standard error. Needs the GL context current on
    // the calling thread: without one it makes no GL call and fails. Inside a display list being
    // compiled the name is made at once, while the bind, filters and image go into the list.
    bool Load(const char* fileName);

    GLuint GetName() const { return name_; }
    std::uint32_t GetWidth() const { return width_; }
    std::uint32_t GetHeight() const { return height_; }
    std::uint32_t GetBitsPerPixel() const { return bitsPerPixel_; }
    // Red, green, blue (and alpha) rows in file order; null unless loaded.
    const std::uint8_t* GetPixels() const { return pixels_.get(); }

  private:
    void Upload() const;
    std::vector<std::uint8_t> FourBytesPerTexel() const;

    std::unique_ptr<std::uint8_t[]> pixels_;
    std::uint32_t bitsPerPixel_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    GLuint name_ = 0;
};
