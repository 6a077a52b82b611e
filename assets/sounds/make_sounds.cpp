// Synthesises the game's four wave files (16-bit mono, 44.1 kHz) into the folder given as the
// only argument. Everything is computed from fixed seeds, so every build makes the same files.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "wave_writer.h"

namespace {

constexpr int kRate = 44100;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

using Samples = std::vector<double>;

class Noise {
  public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    double Next() {  // uniform in [-1, 1)
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_ / 2147483648.0 - 1.0;
    }

  private:
    std::uint32_t state_;
};

Samples Silence(double seconds) {
    return Samples(static_cast<std::size_t>(seconds * kRate), 0.0);
}
double Time(std::size_t i) {
    return static_cast<double>(i) / kRate;
}

// Adds `source` into `mix` starting at `at` seconds.
void MixIn(Samples& mix, const Samples& source, double at) {
    std::size_t start = static_cast<std::size_t>(at * kRate);
    for (std::size_t i = 0; i < source.size() && start + i < mix.size(); ++i)
        mix[start + i] += source[i];
}

// A two-pole resonator rung by `excitation`: the body of metal parts.
Samples Ring(const Samples& excitation, double frequency, double decaySeconds) {
    double r = std::exp(-1.0 / (decaySeconds * kRate));
    double c = 2.0 * r * std::cos(kTwoPi * frequency / kRate);
    Samples out(excitation.size());
    double y1 = 0.0, y2 = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double y = excitation[i] + c * y1 - r * r * y2;
        out[i] = y * (1.0 - r) * 10.0;
        y2 = y1;
        y1 = y;
    }
    return out;
}

Samples LowPass(const Samples& in, double cutoff) {
    double a = 1.0 - std::exp(-kTwoPi * cutoff / kRate);
    Samples out(in.size());
    double y = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = y += a * (in[i] - y);
    return out;
}

Samples DecayingNoise(double seconds, double decaySeconds, std::uint32_t seed) {
    Noise noise(seed);
    Samples out = Silence(seconds);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = noise.Next() * std::exp(-Time(i) / decaySeconds);
    return out;
}

// Scales to a peak of 0.9 and fades the last few milliseconds so the file ends at rest.
void Finish(Samples& s) {
    double peak = 0.0;
    for (double v : s)
        peak = std::max(peak, std::abs(v));
    std::size_t fade = std::min<std::size_t>(s.size(), kRate / 200);
    for (std::size_t i = 0; i < s.size(); ++i) {
        double gain = 0.9 / peak;
        if (i + fade >= s.size())
            gain *= static_cast<double>(s.size() - i) / fade;
        s[i] *= gain;
    }
}

// A swelling major chord over a low root, each note a few slightly detuned bright voices.
Samples StartupChord() {
    Samples out = Silence(2.2);
    const double notes[] = {73.42, 146.83, 220.00, 293.66, 369.99, 440.00, 587.33};
    for (std::size_t n = 0; n < std::size(notes); ++n) {
        for (int voice = -1; voice <= 1; ++voice) {
            double f = notes[n] * (1.0 + 0.003 * voice);
            double phase = 0.37 * static_cast<double>(n) + voice;
            for (std::size_t i = 0; i < out.size(); ++i) {
                double t = Time(i);
                double tone = 0.0;
                for (int h = 1; h <= 6; ++h)
                    tone += std::sin(kTwoPi * f * h * t + phase * h) / h;
                out[i] += tone;
            }
        }
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = Time(i);
        double swell = std::min(1.0, t / 0.5);
        double release = t > 1.5 ? std::cos((t - 1.5) / 0.7 * std::numbers::pi / 2) : 1.0;
        out[i] *= swell * swell * release;
    }
    Finish(out);
    return out;
}

// A sharp crack, a low thump and a decaying rumble of filtered noise.
Samples Gunshot() {
    Samples out = Silence(0.45);
    MixIn(out, DecayingNoise(0.01, 0.002, 7), 0.0);
    MixIn(out, LowPass(DecayingNoise(0.45, 0.07, 11), 1800.0), 0.0);
    Samples thump = Silence(0.2);
    for (std::size_t i = 0; i < thump.size(); ++i)
        thump[i] = 0.8 * std::sin(kTwoPi * 70.0 * Time(i)) * std::exp(-Time(i) / 0.04);
    MixIn(out, thump, 0.0);
    Finish(out);
    return out;
}

// One dry metallic tick: a snap of noise and the short ring of a small spring.
Samples Click() {
    Samples out = Silence(0.05);
    Samples tick = DecayingNoise(0.05, 0.003, 23);
    for (double& v : tick)
        v *= 0.15;
    MixIn(out, Ring(tick, 3200.0, 0.012), 0.0);
    MixIn(out, Ring(tick, 1100.0, 0.009), 0.0);
    MixIn(out, tick, 0.0);
    Finish(out);
    return out;
}

// The magazine going home: two clacks with the ring of metal parts.
Samples ReloadClack() {
    Samples out = Silence(0.36);
    for (double at : {0.0, 0.19}) {
        Samples burst = DecayingNoise(0.16, 0.006, static_cast<std::uint32_t>(31 + at * 100));
        MixIn(out, Ring(burst, 1250.0, 0.03), at);
        MixIn(out, Ring(burst, 2750.0, 0.02), at);
        MixIn(out, LowPass(burst, 900.0), at);
    }
    Finish(out);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        const char* name;
        std::function<Samples()> make;
    } sounds[] = {{"thx.wav", StartupChord},
                  {"luger.wav", Gunshot},
                  {"clickfast.wav", Click},
                  {"loadclip.wav", ReloadClack}};
    for (const auto& sound : sounds) {
        if (!WriteWave(folder + "/" + sound.name, sound.make(), 1, kRate)) {
            std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), sound.name);
            return 1;
        }
    }
    return 0;
}
