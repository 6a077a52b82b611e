// The TGA reader on arbitrary file contents, read through a memory stream.
#include <cstdint>
#include <cstdio>

#include "fuzz_check.h"
#include "render/tga_image.h"

constexpr std::size_t kHeaderBytes = 18;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (file == nullptr)
        return 0;
    std::optional<TgaImage> image = ReadTgaImage(file);
    std::fclose(file);
    if (!image)
        return 0;
    FUZZ_CHECK(image->width > 0 && image->height > 0);
    FUZZ_CHECK(image->bitsPerPixel == 24 || image->bitsPerPixel == 32);
    const std::size_t bytes = std::size_t{image->width} * image->height * image->bitsPerPixel / 8;
    FUZZ_CHECK(bytes <= size - kHeaderBytes);
    // Every pixel is as the file had it, blue and red swapped.
    const std::uint8_t* file_pixels = data + kHeaderBytes;
    const std::size_t step = image->bitsPerPixel / 8;
    for (std::size_t i = 0; i < bytes; i += step) {
        FUZZ_CHECK(image->pixels[i] == file_pixels[i + 2]);
        FUZZ_CHECK(image->pixels[i + 1] == file_pixels[i + 1]);
        FUZZ_CHECK(image->pixels[i + 2] == file_pixels[i]);
    }
    return 0;
}
