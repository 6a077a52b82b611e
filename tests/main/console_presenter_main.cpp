/*
 * Runs the GoogleTest tests with the console presenter installed first.
 */
#include <gtest/gtest.h>

#include "win32/console/install.h"

int main(int argc, char** argv) {
    win32::console::InstallPresenter();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
