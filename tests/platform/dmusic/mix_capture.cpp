/*
 * Lets tests hear what the process played: it writes an OpenAL Soft configuration that sends the
 * mix to a wave file, then reads that file back and measures it. The configuration takes effect
 * only if it is in place before OpenAL starts, and the mix can be read only after the device has
 * closed. Measurements start at the first audible sample, so the delay before a sound begins drops
 * out. The fixture writers and the noise generator supply the input.
 */
#include "mix_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dmusic/wave_reader.h"
#include "wave_writer.h"

namespace sound_testing {
namespace {

std::filesystem::path CaptureFolder() {
    return std::filesystem::temp_directory_path() / ("pelter-mix-" + std::to_string(getpid()));
}

std::filesystem::path CaptureFile() {
    return CaptureFolder() / "mix.wav";
}

// Runs at process exit, where an exception would end the program, so errors go into a code that is
// ignored.
void RemoveCaptureFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(CaptureFolder(), ignored);
}

// Returns the number of frames when nothing exceeds the threshold; both measurements rely on that.
std::size_t FirstAudible(const Recording& r, float threshold) {
    for (std::size_t i = 0; i < r.left.size(); ++i)
        if (std::abs(r.left[i]) > threshold || std::abs(r.right[i]) > threshold)
            return i;
    return r.left.size();
}

double AudibleSecondsOf(const dmusic::PcmSound& pcm, float threshold) {
    Recording r;
    r.sampleRate = pcm.sampleRate;
    for (std::size_t i = 0; i < pcm.Frames(); ++i) {
        r.left.push_back(pcm.samples[i * pcm.channels] / 32768.0f);
        // The last sample of the frame: the right channel in stereo, and in mono the same sample
        // as the left.
        r.right.push_back(pcm.samples[i * pcm.channels + pcm.channels - 1] / 32768.0f);
    }
    return r.AudibleSeconds(threshold);
}

// Points OpenAL Soft at a configuration of this process's own, read when it first starts.
void UseOpenAlConfiguration(const std::string& text) {
    std::filesystem::create_directories(CaptureFolder());
    std::filesystem::path config = CaptureFolder() / "alsoft.conf";
    std::ofstream(config) << text;
    setenv("ALSOFT_CONF", config.c_str(), 1);
    // This variable would override the drivers named in the configuration file.
    unsetenv("ALSOFT_DRIVERS");
    static bool cleanupRegistered = false;
    // A second call rewrites the configuration but must not register the cleanup again.
    if (!cleanupRegistered)
        std::atexit(RemoveCaptureFolder);
    cleanupRegistered = true;
}

}  // namespace

void CaptureMixToFile() {
    UseOpenAlConfiguration(
        "[general]\n"
        "drivers = wave\n"
        "channels = stereo\n"
        "sample-type = int16\n"
        "frequency = 44100\n"
        "hrtf = false\n"
        "[wave]\n"
        "file = " +
        CaptureFile().string() + "\n");
}

void HaveNoSoundDevice() {
    UseOpenAlConfiguration("[general]\ndrivers = no-such-backend\n");
}

double Recording::AudibleSeconds(float threshold) const {
    std::size_t first = FirstAudible(*this, threshold);
    if (first == left.size())
        return 0.0;
    std::size_t last = left.size() - 1;
    // Needs no lower bound, because the frame at `first` is audible and stops the loop. Frames 100
    // to 44199 at 44100 Hz give exactly one second.
    while (std::abs(left[last]) <= threshold && std::abs(right[last]) <= threshold)
        --last;
    return static_cast<double>(last + 1 - first) / sampleRate;
}

double Recording::Rms(const std::vector<float>& channel, float threshold, double from,
                      double to) const {
    std::size_t first = FirstAudible(*this, threshold);
    std::size_t begin = first + static_cast<std::size_t>(from * sampleRate);
    std::size_t end = std::min(channel.size(), first + static_cast<std::size_t>(to * sampleRate));
    // Also covers a recording without audible sound, where `first` is already the channel's
    // length.
    if (begin >= end)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        sum += double{channel[i]} * channel[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

Recording ReadCapturedMix() {
    Recording r;
    std::optional<dmusic::PcmSound> pcm = dmusic::ReadWaveFile(CaptureFile().string());
    EXPECT_TRUE(pcm.has_value()) << "no readable mix in " << CaptureFile();
    // The empty recording has sample rate 0, but AudibleSeconds returns before it divides by it.
    if (!pcm)
        return r;
    EXPECT_EQ(pcm->channels, 2);
    r.sampleRate = pcm->sampleRate;
    for (std::size_t i = 0; i + 1 < pcm->samples.size(); i += 2) {
        r.left.push_back(pcm->samples[i] / 32768.0f);
        r.right.push_back(pcm->samples[i + 1] / 32768.0f);
    }
    return r;
}

double AudibleSecondsOfFile(const std::string& path, float threshold) {
    std::optional<dmusic::PcmSound> pcm = dmusic::ReadWaveFile(path);
    EXPECT_TRUE(pcm.has_value()) << "cannot read " << path;
    return pcm ? AudibleSecondsOf(*pcm, threshold) : 0.0;
}

void WriteWaveFile(const std::string& path, const std::vector<float>& samples, int channels,
                   int sampleRate) {
    std::vector<double> fullScale(samples.begin(), samples.end());
    WriteWave(path, fullScale, channels, sampleRate);
}

std::vector<float> Noise(double seconds, float peak, std::uint32_t seed) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * 44100));
    std::uint32_t state = seed;
    for (float& s : samples) {
        // A linear congruential step; unsigned overflow wraps modulo 2^32, so a seed gives the
        // same samples on every run.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly. Divided by 2^23 they run from 0 to just under 2,
        // and less 1 from -1 to just under 1, then scaled by the peak.
        s = peak * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    return samples;
}

void WaitForMix(double seconds) {
    // The mixer runs on its own thread at the speed of the clock, so sleeping is enough to let it
    // advance.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace sound_testing
