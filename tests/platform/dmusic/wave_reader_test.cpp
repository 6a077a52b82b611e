/*
 * Feeds the wave reader files built in memory, byte by byte, and checks what it decodes and what
 * it refuses. A description with workable defaults is turned into a file image; a test changes the
 * fields it is about, or damages the finished bytes where no field can express the fault. Decoding
 * is tested on images alone, and only the last test goes through real files, for the limits on
 * file type and size.
 */
#include "dmusic/wave_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using Bytes = std::vector<std::byte>;

// Writes the low `bytes` bytes of the value, lowest first, as RIFF files store numbers: 0x1234 in
// two bytes becomes 34 12.
void Put(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
}
// Takes exactly four characters, so shorter names carry their own trailing space, as in "fmt ".
void PutId(Bytes& out, const char* id) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::byte>(id[i]));
}

// A wave file image with a format chunk as described and an optional chunk before the data.
struct WaveImage {
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 22050;
    std::uint16_t bits = 16;
    // Set explicitly, it lets a test state a block size that contradicts the channels and bits.
    int blockAlign = -1;  // -1: channels * bits / 8
    bool extensible = false;
    std::uint16_t subFormat = 1;
    bool withFormat = true;
    bool withData = true;
    std::vector<std::uint8_t> data;

    Bytes Build() const {
        Bytes body;
        PutId(body, "WAVE");
        if (withFormat) {
            PutId(body, "fmt ");
            // The extensible form adds a 2-byte length and 22 bytes of extension to the basic 16,
            // which makes 40.
            Put(body, extensible ? 40 : 16, 4);
            // 0xFFFE says that the real encoding is given by the sub-format further on, so `tag`
            // is not used then.
            Put(body, extensible ? 0xFFFE : tag, 2);
            Put(body, channels, 2);
            Put(body, rate, 4);
            std::uint32_t align =
                blockAlign >= 0 ? static_cast<std::uint32_t>(blockAlign) : channels * bits / 8u;
            Put(body, rate * align, 4);
            Put(body, align, 2);
            Put(body, bits, 2);
            if (extensible) {
                // The 22 bytes counted here are 2 for the valid bits, 4 for the speaker mask and
                // 16 for the sub-format.
                Put(body, 22, 2);
                Put(body, bits, 2);
                // The mask names front left and front right for stereo, front centre otherwise.
                Put(body, channels == 2 ? 3 : 4, 4);
                const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
                // The sub-format is a 16-byte identifier: the encoding's tag in the first two
                // bytes, then the fixed tail.
                Put(body, subFormat, 2);
                for (std::uint8_t b : tail)
                    body.push_back(static_cast<std::byte>(b));
            }
        }
        // An odd-sized chunk the reader must skip, pad byte included.
        PutId(body, "LIST");
        // The stated length leaves out the pad byte. A reader that moves on by 3 instead of 4
        // would miss the start of the data chunk.
        Put(body, 3, 4);
        Put(body, 0x414243, 3);
        body.push_back(std::byte{0});
        if (withData) {
            PutId(body, "data");
            Put(body, static_cast<std::uint32_t>(data.size()), 4);
            for (std::uint8_t b : data)
                body.push_back(static_cast<std::byte>(b));
        }
        Bytes image;
        PutId(image, "RIFF");
        // The RIFF size counts from "WAVE" on, without the 8 bytes of identifier and size before
        // it.
        Put(image, static_cast<std::uint32_t>(body.size()), 4);
        image.insert(image.end(), body.begin(), body.end());
        return image;
    }
};

struct GoodCase {
    const char* name;
    WaveImage image;
    int channels;
    std::vector<std::int16_t> samples;
};

TEST(WaveReader, DecodesEverySupportedEncodingTo16Bits) {
    // 8-bit samples are unsigned around 0x80: 0xFF becomes 127 * 256 = 32512, and 0x00 becomes
    // -128 * 256 = -32768.
    WaveImage pcm8{.bits = 8, .data = {0x80, 0xFF, 0x00}};
    WaveImage pcm16Stereo{.channels = 2, .data = {0x01, 0x00, 0xFF, 0xFF}};
    // Wider integers keep their top 16 bits: 0x123400 becomes 0x1234, and so does 0x12340000 in
    // the 32-bit case.
    WaveImage pcm24{.bits = 24, .data = {0x00, 0x34, 0x12, 0xFF, 0xFF, 0xFF}};
    WaveImage pcm32{.bits = 32, .data = {0x00, 0x00, 0x34, 0x12}};
    // 0.5, -2.0 (clipped) and NaN (silenced)
    WaveImage float32{
        .tag = 3,
        .bits = 32,
        .data = {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0xC0, 0x7F}};
    WaveImage extensible{.channels = 2, .extensible = true, .data = {0x10, 0x00, 0x20, 0x00}};
    // Floats are scaled by 32767 and rounded: 0.5 gives 16383.5, hence 16384, and the clipped -2.0
    // gives -32767 rather than -32768.
    const GoodCase cases[] = {
        {"8-bit", pcm8, 1, {0, 32512, -32768}},    {"16-bit stereo", pcm16Stereo, 2, {1, -1}},
        {"24-bit", pcm24, 1, {0x1234, -1}},        {"32-bit", pcm32, 1, {0x1234}},
        {"float", float32, 1, {16384, -32767, 0}}, {"extensible", extensible, 2, {16, 32}},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<dmusic::PcmSound> sound = dmusic::DecodeWave(c.image.Build());
        ASSERT_TRUE(sound.has_value());
        EXPECT_EQ(sound->sampleRate, 22050);
        EXPECT_EQ(sound->channels, c.channels);
        EXPECT_EQ(sound->samples, c.samples);
    }
}

