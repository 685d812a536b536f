// Audio files for the command-line host, through libsndfile: reads every
// format it knows (WAV in all its sample formats, AIFF, FLAC, Ogg ...);
// writes WAV as 32-bit float or 16-bit PCM. Damaged files give an error,
// never a crash.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vsthost {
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
bool writeWav(const std::string& path, const AudioData& audio, WavSampleFormat format, std::string& error);
std::vector<unsigned char> wavBytes(const AudioData& audio, WavSampleFormat format);
}  // namespace vsthost
