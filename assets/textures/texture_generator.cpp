// Paints the game's textures and writes them as TGA files into the folder given as argument.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "tga_writer.h"

namespace {

struct Colour {
    float r, g, b, a = 1.0f;
};

Colour Mix(const Colour& x, const Colour& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}

Colour Scaled(const Colour& c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}

// Repeatable pseudo-random value in [0, 1) for an integer lattice point.
float Hash(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFF) / 16777216.0f;
}

// Smooth value noise with a lattice spacing of `cellX` by `cellY` pixels, wrapping at `period`
// lattice cells so that the textures tile without seams.
float Noise(float x, float y, float cellX, float cellY, int period, int seed) {
    const float fx = x / cellX, fy = y / cellY;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    auto at = [&](int i, int j) { return Hash((i % period + period) % period, j % period, seed); };
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

// x grows to the right and y upwards: row 0 is the bottom row, the first one a TGA file stores.
using Painter = std::function<Colour(int x, int y)>;

TgaImage Paint(int width, int height, int bitsPerPixel, const Painter& painter) {
    TgaImage image{width, height, bitsPerPixel, {}};
    auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Colour c = painter(x, y);
            image.pixels.push_back(byte(c.b));
            image.pixels.push_back(byte(c.g));
            image.pixels.push_back(byte(c.r));
            if (bitsPerPixel == 32)
                image.pixels.push_back(byte(c.a));
        }
    }
    return image;
}

// Horizontal planks in a frame with a diagonal brace, nailed at the corners.
Colour Crate(int x, int y) {
    constexpr int size = 128, frame = 12;
    const Colour light{0.72f, 0.52f, 0.30f}, dark{0.45f, 0.29f, 0.14f};
    const float grain = Noise(static_cast<float>(x), static_cast<float>(y), 32, 3, 4, 1);
    Colour wood = Mix(dark, light, 0.35f + 0.5f * grain);
    const bool inFrame = x < frame || y < frame || x >= size - frame || y >= size - frame;
    const bool onBrace = std::abs(x - y) < 9 && !inFrame;
    if (!inFrame && !onBrace) {
        const int plank = (y - frame) % 26;
        if (plank < 2)
            return Scaled(dark, 0.5f);  // gap between planks
        wood = Scaled(wood, 0.92f + 0.08f * Hash(0, (y - frame) / 26, 2));
    } else {
        wood = Scaled(wood, 0.8f);
        const bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1 || x == frame - 1 ||
                          y == frame - 1 || x == size - frame || y == size - frame ||
                          (onBrace && std::abs(x - y) == 8);
        if (edge)
            return Scaled(dark, 0.45f);
    }
    for (int cx : {frame / 2, size - frame / 2}) {
        for (int cy : {frame / 2, size - frame / 2}) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 4)
                return {0.25f, 0.25f, 0.27f};
        }
    }
    return wood;
}

// Two by two stone tiles with grout between them.
Colour Floor(int x, int y) {
    constexpr int tile = 64, grout = 3;
    const int tx = x / tile, ty = y / tile;
    if (x % tile < grout || y % tile < grout)
        return {0.22f, 0.21f, 0.20f};
    const Colour stone =
        (tx + ty) % 2 == 0 ? Colour{0.62f, 0.58f, 0.50f} : Colour{0.50f, 0.47f, 0.42f};
    const float speckle = Noise(static_cast<float>(x), static_cast<float>(y), 4, 4, 32, 3);
    const float cloud = Noise(static_cast<float>(x), static_cast<float>(y), 16, 16, 8, 4);
    return Scaled(stone, 0.85f + 0.15f * cloud + 0.08f * (speckle - 0.5f));
}

// A riveted steel wall panel with a door in its middle.
Colour Door(int x, int y) {
    const Colour steel{0.42f, 0.46f, 0.52f}, door{0.30f, 0.24f, 0.20f};
    const float brushed = Noise(static_cast<float>(x), static_cast<float>(y), 24, 2, 6, 5);
    Colour c = Scaled(steel, 0.88f + 0.2f * brushed);
    if (y % 32 == 0 || y % 32 == 31)
        c = Scaled(steel, 0.6f);  // seams between plates
    if (y % 32 == 4 && x % 16 == 8)
        c = {0.75f, 0.78f, 0.82f};  // rivets
    constexpr int left = 50, right = 78, top = 104;
    if (x >= left - 3 && x < right + 3 && y < top + 3) {
        if (x < left || x >= right || y >= top)
            return {0.16f, 0.16f, 0.18f};  // frame
        c = Scaled(door,
                   0.85f + 0.3f * Noise(static_cast<float>(x), static_cast<float>(y), 3, 20, 8, 6));
        if ((x - (right - 6)) * (x - (right - 6)) + (y - 52) * (y - 52) <= 4)
            return {0.85f, 0.75f, 0.3f};
    }
    return c;
}

Colour Black(int, int) {
    return {0, 0, 0};
}

// Deep blue with a cyan grid and a white band round the middle.
Colour PlayerSkin(int x, int y) {
    if (y >= 58 && y < 70)
        return {0.95f, 0.95f, 0.95f};
    if (x % 16 < 2 || y % 16 < 2)
        return {0.2f, 0.85f, 0.95f};
    return {0.08f, 0.15f, 0.55f};
}

// Orange and dark red checks, the opponents' colours.
Colour OtherPlayerSkin(int x, int y) {
    return (x / 16 + y / 16) % 2 == 0 ? Colour{0.95f, 0.45f, 0.05f} : Colour{0.45f, 0.05f, 0.05f};
}

// A round glow, white in the middle, fading to transparent orange at the edge.
Colour Particle(int x, int y) {
    const float dx = (static_cast<float>(x) - 31.5f) / 31.5f;
    const float dy = (static_cast<float>(y) - 31.5f) / 31.5f;
    const float r = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
    const float glow = (1 - r) * (1 - r);
    Colour c = Mix({1.0f, 0.55f, 0.1f}, {1.0f, 1.0f, 0.9f}, glow);
    c.a = glow;
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    struct Asset {
        const char* file;
        int width, height, bitsPerPixel;
        Painter painter;
    };
    // The room's textures stay small: its display list uploads them anew on every frame.
    const Asset assets[] = {
        {"crate1.tga", 128, 128, 24, Crate},
        {"floor.tga", 128, 128, 24, Floor},
        {"door.tga", 128, 128, 24, Door},
        {"black.tga", 16, 16, 24, Black},
        {"player.tga", 128, 128, 32, PlayerSkin},
        {"otherplayer.tga", 128, 128, 24, OtherPlayerSkin},
        {"particle1.tga", 64, 64, 32, Particle},
    };
    for (const Asset& a : assets) {
        if (!WriteTga(folder + "/" + a.file, Paint(a.width, a.height, a.bitsPerPixel, a.painter))) {
            std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), a.file);
            return 1;
        }
    }
    return 0;
}
