// Bounded reader of RIFF wave files: 8-, 16-, 24- or 32-bit PCM and 32-bit float, mono or
// stereo, in the plain or the extensible format chunk. Everything else is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dmusic {

struct PcmSound {
    int sampleRate = 0;
    int channels = 0;                   // 1 or 2
    std::vector<std::int16_t> samples;  // interleaved by channel

    std::size_t Frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// Larger files are refused rather than read into memory.
constexpr std::size_t kMaxWaveFileBytes = 64u << 20;

// Decodes a whole file image; nullopt when it is truncated, malformed, empty or of a format
// not listed above.
std::optional<PcmSound> DecodeWave(std::span<const std::byte> image);

// Reads a regular file of at most kMaxWaveFileBytes and decodes it.
std::optional<PcmSound> ReadWaveFile(const std::string& path);

}  // namespace dmusic
