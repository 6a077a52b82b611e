// Makes the game's icon from its own player texture: the player's ball, lit from the upper left,
// on a transparent ground.   make_icon PLAYER.TGA ICON.PNG SIZE
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "png_writer.h"
#include "render/tga_image.h"

// Returns 2 for a wrong argument count, 1 when reading or writing fails, and 0 once the icon is
// written.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PLAYER.TGA ICON.PNG SIZE\n", argv[0]);
        return 2;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(argv[1], "rb"),
                                                               std::fclose);
    const auto texture = file ? ReadTgaImage(file.get()) : std::nullopt;
    // atoi gives 0 for text that is not a number, which the test below rejects.
    const int size = std::atoi(argv[3]);
    if (!texture || size < 1) {
        std::fprintf(stderr, "make_icon: cannot read %s, or the size is not positive\n", argv[1]);
        return 1;
    }
    // Bytes from one texel to the next: 3 at 24 bits, 4 at 32.
    const std::uint32_t channels = texture->bitsPerPixel / 8;

    // The pixels start as zeros, so those skipped outside the ball stay fully transparent.
    RgbaImage icon{size, size,
                   std::vector<std::uint8_t>(static_cast<std::size_t>(size * size) * 4)};
    const float lx = -0.45f, ly = 0.55f, lz = 0.70f;  // towards the light, unit length
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            // Pixel centres map to -1..1 with y pointing up. At size 4 the columns give x = -0.75,
            // -0.25, 0.25 and 0.75, and row 0 gives y = 0.75.
            const float x = (static_cast<float>(col) + 0.5f) / static_cast<float>(size) * 2 - 1;
            const float y = 1 - (static_cast<float>(row) + 0.5f) / static_cast<float>(size) * 2;
            // Distance from the centre in ball radii. A pixel centred on the outline gets coverage
            // 0.5, and one half a pixel outside gets 0.
            const float r = std::sqrt(x * x + y * y);
            // Coverage of the pixel by the ball's outline, so that its edge is smooth.
            const float coverage =
                std::clamp((1 - r) * static_cast<float>(size) / 2 + 0.5f, 0.0f, 1.0f);
            if (coverage <= 0)
                continue;
            // Edge pixels with some coverage can have r just above 1; max keeps the root real and
            // gives them z = 0.
            const float z = std::sqrt(std::max(0.0f, 1 - x * x - y * y));
            // The texture wraps around the ball as it does around the player's sphere.
            const float u = 0.5f + std::atan2(x, z) / (2 * std::numbers::pi_v<float>);
            // The top of the ball, y = 1, gives v = 1 and so the last texture row. As z is never
            // negative, u stays within 0.25 to 0.75, the half of the texture facing the viewer.
            const float v = std::acos(std::clamp(-y, -1.0f, 1.0f)) / std::numbers::pi_v<float>;
            // At u or v = 1 the product equals the width or height, one past the end, hence the
            // min here and below.
            const auto tx =
                std::min(texture->width - 1,
                         static_cast<std::uint32_t>(u * static_cast<float>(texture->width)));
            const auto ty =
                std::min(texture->height - 1,
                         static_cast<std::uint32_t>(v * static_cast<float>(texture->height)));
            const std::uint8_t* texel = &texture->pixels[(ty * texture->width + tx) * channels];
            const float diffuse = std::max(0.0f, x * lx + y * ly + z * lz);
            const float light = 0.3f + 0.8f * diffuse;
            // The high power keeps the bright spot small: diffuse 1 adds 153, while 0.9 adds about
            // 12.
            const float highlight = 255 * std::pow(diffuse, 24.0f) * 0.6f;
            std::uint8_t* out = &icon.pixels[static_cast<std::size_t>(row * size + col) * 4];
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<std::uint8_t>(
                    std::clamp(texel[c] * light + highlight, 0.0f, 255.0f));
            }
            // The colour is not scaled by coverage, because PNG stores alpha unpremultiplied.
            out[3] = static_cast<std::uint8_t>(std::lround(coverage * 255));
        }
    }
    if (!WritePng(argv[2], icon)) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
