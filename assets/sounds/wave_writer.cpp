/*
 * Streams a RIFF header and then 16-bit little-endian samples, with sizes worked out first so no
 * field needs patching afterwards.
 */
#include "wave_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace {

void Put(std::ofstream& file, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        file.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

bool WriteWave(const std::string& path, std::span<const double> samples, int channels,
               int sampleRate) {
    std::ofstream file(path, std::ios::binary);
    std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    file.write("RIFF", 4);
    // Counts what follows this field: 4 bytes of WAVE, 24 of format chunk and 8 of data header.
    Put(file, 36 + dataBytes, 4);
    file.write("WAVEfmt ", 8);
    Put(file, 16, 4);
    Put(file, 1, 2);  // PCM
    Put(file, static_cast<std::uint32_t>(channels), 2);
    Put(file, static_cast<std::uint32_t>(sampleRate), 4);
    Put(file, static_cast<std::uint32_t>(sampleRate * channels * 2), 4);
    Put(file, static_cast<std::uint32_t>(channels * 2), 2);
    Put(file, 16, 2);
    file.write("data", 4);
    Put(file, dataBytes, 4);
    // Negative values wrap to unsigned, keeping two's complement in the low bytes: -1.0 becomes
    // -32767, stored as 01 80.
    for (double v : samples)
        Put(file, static_cast<std::uint32_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)), 2);
    return static_cast<bool>(file);
}
