#include "render/tga_image.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace {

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

// What is wrong with the first 12 bytes of a file, or null when they are the fixed header of an
// uncompressed true-colour image.
const char* HeaderRefusal(const std::array<std::uint8_t, 12>& header) {
    if (header[2] != 2)
        return "not an uncompressed true-colour TGA image";
    if (header[0] != 0)
        return "has an image identification field";
    for (int i = 1; i < 8; ++i) {
        if (i != 2 && header[i] != 0)
            return "has a colour map";
    }
    for (int i = 8; i < 12; ++i) {
        if (header[i] != 0)
            return "has an origin offset";
    }
    return nullptr;
}

// Reads exactly `size` bytes; otherwise says whether the file ended or could not be read.
const char* ReadRefusal(std::FILE* file, void* to, std::size_t size) {
    if (std::fread(to, 1, size, file) == size)
        return nullptr;
    return std::ferror(file) ? std::strerror(errno) : "cut short";
}

std::optional<TgaImage> Refuse(std::string* why, const char* reason) {
    if (why != nullptr)
        *why = reason;
    return std::nullopt;
}

}  // namespace

std::optional<TgaImage> ReadTgaImage(std::FILE* file, std::string* why) {
    if (file == nullptr)
        return Refuse(why, "no file");
    std::array<std::uint8_t, 12> header{};
    if (const char* refusal = ReadRefusal(file, header.data(), header.size()))
        return Refuse(why, refusal);
    if (const char* refusal = HeaderRefusal(header))
        return Refuse(why, refusal);
    std::array<std::uint8_t, 6> info{};
    if (const char* refusal = ReadRefusal(file, info.data(), info.size()))
        return Refuse(why, refusal);
    TgaImage image;
    image.width = info[0] + 256u * info[1];
    image.height = info[2] + 256u * info[3];
    image.bitsPerPixel = info[4];
    if (image.width == 0 || image.height == 0)
        return Refuse(why, "has a width or height of 0");
    if (image.bitsPerPixel != 24 && image.bitsPerPixel != 32)
        return Refuse(why, "has neither 24 nor 32 bits a pixel");

    const std::size_t bytesPerPixel = image.bitsPerPixel / 8;
    const std::size_t imageSize = std::size_t{image.width} * image.height * bytesPerPixel;
    // A header may promise up to 16 GiB; a file that cannot hold that much is refused before
    // anything is allocated for it.
    const long available = BytesLeft(file);
    if (available >= 0 && static_cast<std::size_t>(available) < imageSize)
        return Refuse(why, "cut short");
    image.pixels.reset(new (std::nothrow) std::uint8_t[imageSize]);
    if (!image.pixels)
        return Refuse(why, "too large for the memory left");
    if (const char* refusal = ReadRefusal(file, image.pixels.get(), imageSize))
        return Refuse(why, refusal);
    for (std::size_t i = 0; i < imageSize; i += bytesPerPixel) {
        std::swap(image.pixels[i], image.pixels[i + 2]);  // blue-green-red to red-green-blue
    }
    return image;
}
