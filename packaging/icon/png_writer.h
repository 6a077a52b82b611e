// Writes 8-bit RGBA PNG images, uncompressed (stored deflate blocks): an icon needs no
// compression, and so no library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // red, green, blue, alpha; top row first
};

std::vector<std::uint8_t> EncodePng(const RgbaImage& image);
bool WritePng(const std::string& path, const RgbaImage& image);
