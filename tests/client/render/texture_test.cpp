/*
 * Builds small TGA images in memory, writes them to disk, loads them with Texture in a GL test
 * window and checks what arrives. Image makes the pixels, EncodeTga turns them into a file's
 * bytes, and the tests alter single header bytes or the length before WriteFile stores them. A
 * load that should succeed is compared with Converted twice, in the object's own pixels and in the
 * image ReadBack fetches from the GL. A load that should fail must leave name 0 or no pixels, and
 * some tests also compare the message on stderr. The last tests cover display lists, repeated
 * loads and a thread without the context.
 */
#include "render/texture.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gl_test_window.h"
#include "tga_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pixels as a file stores them: blue, green, red (alpha), bottom row first; every byte differs.
TgaImage Image(int width, int height, int bitsPerPixel) {
    TgaImage image{width, height, bitsPerPixel, {}};
    // Size in bytes with no padding between rows: 3 by 2 at 24 bits gives 18, two rows of 9.
    const int size = width * height * bitsPerPixel / 8;
    // The step of 3 shares no factor with 256, so the values stay distinct for up to 256 bytes
    // even where the cast wraps.
    for (int i = 0; i < size; ++i)
        image.pixels.push_back(static_cast<std::uint8_t>(10 + 3 * i));
    return image;
}

// What the GL should hold: the same rows in the same order, each pixel red, green, blue (alpha).
Bytes Converted(const TgaImage& image) {
    Bytes out = image.pixels;
    // Three or four bytes a pixel. The loop below relies on the size being a multiple of this, or
    // out[i + 2] would run past the end.
    const std::size_t step = static_cast<std::size_t>(image.bitsPerPixel / 8);
    // Swapping the first and third byte turns blue, green, red into red, green, blue: 10, 13, 16
    // becomes 16, 13, 10. Green and any alpha stay where they are.
    for (std::size_t i = 0; i < out.size(); i += step)
        std::swap(out[i], out[i + 2]);
    return out;
}

// The stream is a temporary, so it is flushed and closed when the statement ends and a Load right
// after sees the whole file. An existing file of that name is replaced.
void WriteFile(const char* name, const Bytes& bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Leaves the texture bound, which the level and filter queries after a call depend on. The size
// must cover the whole image in the given format, since glGetTexImage is told no limit.
Bytes ReadBack(GLuint name, GLenum format, std::size_t size) {
    Bytes out(size);
    glBindTexture(GL_TEXTURE_2D, name);
    // With the default alignment of 4, a row of 9 bytes would be stored as 12 and the copy would
    // overrun the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return out;
}

// Asks about level 0 of whichever texture is bound, so a caller binds one first, directly or
// through ReadBack.
GLint LevelParameter(GLenum parameter) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
    return value;
}

class TextureTest : public GlWindowTest {};

// One file that must load: the encoded image with its descriptor byte replaced and some bytes
// appended.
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
        // Byte 17 is the last of the 18 header bytes. Its low four bits count the alpha bits,
        // hence 0x08 for 32-bit images, and 0x20 marks the first row as the top one.
        file[17] = c.descriptor;
        file.insert(file.end(), c.trailingBytes, 0xEE);
        WriteFile("case.tga", file);

        // A new object per case, so nothing left from the previous load can make a check pass.
        Texture texture;
        ASSERT_TRUE(texture.Load("case.tga"));
        ASSERT_NE(texture.GetName(), 0u);
        EXPECT_EQ(texture.GetWidth(), static_cast<std::uint32_t>(c.image.width));
        EXPECT_EQ(texture.GetHeight(), static_cast<std::uint32_t>(c.image.height));
        EXPECT_EQ(texture.GetBitsPerPixel(), static_cast<std::uint32_t>(c.image.bitsPerPixel));
        const Bytes expected = Converted(c.image);
        EXPECT_EQ(Bytes(texture.GetPixels(), texture.GetPixels() + expected.size()), expected);

        const bool alpha = c.image.bitsPerPixel == 32;
        // The format has to match the channels of the file, or the bytes read back would not line
        // up with the expected ones. The call also binds the texture for the queries that follow.
        EXPECT_EQ(ReadBack(texture.GetName(), alpha ? GL_RGBA : GL_RGB, expected.size()), expected);
        EXPECT_EQ(LevelParameter(GL_TEXTURE_WIDTH), c.image.width);
        // A driver may choose its own number of alpha bits, so the check asks only whether there
        // are some.
        EXPECT_EQ(LevelParameter(GL_TEXTURE_ALPHA_SIZE) > 0, alpha);
        GLint minFilter = 0, magFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        // A new texture's minifying filter uses mipmaps, and with level 0 alone such a texture is
        // incomplete and does not get applied. Load therefore has to set this filter itself.
        EXPECT_EQ(minFilter, GL_LINEAR);
        EXPECT_EQ(magFilter, GL_LINEAR);
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        // 4 is the GL's initial value. Rows of 9 bytes need another alignment during the upload,
        // and leaving that in place would change how later uploads are read.
        EXPECT_EQ(alignment, 4);
    }
}

// Marks a case that is not cut; no real file length can equal it.
constexpr std::size_t kWhole = SIZE_MAX;

