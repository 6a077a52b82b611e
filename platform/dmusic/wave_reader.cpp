/*
 * Turns a RIFF wave image into interleaved 16-bit samples. ReadWaveFile loads a size-limited file
 * and passes it to DecodeWave, which walks the chunks, has ParseFormat check the format and
 * converts the data with DecodeSample. The byte readers do no bounds checks, so their callers must
 * prove the range first.
 */
#include "dmusic/wave_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace dmusic {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;

// The sub-format GUID of an extensible chunk is the plain format tag followed by these bytes.
constexpr std::uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Little-endian: bytes 0x34 0x12 give 0x1234. The caller guarantees that at + 1 is inside the
// span.
std::uint32_t Read16(std::span<const std::byte> s, std::size_t at) {
    return std::to_integer<std::uint32_t>(s[at]) | std::to_integer<std::uint32_t>(s[at + 1]) << 8;
}
std::uint32_t Read32(std::span<const std::byte> s, std::size_t at) {
    return Read16(s, at) | Read16(s, at + 2) << 16;
}
bool HasId(std::span<const std::byte> s, std::size_t at, const char* id) {
    return std::memcmp(s.data() + at, id, 4) == 0;
}

struct Format {
    std::uint16_t tag = 0;
    int channels = 0;
    int sampleRate = 0;
    int blockAlign = 0;
    int bits = 0;
};

std::optional<Format> ParseFormat(std::span<const std::byte> chunk) {
    if (chunk.size() < 16)
        return std::nullopt;
    Format f;
    f.tag = static_cast<std::uint16_t>(Read16(chunk, 0));
    f.channels = static_cast<int>(Read16(chunk, 2));
    std::uint32_t rate = Read32(chunk, 4);
    f.blockAlign = static_cast<int>(Read16(chunk, 12));
    f.bits = static_cast<int>(Read16(chunk, 14));
    // The extension holds at least 22 bytes after the 18-byte header, hence the 40-byte minimum.
    // Its sub-format starts at offset 24 with the real tag, which replaces the extensible one so
    // the checks below treat both layouts alike.
    if (f.tag == kFormatExtensible) {
        if (chunk.size() < 40 || Read16(chunk, 16) < 22)
            return std::nullopt;
        if (std::memcmp(chunk.data() + 26, kSubFormatTail, sizeof kSubFormatTail) != 0)
            return std::nullopt;
        f.tag = static_cast<std::uint16_t>(Read16(chunk, 24));
    }
    bool pcm = f.tag == kFormatPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
    bool floating = f.tag == kFormatFloat && f.bits == 32;
    if (!pcm && !floating)
        return std::nullopt;
    if (f.channels < 1 || f.channels > 2)
        return std::nullopt;
    // The range is checked while the rate is still unsigned, so the conversion to int below can't
    // overflow.
    if (rate < kMinRate || rate > kMaxRate)
        return std::nullopt;
    f.sampleRate = static_cast<int>(rate);
    // 16-bit stereo, for example, must declare 2 * 16 / 8 = 4 bytes per frame.
    if (f.blockAlign != f.channels * f.bits / 8)
        return std::nullopt;
    return f;
}

std::int16_t DecodeSample(const Format& f, std::span<const std::byte> data, std::size_t at) {
    switch (f.bits) {
        case 8:
            // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            return static_cast<std::int16_t>((std::to_integer<int>(data[at]) - 128) * 256);
        case 16:
            return static_cast<std::int16_t>(Read16(data, at));
        case 24:
            // Skips the lowest of the three bytes and keeps the upper 16 bits.
            return static_cast<std::int16_t>(Read16(data, at + 1));
        default:
            break;
    }
    std::uint32_t bits = Read32(data, at);
    if (f.tag == kFormatPcm)
        return static_cast<std::int16_t>(bits >> 16);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    // NaN passes through clamp and has no meaningful rounding, so it becomes silence.
    if (std::isnan(value))
        return 0;
    // Out-of-range values are clipped: 2.0 gives 32767, and 0.5 gives 16383.5, rounded to 16384.
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

std::optional<PcmSound> DecodeWave(std::span<const std::byte> image) {
    if (image.size() < 12 || !HasId(image, 0, "RIFF") || !HasId(image, 8, "WAVE"))
        return std::nullopt;
    // Computed in 64 bits, so a size near the 32-bit limit can't wrap. The lower bound of 12 keeps
    // the loop's first subtraction from going below zero.
    std::uint64_t riffEnd = std::uint64_t{Read32(image, 4)} + 8;
    if (riffEnd > image.size() || riffEnd < 12)
        return std::nullopt;

    std::optional<Format> format;
    std::span<const std::byte> data;
    bool haveData = false;
    std::size_t at = 12;
    while (riffEnd - at >= 8) {
        std::uint32_t size = Read32(image, at + 4);
        std::size_t body = at + 8;
        if (size > riffEnd - body)
            return std::nullopt;
        std::span<const std::byte> chunk = image.subspan(body, size);
        if (HasId(image, at, "fmt ")) {
            if (format)
                return std::nullopt;
            format = ParseFormat(chunk);
            if (!format)
                return std::nullopt;
        } else if (HasId(image, at, "data")) {
            if (haveData)
                return std::nullopt;
            data = chunk;
            haveData = true;
        }
        // Chunks are padded to even sizes; a missing pad at the very end is tolerated.
        at = body + size + (size & 1u);
        // Keeps at <= riffEnd, which the unsigned subtraction in the loop condition relies on. A
        // final 5-byte chunk without its pad would otherwise leave at one past the end.
        if (at > riffEnd)
            at = static_cast<std::size_t>(riffEnd);
    }
    // Decoding waits until the walk is over, so the format chunk may come before or after the
    // data.
    if (!format || !haveData || data.empty())
        return std::nullopt;
    if (data.size() % static_cast<std::size_t>(format->blockAlign) != 0)
        return std::nullopt;

    PcmSound sound;
    sound.sampleRate = format->sampleRate;
    sound.channels = format->channels;
    std::size_t bytesPerSample = static_cast<std::size_t>(format->bits / 8);
    sound.samples.resize(data.size() / bytesPerSample);
    for (std::size_t i = 0; i < sound.samples.size(); ++i)
        sound.samples[i] = DecodeSample(*format, data, i * bytesPerSample);
    return sound;
}

std::optional<PcmSound> ReadWaveFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    // A failed file_size returns the largest uintmax_t, so the error is tested along with the
    // limit.
    if (error || size > kMaxWaveFileBytes)
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::vector<std::byte> image(static_cast<std::size_t>(size));
    // A short read sets the fail state, so a file that shrank since it was measured is refused.
    if (!file.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(size)))
        return std::nullopt;
    return DecodeWave(image);
}

}  // namespace dmusic
