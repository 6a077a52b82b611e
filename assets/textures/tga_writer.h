// Writes uncompressed true-colour TGA images: the form the game's texture loader reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TgaImage {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 24;  // 24: blue, green, red; 32: blue, green, red, alpha
    // Rows one after another, bottom row first, each pixel stored as the file stores it.
    std::vector<std::uint8_t> pixels;
};

// The 18-byte header followed by the pixel data.
std::vector<std::uint8_t> EncodeTga(const TgaImage& image);
bool WriteTga(const std::string& path, const TgaImage& image);
