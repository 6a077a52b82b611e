// The game's real window and GL context for the tests of one suite, a scratch working
// directory for texture files, and reading pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "render/texture_library.h"
#include "scene/sphere_mesh.h"

struct Rgb {
    int red, green, blue;
};

// Opens "OpenGL" 800 by 600 with the scene's perspective once per suite and holds the context's
// textures and meshes as long; every test starts with a cleared frame, identity modelview,
// texturing, blending and depth test off, colour white and its own empty working directory.
class GlWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Writes a 24-bit TGA file of one colour into the working directory.
    static void WriteSolidTexture(const std::string& file, int width, int height, Rgb colour);

  private:
    inline static std::shared_ptr<TextureLibrary> textures_;
    inline static std::shared_ptr<SphereMesh::Set> meshes_;
    std::filesystem::path previousDirectory_;
    std::filesystem::path scratch_;
};

// A pixel of the frame being drawn, counted from the bottom-left corner.
Rgb PixelAt(int x, int y);

// Componentwise within `tolerance` of each other.
bool Near(Rgb a, Rgb b, int tolerance = 3);
std::ostream& operator<<(std::ostream& out, Rgb c);
