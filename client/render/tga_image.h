// Reading an uncompressed true-colour TGA image (24 or 32 bits, no identification field, colour
// map or origin offset) into memory, without any GL call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

struct TgaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerPixel = 0;          // 24 or 32
    std::unique_ptr<std::uint8_t[]> pixels;  // red, green, blue (and alpha) rows in file order
};

// Reads from the current position of `file`. Nothing for any other kind of image, a zero size,
// or a file cut short, and then `why`, when given, says which in a few words; the size is
// checked against what the file holds before anything is allocated, so a header that promises
// gigabytes costs nothing.
std::optional<TgaImage> ReadTgaImage(std::FILE* file, std::string* why = nullptr);
