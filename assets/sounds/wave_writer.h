// Writes 16-bit PCM wave files: the form the game's sound reader reads.
#pragma once

#include <span>
#include <string>

// `samples` are interleaved by channel, full scale is 1; louder ones are clamped.
bool WriteWave(const std::string& path, std::span<const double> samples, int channels,
               int sampleRate);
