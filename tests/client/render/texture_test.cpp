#include "render/texture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include "gl_test_window.h"
#include "tga_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pixels as a file stores them: blue, green, red (alpha), bottom row first; every byte differs.
TgaImage Image(int width, int height, int bitsPerPixel) {
    TgaImage image{width, height, bitsPerPixel, {}};
    const int size = width * height * bitsPerPixel / 8;
    for (int i = 0; i < size; ++i)
        image.pixels.push_back(static_cast<std::uint8_t>(10 + 3 * i));
    return image;
}

// What the GL should hold: the same rows in the same order, each pixel red, green, blue (alpha).
Bytes Converted(const TgaImage& image) {
    Bytes out = image.pixels;
    const std::size_t step = static_cast<std::size_t>(image.bitsPerPixel / 8);
    for (std::size_t i = 0; i < out.size(); i += step)
        std::swap(out[i], out[i + 2]);
    return out;
}

void WriteFile(const char* name, const Bytes& bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadBack(GLuint name, GLenum format, std::size_t size) {
    Bytes out(size);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return out;
}

GLint LevelParameter(GLenum parameter) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
    return value;
}

class TextureTest : public GlWindowTest {};

struct Accepted {
    const char* what;
    TgaImage image;
    std::uint8_t descriptor;
    std::size_t trailingBytes;
};

TEST_F(TextureTest, AcceptedFilesReachTheGlConvertedRowsInFileOrder) {
    const Accepted cases[] = {
        {"24-bit", Image(4, 2, 24), 0x00, 0},
        {"32-bit keeps its alpha", Image(2, 3, 32), 0x08, 0},
        {"odd width: rows of 9 bytes", Image(3, 2, 24), 0x00, 0},
        {"descriptor says top-down: still first row at t = 0", Image(2, 2, 24), 0x20, 0},
        {"bytes after the pixel data are ignored", Image(2, 2, 24), 0x00, 7},
        {"not a power of two", Image(5, 3, 32), 0x08, 0},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = EncodeTga(c.image);
        file[17] = c.descriptor;
        file.insert(file.end(), c.trailingBytes, 0xEE);
        WriteFile("case.tga", file);

        Texture texture;
        ASSERT_TRUE(texture.Load("case.tga"));
        ASSERT_NE(texture.GetName(), 0u);
        EXPECT_EQ(texture.GetWidth(), static_cast<std::uint32_t>(c.image.width));
        EXPECT_EQ(texture.GetHeight(), static_cast<std::uint32_t>(c.image.height));
        EXPECT_EQ(texture.GetBitsPerPixel(), static_cast<std::uint32_t>(c.image.bitsPerPixel));
        const Bytes expected = Converted(c.image);
        EXPECT_EQ(Bytes(texture.GetPixels(), texture.GetPixels() + expected.size()), expected);

        const bool alpha = c.image.bitsPerPixel == 32;
        EXPECT_EQ(ReadBack(texture.GetName(), alpha ? GL_RGBA : GL_RGB, expected.size()), expected);
        EXPECT_EQ(LevelParameter(GL_TEXTURE_WIDTH), c.image.width);
        EXPECT_EQ(LevelParameter(GL_TEXTURE_ALPHA_SIZE) > 0, alpha);
        GLint minFilter = 0, magFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        EXPECT_EQ(minFilter, GL_LINEAR);
        EXPECT_EQ(magFilter, GL_LINEAR);
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 4);
    }
}

constexpr std::size_t kWhole = SIZE_MAX;

struct Refused {
    const char* what;
    std::size_t offset;  // byte of a valid 2 by 2 24-bit file to change
    std::uint8_t value;
    std::size_t keepBytes;  // the file is cut to this length
};

TEST_F(TextureTest, RefusedFilesLeaveTheTextureEmpty) {
    const Refused cases[] = {
        {"identification field", 0, 1, kWhole},
        {"colour map present", 1, 1, kWhole},
        {"colour-mapped image", 2, 1, kWhole},
        {"grey image", 2, 3, kWhole},
        {"run-length compressed", 2, 10, kWhole},
        {"colour-map specification", 5, 1, kWhole},
        {"x origin", 8, 1, kWhole},
        {"y origin", 11, 1, kWhole},
        {"zero width", 12, 0, kWhole},
        {"zero height", 14, 0, kWhole},
        {"8 bits", 16, 8, kWhole},
        {"15 bits", 16, 15, kWhole},
        {"16 bits", 16, 16, kWhole},
        {"empty file", 0, 0, 0},
        {"header cut short", 0, 0, 11},
        {"size fields cut short", 0, 0, 17},
        {"pixel data cut short", 0, 0, 18 + 11},
        {"header only", 0, 0, 18},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = EncodeTga(Image(2, 2, 24));
        file[c.offset] = c.value;
        if (c.keepBytes != kWhole)
            file.resize(c.keepBytes);
        WriteFile("case.tga", file);

        Texture texture;
        EXPECT_FALSE(texture.Load("case.tga"));
        EXPECT_EQ(texture.GetName(), 0u);
        EXPECT_EQ(texture.GetPixels(), nullptr);
    }
    Texture missing;
    EXPECT_FALSE(missing.Load("no such file.tga"));
    EXPECT_EQ(missing.GetName(), 0u);
}

TEST_F(TextureTest, HugeDimensionsWithLittleDataAreRefusedWithoutAllocating) {
    Bytes file = EncodeTga(Image(2, 2, 32));
    file[12] = file[13] = file[14] = file[15] = 0xFF;  // 65535 by 65535, 16 GiB promised
    WriteFile("case.tga", file);
    Texture texture;
    EXPECT_FALSE(texture.Load("case.tga"));
    EXPECT_EQ(texture.GetPixels(), nullptr);
}

TEST_F(TextureTest, LoadCompiledIntoAListDefinesTheImageWhenTheListRuns) {
    const TgaImage image = Image(3, 3, 24);  // rows of 9 bytes
    WriteFile("odd.tga", EncodeTga(image));
    Texture texture;
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    ASSERT_TRUE(texture.Load("odd.tga"));
    glEndList();
    ASSERT_NE(texture.GetName(), 0u);
    glBindTexture(GL_TEXTURE_2D, texture.GetName());
    EXPECT_EQ(LevelParameter(GL_TEXTURE_WIDTH), 0) << "the image waits for the list";

    glCallList(list);
    const Bytes expected = Converted(image);
    EXPECT_EQ(ReadBack(texture.GetName(), GL_RGB, expected.size()), expected);
    glDeleteLists(list, 1);
}

TEST_F(TextureTest, EveryLoadMakesATextureOfItsOwn) {
    WriteFile("same.tga", EncodeTga(Image(2, 2, 24)));
    Texture first, second;
    ASSERT_TRUE(first.Load("same.tga"));
    ASSERT_TRUE(second.Load("same.tga"));
    EXPECT_NE(first.GetName(), second.GetName());
}

TEST_F(TextureTest, ThreadWithoutTheContextMakesNoGlCall) {
    WriteFile("good.tga", EncodeTga(Image(2, 2, 24)));
    Texture texture;
    bool loaded = true;
    std::thread([&] { loaded = texture.Load("good.tga"); }).join();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(texture.GetName(), 0u);
}

}  // namespace
