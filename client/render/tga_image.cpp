#include "render/tga_image.h"

#include <array>
#include <new>
#include <utility>

namespace {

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

std::optional<TgaImage> ReadTgaImage(std::FILE* file) {
    if (file == nullptr)
        return std::nullopt;
    std::array<std::uint8_t, 12> header{};
    if (std::fread(header.data(), 1, header.size(), file) != header.size() ||
        header != kTrueColourHeader) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 6> info{};
    if (std::fread(info.data(), 1, info.size(), file) != info.size())
        return std::nullopt;
    TgaImage image;
    image.width = info[0] + 256u * info[1];
    image.height = info[2] + 256u * info[3];
    image.bitsPerPixel = info[4];
    if (image.width == 0 || image.height == 0 ||
        (image.bitsPerPixel != 24 && image.bitsPerPixel != 32))
        return std::nullopt;

    const std::size_t bytesPerPixel = image.bitsPerPixel / 8;
    const std::size_t imageSize = std::size_t{image.width} * image.height * bytesPerPixel;
    // A header may promise up to 16 GiB; a file that cannot hold that much is refused before
    // anything is allocated for it.
    const long available = BytesLeft(file);
    if (available >= 0 && static_cast<std::size_t>(available) < imageSize)
        return std::nullopt;
    image.pixels.reset(new (std::nothrow) std::uint8_t[imageSize]);
    if (!image.pixels || std::fread(image.pixels.get(), 1, imageSize, file) != imageSize)
        return std::nullopt;
    for (std::size_t i = 0; i < imageSize; i += bytesPerPixel) {
        std::swap(image.pixels[i], image.pixels[i + 2]);  // blue-green-red to red-green-blue
    }
    return image;
}
