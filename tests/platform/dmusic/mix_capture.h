// Test support for sound: OpenAL Soft's default device pointed at its wave writer, reading
// back what was mixed, and writing wave fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound_testing {

// Makes the default device of this process write its mix (16-bit stereo, 44.1 kHz) to a
// file of this process's own. Must run before the process first uses OpenAL.
void CaptureMixToFile();

// Makes OpenAL Soft find no output device in this process, as on a machine without sound.
// Must run before the process first uses OpenAL.
void HaveNoSoundDevice();

struct Recording {
    int sampleRate = 0;
    std::vector<float> left;  // full scale is 1
    std::vector<float> right;

    // From the first to the last sample louder than `threshold` in either channel; 0 if none.
    double AudibleSeconds(float threshold) const;
    // Root mean square of a channel between two times measured from the first audible sample.
    double Rms(const std::vector<float>& channel, float threshold, double from, double to) const;
};

// What the last closed device wrote. Fails the calling test when there is no readable mix.
Recording ReadCapturedMix();

// The audible length of a mono or stereo wave file, by the same measure.
double AudibleSecondsOfFile(const std::string& path, float threshold);

// Writes 16-bit PCM; `samples` are interleaved by channel, full scale is 1.
void WriteWaveFile(const std::string& path, const std::vector<float>& samples, int channels = 1,
                   int sampleRate = 44100);
// Deterministic white noise of the given length and peak.
std::vector<float> Noise(double seconds, float peak, std::uint32_t seed = 1);

// Lets the real-time mixer play `seconds` of sound.
void WaitForMix(double seconds);

}  // namespace sound_testing
