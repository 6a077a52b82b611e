// Icon resource 101, drawn in the XPM file that is also installed as the program's icon.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "relay_window.h"
#include "win32/resources.h"

#include "pelterhub.xpm"

namespace {

constexpr int kSide = 32;
constexpr int kColours = 16;
constexpr std::uint32_t kOpaque = 0xFF000000;

// The picture as 0xAARRGGBB pixels. The XPM is ours and fixed: one character per pixel, colours
// given as "<char> c #RRGGBB".
std::array<std::uint32_t, kSide * kSide> Decode() {
    std::array<std::uint32_t, 256> colourOf{};
    for (int i = 1; i <= kColours; ++i) {
        const char* entry = pelterhub_xpm[i];
        const char* hash = std::strchr(entry, '#');
        colourOf[static_cast<unsigned char>(entry[0])] =
            kOpaque |
            static_cast<std::uint32_t>(std::strtoul(hash != nullptr ? hash + 1 : "0", nullptr, 16));
    }
    std::array<std::uint32_t, kSide * kSide> pixels{};
    for (int y = 0; y < kSide; ++y) {
        const char* row = pelterhub_xpm[1 + kColours + y];
        for (int x = 0; x < kSide && row[x] != '\0'; ++x)
            pixels[static_cast<size_t>(y * kSide + x)] =
                colourOf[static_cast<unsigned char>(row[x])];
    }
    return pixels;
}

const std::array<std::uint32_t, kSide* kSide> pixels = Decode();
const win32::Icon icon{kIconId, kSide, kSide, pixels.data()};
const win32::IconRegistration registration(&icon);

}  // namespace
