/*
 * Reads and writes WAV audio through libsndfile, from paths or from byte vectors. The byte-vector
 * forms give libsndfile a MemoryFile through its virtual I/O callbacks. Both forms then meet in
 * readOpened, which checks the header and splits 4096-frame reads into one vector per channel, or
 * in writeOpened, which interleaves the channels and writes every frame in one call. Each helper
 * takes over the opened handle and closes it through FileHandle on every return path.
 */
#include "WavFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vsthost {
namespace {
/// More channels than any file we are given has; a header claiming more is
/// damaged (and would make the frame buffer huge).
constexpr int kMaxChannels = 64;
// Frames per read; the read buffer holds this many frames of every channel, at most 4096 × 64
// floats.
constexpr sf_count_t kFramesPerRead = 4096;

// Deleter that lets unique_ptr close a libsndfile handle when it goes out of scope.
struct CloseFile
{
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using FileHandle = std::unique_ptr<SNDFILE, CloseFile>;

/// An in-memory file for libsndfile's virtual I/O: reads from `bytes`, or
/// grows `bytes` when written.
struct MemoryFile
{
    // position may lie past the end of bytes after a seek; read then gives nothing and write fills
    // the gap.
    std::vector<unsigned char> bytes;
    sf_count_t position = 0;

    static MemoryFile& of(void* user) { return *static_cast<MemoryFile*>(user); }

    static sf_count_t length(void* user) { return static_cast<sf_count_t>(of(user).bytes.size()); }

    static sf_count_t seek(sf_count_t offset, int whence, void* user)
    {
        MemoryFile& m = of(user);
        // whence picks the base as fseek does, with SEEK_SET or any other value counting from 0;
        // seeks before the start fail with -1, and seeks past the end are allowed.
        const sf_count_t base = whence == SEEK_CUR ? m.position
            : whence == SEEK_END                   ? static_cast<sf_count_t>(m.bytes.size())
                                                   : 0;
        const sf_count_t target = base + offset;
        if (target < 0)
            return -1;
        m.position = target;
        return m.position;
    }

    static sf_count_t read(void* out, sf_count_t count, void* user)
    {
        MemoryFile& m = of(user);
        const auto size = static_cast<sf_count_t>(m.bytes.size());
        // Clamped to what remains: at position 8 of 10 bytes, a request for 4 gives 2; at or past
        // the end it gives 0.
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - m.position));
        if (n > 0)
            std::memcpy(out, m.bytes.data() + m.position, static_cast<size_t>(n));
        m.position += n;
        return n;
    }

    static sf_count_t write(const void* in, sf_count_t count, void* user)
    {
        MemoryFile& m = of(user);
        const auto end = static_cast<size_t>(m.position + count);
        // resize zero-fills any gap between the old end and position.
        if (m.bytes.size() < end)
            m.bytes.resize(end);
        std::memcpy(m.bytes.data() + m.position, in, static_cast<size_t>(count));
        m.position += count;
        return count;
    }

    static sf_count_t tell(void* user) { return of(user).position; }

    static SF_VIRTUAL_IO io()
    {
        SF_VIRTUAL_IO v{};
        v.get_filelen = &MemoryFile::length;
        v.seek = &MemoryFile::seek;
        v.read = &MemoryFile::read;
        v.write = &MemoryFile::write;
        v.tell = &MemoryFile::tell;
        return v;
    }
};

// Takes over raw at once, so every return closes it; a null handle returns false with no error
// text.
bool readOpened(SNDFILE* raw, const SF_INFO& info, AudioData& out, std::string& error)
{
    FileHandle file(raw);
    if (!file)
        return false;
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate <= 0)
    {
        error = "unusable channel count or sample rate";
        return false;
    }
    const auto channels = static_cast<size_t>(info.channels);
    AudioData audio;
    audio.sampleRate = info.samplerate;
    audio.channels.assign(channels, {});
    std::vector<float> block(static_cast<size_t>(kFramesPerRead) * channels);
    // Reads until the data ends: a data chunk cut short by the end of the
    // file gives the frames that are there.
    for (;;)
    {
        const sf_count_t got = sf_readf_float(file.get(), block.data(), kFramesPerRead);
        if (got <= 0)
            break;
        // libsndfile hands frames interleaved: sample c of frame i is at i × channels + c.
        for (size_t c = 0; c < channels; ++c)
            for (sf_count_t i = 0; i < got; ++i)
                audio.channels[c].push_back(block[static_cast<size_t>(i) * channels + c]);
    }
    out = std::move(audio);
    return true;
}

SF_INFO infoFor(const AudioData& audio, WavSampleFormat format)
{
    SF_INFO info{};
    // The rate is truncated to an integer: 44100.5 becomes 44100.
    info.samplerate = static_cast<int>(audio.sampleRate);
    info.channels = static_cast<int>(audio.channels.size());
    info.format = SF_FORMAT_WAV | (format == WavSampleFormat::Float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    return info;
}

bool writeOpened(SNDFILE* raw, const AudioData& audio, std::string& error)
{
    FileHandle file(raw);
    if (!file)
        return false;
    // Full-scale float input becomes full-scale PCM, clipped, not wrapped.
    sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const size_t channels = audio.channels.size();
    // Interleaves into one buffer so that a single sf_writef_float call writes every frame; a
    // short count is reported with libsndfile's message.
    std::vector<float> interleaved(audio.frames() * channels);
    for (size_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < audio.frames(); ++i)
            interleaved[i * channels + c] = audio.channels[c][i];
    const auto frames = static_cast<sf_count_t>(audio.frames());
    if (sf_writef_float(file.get(), interleaved.data(), frames) != frames)
    {
        error = sf_strerror(file.get());
        return false;
    }
    return true;
}
}  // namespace

bool readWav(const std::string& path, AudioData& out, std::string& error)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
    {
        // With a null handle, sf_strerror gives the error of the last failed open.
        error = path + ": " + sf_strerror(nullptr);
        return false;
    }
    return readOpened(file, info, out, error);
}

bool readWavBytes(const std::vector<unsigned char>& bytes, AudioData& out, std::string& error)
{
    // memory holds its own copy of bytes and lives until readOpened has closed the handle.
    MemoryFile memory{bytes, 0};
    SF_VIRTUAL_IO io = MemoryFile::io();
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (file == nullptr)
    {
        error = sf_strerror(nullptr);
        return false;
    }
    return readOpened(file, info, out, error);
}

bool writeWav(const std::string& path, const AudioData& audio, WavSampleFormat format, std::string& error)
{
    SF_INFO info = infoFor(audio, format);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
    {
        error = path + ": " + sf_strerror(nullptr);
        return false;
    }
    return writeOpened(file, audio, error);
}

std::vector<unsigned char> wavBytes(const AudioData& audio, WavSampleFormat format)
{
    MemoryFile memory;
    SF_VIRTUAL_IO io = MemoryFile::io();
    SF_INFO info = infoFor(audio, format);
    std::string error;
    // writeOpened closes the handle before it returns, so whatever libsndfile writes at close is
    // already in memory.bytes; any failure gives an empty vector with no error text.
    if (!writeOpened(sf_open_virtual(&io, SFM_WRITE, &info, &memory), audio, error))
        return {};
    return memory.bytes;
}
}  // namespace vsthost