TEST(WaveReader, RefusesBrokenOrUnsupportedFiles) {
    // A valid image of two samples. The cases below start from it, apart from the empty file, so
    // that the one change made is the reason for the refusal.
    const WaveImage good{.data = {0x01, 0x00, 0x02, 0x00}};
    const struct {
        const char* name;
        std::function<Bytes()> make;
    } cases[] = {
        {"empty file", [] { return Bytes{}; }},
        {"not RIFF",
         [&] {
             Bytes b = good.Build();
             std::memcpy(b.data(), "RIFX", 4);
             return b;
         }},
        {"not WAVE",
         [&] {
             Bytes b = good.Build();
             // "WAVE" stands at offset 8, after the RIFF identifier and the size.
             std::memcpy(b.data() + 8, "AVI ", 4);
             return b;
         }},
        {"truncated in the data",
         [&] {
             Bytes b = good.Build();
             // The data chunk still states 4 bytes but only 3 are left.
             b.resize(b.size() - 1);
             return b;
         }},
        {"truncated in the header",
         [&] {
             Bytes b = good.Build();
             // 30 bytes hold the 12-byte file header, the 8-byte chunk header and only 10 of the
             // 16 format bytes.
             b.resize(30);
             return b;
         }},
        {"chunk larger than the file",
         [&] {
             Bytes b = good.Build();
             // The image ends with the data chunk's 4-byte size and 4 bytes of samples, so the
             // size starts 8 bytes before the end.
             for (int i = 0; i < 4; ++i)
                 b[b.size() - 8 + i] = std::byte{0xF0};
             return b;
         }},
        {"no format chunk",
         [&] {
             WaveImage w = good;
             w.withFormat = false;
             return w.Build();
         }},
        {"no data chunk",
         [&] {
             WaveImage w = good;
             w.withData = false;
             return w.Build();
         }},
        {"no samples",
         [&] {
             WaveImage w = good;
             w.data.clear();
             return w.Build();
         }},
        {"partial frame",
         [&] {
             WaveImage w = good;
             // Five bytes are two and a half frames of 16-bit mono.
             w.data.push_back(0);
             return w.Build();
         }},
        {"three channels",
         [&] {
             WaveImage w = good;
             w.channels = 3;
             // Six bytes make one whole frame of three 16-bit samples, so only the channel count
             // is at issue.
             w.data.resize(6);
             return w.Build();
         }},
        {"compressed",
         [&] {
             WaveImage w = good;
             w.tag = 2;
             w.bits = 4;
             // Given explicitly, because one channel of 4 bits would work out to a block size of
             // 0.
             w.blockAlign = 2;
             return w.Build();
         }},
        {"wrong block size",
         [&] {
             WaveImage w = good;
             // Mono 16-bit needs 2 bytes per frame; the 4 bytes of data would still divide evenly
             // by the stated 4.
             w.blockAlign = 4;
             return w.Build();
         }},
        {"12-bit",
         [&] {
             WaveImage w = good;
             w.bits = 12;
             // Without this, 12 / 8 would round down to 1; two bytes are what a 12-bit sample
             // occupies.
             w.blockAlign = 2;
             return w.Build();
         }},
        {"rate 0",
         [&] {
             WaveImage w = good;
             w.rate = 0;
             return w.Build();
         }},
        {"unknown sub-format",
         [&] {
             WaveImage w = good;
             w.extensible = true;
             // The outer tag is the accepted 0xFFFE, so the reader has to look at the sub-format
             // to refuse this.
             w.subFormat = 2;
             return w.Build();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(dmusic::DecodeWave(c.make()).has_value());
    }
}

TEST(WaveReader, ReadsOnlyRegularFilesOfBoundedSize) {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pelter-wave-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    Bytes image = WaveImage{.data = {0x01, 0x00}}.Build();
    std::ofstream(folder / "good.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    std::ofstream(folder / "huge.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    // Growing the file leaves the valid image at its start unchanged, so one byte over the limit
    // is what makes the reader refuse it.
    std::filesystem::resize_file(folder / "huge.wav", dmusic::kMaxWaveFileBytes + 1);

    EXPECT_TRUE(dmusic::ReadWaveFile((folder / "good.wav").string()).has_value());
    EXPECT_FALSE(dmusic::ReadWaveFile((folder / "missing.wav").string()).has_value());
    // The folder exists and has a valid path, but it is not a regular file.
    EXPECT_FALSE(dmusic::ReadWaveFile(folder.string()).has_value());
    EXPECT_FALSE(dmusic::ReadWaveFile((folder / "huge.wav").string()).has_value());
    std::filesystem::remove_all(folder);
}

}  // namespace
