/*
 * Runs the GoogleTest tests with the SDL presenter installed first.
 */
#include <gtest/gtest.h>

#include "win32/sdl/install.h"

int main(int argc, char** argv) {
    win32::sdl::InstallPresenter();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
