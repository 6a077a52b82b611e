// Icons carried in a program's binary, found by LoadIconA on the program's instance.
#pragma once

#include <cstdint>

#include "win32/types.h"

namespace win32 {

struct Icon {
    WORD id;  // resource id; 0 for the stock icons
    int width;
    int height;
    const std::uint32_t* pixels;  // width * height, 0xAARRGGBB, top row first; null for stock icons
};

// Called from a static object in the program's resource file.
void RegisterIcon(const Icon* icon);

struct IconRegistration {
    explicit IconRegistration(const Icon* icon) { RegisterIcon(icon); }
};

}  // namespace win32
