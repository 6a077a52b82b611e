/*
 * Captures the back buffer, which must happen before a swap leaves it undefined, and compares two
 * captures.
 */
#include "frame_pixels.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

std::vector<unsigned char> ReadFrame() {
    std::vector<unsigned char> pixels(800 * 600 * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

int DifferingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    int differing = 0;
    // Compares three bytes of each four, ignoring alpha and whatever lies past the shorter frame.
    for (std::size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4)
        differing += std::memcmp(&a[i], &b[i], 3) != 0 ? 1 : 0;
    return differing;
}
