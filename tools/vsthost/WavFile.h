// WAV files for the command-line host: reads PCM (8, 16, 24, 32 bits) and
// IEEE float (32, 64 bits), plain or extensible; writes 32-bit float or
// 16-bit PCM. Damaged files give an error, never a crash; a data chunk cut
// short by the end of the file is read as far as it goes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vsthost
{
struct AudioData
{
    double sampleRate = 44100.0;
    std::vector<std::vector<float>> channels;  // each the same length

    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

enum class WavSampleFormat
{
    Float32,
    Pcm16,
};

bool readWav(const std::string& path, AudioData& out, std::string& error);
bool readWavBytes(const std::vector<unsigned char>& bytes, AudioData& out, std::string& error);
bool writeWav(const std::string& path, const AudioData& audio, WavSampleFormat format,
              std::string& error);
std::vector<unsigned char> wavBytes(const AudioData& audio, WavSampleFormat format);
} // namespace vsthost
