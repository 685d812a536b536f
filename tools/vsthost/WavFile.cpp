#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vsthost
{
namespace
{
uint32_t le32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
           | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t le16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void put32(std::vector<unsigned char>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<unsigned char>((x >> (8 * i)) & 0xFF));
}

void put16(std::vector<unsigned char>& v, uint16_t x)
{
    v.push_back(static_cast<unsigned char>(x & 0xFF));
    v.push_back(static_cast<unsigned char>(x >> 8));
}

float sampleAt(const unsigned char* p, bool isFloat, unsigned bits)
{
    if (isFloat)
    {
        if (bits == 32)
        {
            uint32_t u = le32(p);
            float f;
            std::memcpy(&f, &u, 4);
            return f;
        }
        uint64_t u = static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
        double d;
        std::memcpy(&d, &u, 8);
        return static_cast<float>(d);
    }
    switch (bits)
    {
    case 8:
        return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16:
        return static_cast<int16_t>(le16(p)) / 32768.0f;
    case 24:
    {
        int32_t v = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8)
                                         | (static_cast<uint32_t>(p[1]) << 16)
                                         | (static_cast<uint32_t>(p[2]) << 24))
                    >> 8;
        return static_cast<float>(v / 8388608.0);
    }
    default:
        return static_cast<float>(static_cast<int32_t>(le32(p)) / 2147483648.0);
    }
}
} // namespace

bool readWavBytes(const std::vector<unsigned char>& bytes, AudioData& out, std::string& error)
{
    const size_t size = bytes.size();
    const unsigned char* b = bytes.data();
    if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
    {
        error = "not a RIFF/WAVE file";
        return false;
    }
    bool haveFmt = false;
    unsigned format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    size_t pos = 12;
    while (pos + 8 <= size)
    {
        const uint32_t chunkSize = le32(b + pos + 4);
        const size_t body = pos + 8;
        const size_t avail = std::min<size_t>(chunkSize, size - body);
        if (std::memcmp(b + pos, "fmt ", 4) == 0)
        {
            if (avail < 16)
            {
                error = "fmt chunk too short";
                return false;
            }
            format = le16(b + body);
            channels = le16(b + body + 2);
            rate = le32(b + body + 4);
            blockAlign = le16(b + body + 12);
            bits = le16(b + body + 14);
            if (format == 0xFFFE)
            {
                if (avail < 26)
                {
                    error = "extensible fmt chunk too short";
                    return false;
                }
                format = le16(b + body + 24);  // first two bytes of the sub-format
            }
            haveFmt = true;
        }
        else if (std::memcmp(b + pos, "data", 4) == 0)
        {
            if (!haveFmt)
            {
                error = "data chunk before fmt chunk";
                return false;
            }
            const bool isFloat = format == 3;
            const bool okFormat = (format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32))
                                  || (isFloat && (bits == 32 || bits == 64));
            if (!okFormat)
            {
                error = "unsupported sample format";
                return false;
            }
            if (channels == 0 || channels > 64 || rate == 0 || blockAlign != channels * bits / 8)
            {
                error = "inconsistent fmt chunk";
                return false;
            }
            const size_t frames = avail / blockAlign;
            out.sampleRate = rate;
            out.channels.assign(channels, std::vector<float>(frames));
            const unsigned bytesPerSample = bits / 8;
            for (size_t f = 0; f < frames; ++f)
                for (unsigned c = 0; c < channels; ++c)
                    out.channels[c][f] =
                        sampleAt(b + body + f * blockAlign + c * bytesPerSample, isFloat, bits);
            return true;
        }
        if (chunkSize > size - body)
            break;
        pos = body + chunkSize + (chunkSize & 1);
    }
    error = haveFmt ? "no data chunk" : "no fmt chunk";
    return false;
}

bool readWav(const std::string& path, AudioData& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot open " + path;
        return false;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    return readWavBytes(bytes, out, error);
}

std::vector<unsigned char> wavBytes(const AudioData& audio, WavSampleFormat format)
{
    const auto channels = static_cast<uint16_t>(audio.channels.size());
    const size_t frames = audio.frames();
    const uint16_t bits = format == WavSampleFormat::Float32 ? 32 : 16;
    const auto blockAlign = static_cast<uint16_t>(channels * bits / 8);
    const auto dataSize = static_cast<uint32_t>(frames * blockAlign);
    const auto rate = static_cast<uint32_t>(std::lround(audio.sampleRate));

    std::vector<unsigned char> v;
    v.reserve(44 + dataSize);
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    put32(v, 36 + dataSize);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(v, 16);
    put16(v, format == WavSampleFormat::Float32 ? 3 : 1);
    put16(v, channels);
    put32(v, rate);
    put32(v, rate * blockAlign);
    put16(v, blockAlign);
    put16(v, bits);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    put32(v, dataSize);
    for (size_t f = 0; f < frames; ++f)
        for (const auto& ch : audio.channels)
        {
            if (format == WavSampleFormat::Float32)
            {
                uint32_t u;
                std::memcpy(&u, &ch[f], 4);
                put32(v, u);
            }
            else
            {
                const float s = std::isfinite(ch[f]) ? std::clamp(ch[f], -1.0f, 1.0f) : 0.0f;
                put16(v, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * 32767.0f))));
            }
        }
    return v;
}

bool writeWav(const std::string& path, const AudioData& audio, WavSampleFormat format,
              std::string& error)
{
    if (audio.channels.empty() || audio.channels.size() > 64)
    {
        error = "nothing to write";
        return false;
    }
    const std::vector<unsigned char> bytes = wavBytes(audio, format);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
} // namespace vsthost
