// Textures and meshes belong to the GL context they were made in: a window made after another
// was destroyed, as the tests make them one after the other, gets its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "render/texture_library.h"
#include "scene/sphere.h"
#include "shell/main_window.h"
#include "tga_writer.h"

namespace {

// The fixture holds a share of the texture library and of the mesh set while a window is open, so
// both live at least as long as the test wants them to.
class ContextResources : public ::testing::Test {
  protected:
    void SetUp() override {
        TgaImage image{4, 4, 24, std::vector<std::uint8_t>(4 * 4 * 3, 200)};
        ASSERT_TRUE(WriteTga(file, image));
    }
    void TearDown() override {
        DestroyMainWindow();
        std::remove(file.c_str());
    }
    // The shares are taken after the window exists, because Hold belongs to the context that is
    // current at the call.
    void OpenWindow() {
        DestroyMainWindow();
        ASSERT_TRUE(CreateMainWindow("OpenGL", 800, 600, 32, false));
        textures = PerContext<TextureLibrary>::Hold();
        meshes = PerContext<SphereMesh::Set>::Hold();
    }
    // The shares go before the window, so the fixture's hold on GL objects ends while their
    // context still exists.
    void CloseWindow() {
        textures.reset();
        meshes.reset();
        DestroyMainWindow();
    }

    const std::string file = ::testing::TempDir() + "context-resources.tga";
    std::shared_ptr<TextureLibrary> textures;
    std::shared_ptr<SphereMesh::Set> meshes;
};

TEST_F(ContextResources, ALaterContextGetsTexturesAndMeshesOfItsOwn) {
    OpenWindow();
    GLuint firstName = 0;
    {
        // The inner scope ends this sphere before the window closes; otherwise it could still hold
        // what the test expects to be gone.
        const Sphere first(0, 0, 0, 1, file.c_str());
        firstName = first.GetTexture()->GetName();
        ASSERT_TRUE(glIsTexture(firstName));
        EXPECT_EQ(PerContext<TextureLibrary>::Current(), textures);
        EXPECT_EQ(PerContext<SphereMesh::Set>::Current(), meshes);
    }
    // Weak pointers watch the two objects without keeping them alive.
    const std::weak_ptr<TextureLibrary> firstTextures = textures;
    const std::weak_ptr<SphereMesh::Set> firstMeshes = meshes;
    CloseWindow();
    EXPECT_TRUE(firstTextures.expired()) << "the textures go with the context's last holder";
    EXPECT_TRUE(firstMeshes.expired());

    OpenWindow();
    EXPECT_FALSE(glIsTexture(firstName)) << "a fresh context has no textures yet";
    // Same file and radius as before, so a texture or mesh kept from the first context would be
    // picked up here.
    const Sphere second(0, 0, 0, 1, file.c_str());
    const GLuint secondName = second.GetTexture()->GetName();
    // The second name may well be the same number as the first, so comparing the two would prove
    // nothing; asking the new context does.
    EXPECT_TRUE(glIsTexture(secondName)) << "the name was made in this context";
    glBindTexture(GL_TEXTURE_2D, secondName);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(second.GetMesh(), &SphereMesh::OfRadius(1));
    CloseWindow();
}

}  // namespace
