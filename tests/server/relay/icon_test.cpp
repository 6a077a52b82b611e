/*
 * Loads the icon from the running program's own resources, checks its size, number of colours and
 * opacity, and checks that the next resource number gives no icon.
 */
#include <gtest/gtest.h>

#include <set>

#include "relay_window.h"
#include "win32/resources.h"

namespace {

TEST(IconTest, TheProgramCarriesItsIconAsResource101) {
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kIconId));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width, 32);
    EXPECT_EQ(icon->height, 32);
    ASSERT_NE(icon->pixels, nullptr);
    // The set holds each distinct pixel value once, so its size is the number of colours.
    std::set<std::uint32_t> colours(icon->pixels, icon->pixels + 32 * 32);
    EXPECT_LE(colours.size(), 16u);
    EXPECT_GT(colours.size(), 4u) << "a picture, not a blank";
    for (std::uint32_t c : colours)
        EXPECT_EQ(c >> 24, 0xFFu) << "every pixel is opaque";
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kIconId + 1)), nullptr);
}

}  // namespace
