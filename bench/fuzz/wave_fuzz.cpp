// The sound stand-in's wave reader on arbitrary file images.
#include <cstddef>
#include <cstdint>

#include "dmusic/wave_reader.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto sound = dmusic::DecodeWave(std::span(reinterpret_cast<const std::byte*>(data), size));
    if (!sound)
        return 0;
    FUZZ_CHECK(sound->channels == 1 || sound->channels == 2);
    FUZZ_CHECK(sound->sampleRate > 0);
    FUZZ_CHECK(!sound->samples.empty() && sound->samples.size() % sound->channels == 0);
    FUZZ_CHECK(sound->samples.size() <= size);
    return 0;
}
