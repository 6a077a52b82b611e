/*
 * Assembles a complete TGA file in memory, then writes it in one call; pixels are copied
 * unchanged, so they must already be in file order.
 */
#include "tga_writer.h"

#include <algorithm>
#include <fstream>

std::vector<std::uint8_t> EncodeTga(const TgaImage& image) {
    // The descriptor's low bits tell readers how many bits of each pixel are alpha.
    const int alphaBits = image.bitsPerPixel == 32 ? 8 : 0;
    // Type 2 means uncompressed true colour. Sizes go low byte first, 300 as 44 then 1, so neither
    // may exceed 65535.
    std::vector<std::uint8_t> bytes = {
        0,
        0,
        2,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        static_cast<std::uint8_t>(image.width & 0xFF),
        static_cast<std::uint8_t>(image.width >> 8),
        static_cast<std::uint8_t>(image.height & 0xFF),
        static_cast<std::uint8_t>(image.height >> 8),
        static_cast<std::uint8_t>(image.bitsPerPixel),
        static_cast<std::uint8_t>(alphaBits),  // origin bottom left
    };
    const std::size_t headerSize = bytes.size();
    bytes.resize(headerSize + image.pixels.size());
    std::copy(image.pixels.begin(), image.pixels.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(headerSize));
    return bytes;
}

bool WriteTga(const std::string& path, const TgaImage& image) {
    const std::vector<std::uint8_t> bytes = EncodeTga(image);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
