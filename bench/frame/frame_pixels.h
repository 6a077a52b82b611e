// The pixels of the frame drawn so far, for comparing two ways of drawing it.
#pragma once

#include <vector>

// RGBA rows of the 800 by 600 back buffer.
std::vector<unsigned char> ReadFrame();
// Pixels whose colour differs.
int DifferingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b);