struct Refused {
    const char* what;
    std::size_t offset;  // byte of a valid 2 by 2 24-bit file to change
    std::uint8_t value;
    std::size_t keepBytes;  // the file is cut to this length
    const char* why;
};

// Each case spoils one thing in a valid file of 18 header and 12 pixel bytes. Width and height are
// stored low byte first, so clearing byte 12 or 14 of a 2 by 2 image makes that size 0.
TEST_F(TextureTest, RefusedFilesLeaveTheTextureEmptyAndSayWhy) {
    const Refused cases[] = {
        {"identification field", 0, 1, kWhole, "has an image identification field"},
        {"colour map present", 1, 1, kWhole, "has a colour map"},
        {"colour-mapped image", 2, 1, kWhole, "not an uncompressed true-colour TGA image"},
        {"grey image", 2, 3, kWhole, "not an uncompressed true-colour TGA image"},
        {"run-length compressed", 2, 10, kWhole, "not an uncompressed true-colour TGA image"},
        {"colour-map specification", 5, 1, kWhole, "has a colour map"},
        {"x origin", 8, 1, kWhole, "has an origin offset"},
        {"y origin", 11, 1, kWhole, "has an origin offset"},
        {"zero width", 12, 0, kWhole, "has a width or height of 0"},
        {"zero height", 14, 0, kWhole, "has a width or height of 0"},
        {"8 bits", 16, 8, kWhole, "has neither 24 nor 32 bits a pixel"},
        {"15 bits", 16, 15, kWhole, "has neither 24 nor 32 bits a pixel"},
        {"16 bits", 16, 16, kWhole, "has neither 24 nor 32 bits a pixel"},
        {"empty file", 0, 0, 0, "cut short"},
        {"header cut short", 0, 0, 11, "cut short"},
        {"size fields cut short", 0, 0, 17, "cut short"},
        {"pixel data cut short", 0, 0, 18 + 11, "cut short"},
        {"header only", 0, 0, 18, "cut short"},
    };
    const std::string program = program_invocation_short_name;
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = EncodeTga(Image(2, 2, 24));
        // The change comes before the cut, so the offset is valid even for a file cut to nothing.
        // The cut cases write 0 at byte 0, where a file without an identification field already
        // has 0.
        file[c.offset] = c.value;
        // The longest cut keeps 18 + 11 = 29 bytes, one short of the full 30, so the check must be
        // exact to the byte.
        if (c.keepBytes != kWhole)
            file.resize(c.keepBytes);
        // A file of its own: each file is named once.
        const std::string name = std::string(c.what) + ".tga";
        WriteFile(name.c_str(), file);

        Texture texture;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(texture.Load(name.c_str()));
        // The whole captured text is compared, so a second line or a different reason fails the
        // case too.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  program + ": cannot read \"" + name + "\": " + c.why + "\n");
        EXPECT_EQ(texture.GetName(), 0u);
        EXPECT_EQ(texture.GetPixels(), nullptr);
    }
    Texture missing;
    EXPECT_FALSE(missing.Load("no such file.tga"));
    EXPECT_EQ(missing.GetName(), 0u);
}

// Two separate objects ask for the same file and only one message may appear, so the record of
// reported names must outlive a Texture. The name is used by no other test here, or the message
// might already have been spent.
TEST_F(TextureTest, AMissingFileIsNamedOnce) {
    testing::internal::CaptureStderr();
    for (int load = 0; load < 2; ++load) {
        Texture texture;
        EXPECT_FALSE(texture.Load("absent.tga"));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) +
                  ": cannot read \"absent.tga\": No such file or directory\n");
}

TEST_F(TextureTest, HugeDimensionsWithLittleDataAreRefusedWithoutAllocating) {
    Bytes file = EncodeTga(Image(2, 2, 32));
    // Bytes 12 and 13 hold the width and 14 and 15 the height, while the file still carries only
    // 16 bytes of pixels.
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
    // GL_COMPILE records without executing. Making texture names and queries are not recorded but
    // run at once, which is why Load can return a usable name here while the upload waits.
    glNewList(list, GL_COMPILE);
    ASSERT_TRUE(texture.Load("odd.tga"));
    glEndList();
    ASSERT_NE(texture.GetName(), 0u);
    // A bind inside the list was only recorded, so the test binds the texture itself before asking
    // for its width.
    glBindTexture(GL_TEXTURE_2D, texture.GetName());
    EXPECT_EQ(LevelParameter(GL_TEXTURE_WIDTH), 0) << "the image waits for the list";

    glCallList(list);
    const Bytes expected = Converted(image);
    // Pixels are unpacked when the list is compiled, and the pixel store settings are not part of
    // a list, so the 9-byte rows come out right only if the alignment was right at that moment.
    EXPECT_EQ(ReadBack(texture.GetName(), GL_RGB, expected.size()), expected);
    glDeleteLists(list, 1);
}

// Texture itself shares nothing between objects, even for one file name; sharing is left to
// TextureLibrary.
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
    // Starts as true so that the check passes only if Load really returned false.
    bool loaded = true;
    // A GL context is current to one thread, so this one has none. The join comes before the
    // result is read, which keeps the two threads from racing on it.
    std::thread([&] { loaded = texture.Load("good.tga"); }).join();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(texture.GetName(), 0u);
}

}  // namespace
