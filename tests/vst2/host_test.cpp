// The command-line host's library: MIDI timing, input feeding, callbacks,
// chunks and vendor calls checked through the probe plug-in; WAV and MIDI
// file readers on good and damaged files.
#include "PluginHost.h"
#include "Renderer.h"
#include "SmfReader.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

using namespace vsthost;

namespace {
std::unique_ptr<HostedPlugin> loadProbe()
{
    std::string error;
    auto p = HostedPlugin::load(VYR_PROBE_SO, error);
    EXPECT_NE(p, nullptr) << error;
    return p;
}

struct BlockCase
{
    const char* label;
    VstInt32 blockSize;
    bool random;
    uint32_t seed;
};

class ProbeRender : public ::testing::TestWithParam<BlockCase>
{};

void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << c.label;
}
}  // namespace

// Every note on reaches the plug-in inside the right block at the right
// offset, whatever the block sizes; the input reaches it sample for sample.
TEST_P(ProbeRender, NotesLandOnTheirFrameAndInputPassesThrough)
{
    // Each case runs the same checks; only block size, random block sizing and its seed change
    // between cases.
    const BlockCase& c = GetParam();
    auto p = loadProbe();
    ASSERT_NE(p, nullptr);
    // The render settings give 3 s at 48 kHz, so the output must hold exactly 144000 frames.
    RenderOptions ro;
    ro.sampleRate = 48000.0;
    ro.blockSize = c.blockSize;
    ro.randomBlocks = c.random;
    ro.seed = c.seed;
    ro.seconds = 3.0;
    AudioData input;
    input.sampleRate = ro.sampleRate;
    // One mono input channel of the same length; its samples are compared bit for bit with output
    // channel 1 at the end.
    input.channels.assign(1, std::vector<float>(static_cast<size_t>(3 * 48000)));
    for (size_t i = 0; i < input.channels[0].size(); ++i)
        input.channels[0][i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    ro.input = &input;
    std::vector<size_t> frames;
    // Forty notes with a quadratic term in their start times, so the gaps between notes differ and
    // land at varied offsets inside blocks. The last note starts at 0.07*39 + 0.0001*1521 = 2.8821
    // s and ends before 3 s.
    for (int k = 0; k < 40; ++k)
    {
        NoteSpec n;
        // Notes 40..79 and velocities 1..118 stay inside the MIDI range of 0..127.
        n.note = 40 + k;
        n.start = 0.07 * k + 0.0001 * k * k;
        n.length = 0.01;
        n.velocity = 1 + 3 * k;
        appendNote(n, ro.midi);
        // The expected frame is the start time floored to a sample. For k = 1 the start is 0.0701
        // s, and 0.0701*48000 = 3364.8, so frame 3364.
        frames.push_back(static_cast<size_t>(std::floor(n.start * ro.sampleRate)));
    }
    // appendNote only appends, so the note-ons and note-offs must be put in time order before
    // rendering.
    sortMessages(ro.midi);
    const RenderResult r = render(*p, ro);
    ASSERT_EQ(r.output.frames(), static_cast<size_t>(3 * 48000));
    ASSERT_TRUE(r.finite);
    // Forty notes give eighty events, so the test expects a note-on and a note-off per note.
    EXPECT_EQ(r.eventsSent, 80);
    const auto& impulses = r.output.channels[0];
    size_t found = 0;
    for (size_t i = 0; i < impulses.size(); ++i)
    {
        // The test reads any negative probe output as an event delivered outside its block, and
        // stops at the first one.
        ASSERT_GE(impulses[i], 0.0f) << "event outside its block near frame " << i;
        // A positive sample marks a note-on. The found-th one must sit on the found-th expected
        // frame and carry velocity/127; note 0 with velocity 1 gives 1/127.
        if (impulses[i] > 0.0f)
        {
            // More impulses than notes would index past frames, so this check stops the test
            // first.
            ASSERT_LT(found, frames.size());
            EXPECT_EQ(i, frames[found]);
            EXPECT_FLOAT_EQ(impulses[i], static_cast<float>(1 + 3 * found) / 127.0f);
            ++found;
        }
    }
    // Counting every impulse catches notes that were dropped as well as notes that landed on the
    // wrong frame.
    EXPECT_EQ(found, frames.size());
    // memcmp demands an exact copy of the input in channel 1, not an approximate one.
    EXPECT_EQ(
        std::memcmp(r.output.channels[1].data(), input.channels[0].data(), input.channels[0].size() * sizeof(float)),
        0);
}

// Block sizes of 1, 512 and 4096, plus two seeded random runs with blockSize 0. The label callback
// names each case in the test output.
INSTANTIATE_TEST_SUITE_P(Blocks, ProbeRender,
                         ::testing::Values(BlockCase{"fixed1", 1, false, 0}, BlockCase{"fixed512", 512, false, 0},
                                           BlockCase{"fixed4096", 4096, false, 0}, BlockCase{"random1", 0, true, 1},
                                           BlockCase{"random77", 0, true, 77}),
                         [](const ::testing::TestParamInfo<BlockCase>& i) { return std::string(i.param.label); });

TEST(HostCallbacks, TimeInfoAutomationEditsAndVendorCalls)
{
    // The tempo is set before rendering so the probe can read it through its time-info queries
    // during the render.
    auto p = loadProbe();
    ASSERT_NE(p, nullptr);
    p->host().tempo = 97.5;
    RenderOptions ro;
    ro.seconds = 0.1;
    // Only the side effects of the render are needed here; its result is not kept.
    render(*p, ro);
    char text[64] = {};
    // The probe's 'Prob' call fills text with a string and returns a number that the test fixes in
    // advance.
    EXPECT_EQ(p->vendorSpecific(vstFourCC('P', 'r', 'o', 'b'), 3, text, 0.0f), 97503);
    EXPECT_STREQ(text, "probe answer");
    // The 'Auto' call asks the probe to automate parameter 2 to 0.25. The checks below expect one
    // automation and a matching begin and end edit.
    EXPECT_EQ(p->vendorSpecific(vstFourCC('A', 'u', 't', 'o'), 2, nullptr, 0.25f), 1);
    EXPECT_FLOAT_EQ(p->getParameter(2), 0.25f);
    // The host's records are read under its mutex, the same lock that guards them while the
    // plug-in writes.
    std::lock_guard<std::mutex> g(p->host().lock);
    EXPECT_GT(p->host().timeInfoCalls, 0);
    ASSERT_EQ(p->host().automations.size(), 1u);
    EXPECT_EQ(p->host().automations[0].index, 2);
    EXPECT_FLOAT_EQ(p->host().automations[0].value, 0.25f);
    EXPECT_EQ(p->host().beginEdits, std::vector<VstInt32>{2});
    EXPECT_EQ(p->host().endEdits, std::vector<VstInt32>{2});
}

TEST(HostChunks, SaveAndRestore)
{
    auto p = loadProbe();
    ASSERT_NE(p, nullptr);
    // A fresh probe instance reports the five bytes "probe" as its chunk.
    const std::vector<uint8_t> first = p->getChunk();
    EXPECT_EQ(std::string(first.begin(), first.end()), "probe");
    std::vector<uint8_t> other(3000);
    // The values wrap modulo 256, so i = 37 gives 259, stored as 3. A 3000-byte chunk with varied
    // content shows that the copy is neither cut short nor reordered.
    for (size_t i = 0; i < other.size(); ++i)
        other[i] = static_cast<uint8_t>(i * 7);
    // The test expects setChunk to answer 0 and getChunk to return exactly the bytes that were
    // set.
    EXPECT_EQ(p->setChunk(other), 0);
    EXPECT_EQ(p->getChunk(), other);
}

TEST(FourCC, TextAndParse)
{
    VstInt32 v = 0;
    // Four printable characters are packed as a four-character code.
    EXPECT_TRUE(parseFourCC("TemX", v));
    EXPECT_EQ(v, vstFourCC('T', 'e', 'm', 'X'));
    EXPECT_EQ(fourCCText(v), "TemX");
    // Signed decimal and 0x-prefixed hex are read as plain numbers. "12ab" is rejected even though
    // it is four characters long.
    EXPECT_TRUE(parseFourCC("-1", v));
    EXPECT_EQ(v, -1);
    EXPECT_TRUE(parseFourCC("0x10", v));
    EXPECT_EQ(v, 16);
    EXPECT_FALSE(parseFourCC("12ab", v));
    // A value that is not four printable characters is printed in decimal.
    EXPECT_EQ(fourCCText(3), "3");
}

// ------------------------------------------------------------------- WAV

TEST(Wav, RoundTripsFloatAndPcm16)
{
    // Values stay within ±1, so PCM16 can hold them within one quantization step.
    AudioData a;
    a.sampleRate = 48000;
    a.channels = {{0.0f, 0.5f, -0.5f, 1.0f, -1.0f}, {0.25f, -0.25f, 0.125f, 0.0f, 0.75f}};
    for (WavSampleFormat f : {WavSampleFormat::Float32, WavSampleFormat::Pcm16})
    {
        // SCOPED_TRACE tags any failure with the format being tested.
        SCOPED_TRACE(f == WavSampleFormat::Float32 ? "float" : "pcm16");
        AudioData b;
        std::string error;
        ASSERT_TRUE(readWavBytes(wavBytes(a, f), b, error)) << error;
        EXPECT_EQ(b.sampleRate, 48000.0);
        ASSERT_EQ(b.channels.size(), 2u);
        ASSERT_EQ(b.frames(), 5u);
        // Float32 must come back exact; PCM16 may be off by one step of 1/32767.
        const float tol = f == WavSampleFormat::Float32 ? 0.0f : 1.0f / 32767.0f;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < 5; ++i)
                EXPECT_NEAR(b.channels[c][i], a.channels[c][i], tol);
    }
}

TEST(Wav, ReadsExtensible24BitAndSkipsOtherChunks)
{
    // RIFF, a LIST chunk of odd size (padded), extensible fmt, 2 frames mono 24-bit.
    std::vector<unsigned char> v = {'R',  'I',  'F', 'F', 0,    0,    0,    0,   'W',  'A',  'V', 'E',  'L',  'I',
                                    'S',  'T',  3,   0,   0,    0,    'a',  'b', 'c',  0,    'f', 'm',  't',  ' ',
                                    40,   0,    0,   0,   0xFE, 0xFF, 1,    0,   0x44, 0xAC, 0,   0,    0x04, 0x0B,
                                    0x02, 0,    3,   0,   24,   0,    22,   0,   24,   0,    4,   0,    0,    0,
                                    1,    0,    0,   0,   0,    0,    0x10, 0,   0x80, 0,    0,   0xAA, 0,    0x38,
                                    0x9B, 0x71, 'd', 'a', 't',  'a',  6,    0,   0,    0,    0,   0,    0x40,  // +0.5
                                    0,    0,    0xC0};                                                         // -0.5
    // The bytes name a 44100 Hz rate, and the reader must skip the LIST chunk, including its pad
    // byte, before it reaches fmt and data.
    AudioData a;
    std::string error;
    ASSERT_TRUE(readWavBytes(v, a, error)) << error;
    ASSERT_EQ(a.frames(), 2u);
    EXPECT_FLOAT_EQ(a.channels[0][0], 0.5f);
    EXPECT_FLOAT_EQ(a.channels[0][1], -0.5f);
    EXPECT_EQ(a.sampleRate, 44100.0);
}

TEST(Wav, DamagedFilesGiveErrorsNotCrashes)
{
    AudioData a;
    a.channels = {{0.1f, 0.2f, 0.3f}};
    // Three mono frames written as PCM16 serve as the base file for the damage tests.
    const std::vector<unsigned char> good = wavBytes(a, WavSampleFormat::Pcm16);
    std::string error;
    AudioData b;
    // Every truncation either fails cleanly or reads a prefix of the frames.
    for (size_t n = 0; n < good.size(); ++n)
    {
        // Lengths run from 0 to one byte short of the whole file; the cast to long is for iterator
        // arithmetic.
        std::vector<unsigned char> cut(good.begin(), good.begin() + static_cast<long>(n));
        if (readWavBytes(cut, b, error))
        {
            // A truncated file that still reads may hold at most the original three frames.
            EXPECT_LE(b.frames(), 3u);
        }
    }
    // Random corruption of the header.
    std::mt19937 rng(5);
    // Each of 2000 trials overwrites four bytes, possibly the same byte twice. The indices stay
    // below 44, so only the leading bytes change.
    for (int k = 0; k < 2000; ++k)
    {
        std::vector<unsigned char> bad = good;
        for (int j = 0; j < 4; ++j)
            bad[rng() % 44] = static_cast<unsigned char>(rng());
        if (readWavBytes(bad, b, error))
        {
            // A header that still parses may not claim more than 64 channels.
            EXPECT_LE(b.channels.size(), 64u);
        }
    }
    // An empty buffer must always be rejected.
    EXPECT_FALSE(readWavBytes({}, b, error));
}

// Input files need not be WAV: a FLAC and an AIFF made by another program
// read back as the samples written.
TEST(Wav, ReadsOtherFormatsUsersHave)
{
    namespace fs = std::filesystem;
    // The files are written under the directory named by the VYR7391_ROOT environment variable.
    const fs::path folder = fs::path(std::getenv("VYR7391_ROOT")) / "formats";
    fs::create_directories(folder);
    AudioData a;
    a.sampleRate = 44100;
    a.channels = {{0.0f, 0.5f, -0.5f, 0.25f}, {0.125f, -0.25f, 0.0f, -0.75f}};
    std::string error;
    ASSERT_TRUE(writeWav((folder / "in.wav").string(), a, WavSampleFormat::Pcm16, error)) << error;
    for (const char* extension : {"flac", "aiff"})
    {
        SCOPED_TRACE(extension);
        const fs::path converted = folder / (std::string("in.") + extension);
        // The paths are single-quoted for the shell. The sox program must be installed for this
        // test to run.
        const std::string command = "sox '" + (folder / "in.wav").string() + "' '" + converted.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        AudioData b;
        // readWav is given a path, not bytes, and must read the FLAC and AIFF files as well as
        // WAV.
        ASSERT_TRUE(readWav(converted.string(), b, error)) << error;
        EXPECT_EQ(b.sampleRate, 44100.0);
        ASSERT_EQ(b.channels.size(), 2u);
        ASSERT_EQ(b.frames(), 4u);
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < 4; ++i)
                EXPECT_NEAR(b.channels[c][i], a.channels[c][i], 1.0f / 32767.0f);
    }
    AudioData none;
    // A missing file must fail with an error message that names the file.
    EXPECT_FALSE(readWav((folder / "missing.wav").string(), none, error));
    EXPECT_NE(error.find("missing.wav"), std::string::npos) << error;
}

// ------------------------------------------------------------------- MIDI files

namespace {
// Builds a one-track file: an MThd header of length 6, format 0, one track, and a big-endian
// division, then MTrk with a four-byte big-endian length. For division 480 the header bytes are
// 0x01, 0xE0.
std::vector<unsigned char> smf(unsigned division, std::vector<unsigned char> track)
{
    std::vector<unsigned char> v = {'M',
                                    'T',
                                    'h',
                                    'd',
                                    0,
                                    0,
                                    0,
                                    6,
                                    0,
                                    0,
                                    0,
                                    1,
                                    static_cast<unsigned char>(division >> 8),
                                    static_cast<unsigned char>(division & 0xFF),
                                    'M',
                                    'T',
                                    'r',
                                    'k'};
    // The track length is written most significant byte first, as the file format requires.
    const auto n = static_cast<uint32_t>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        v.push_back(static_cast<unsigned char>((n >> shift) & 0xFF));
    for (unsigned char b : track)
        v.push_back(b);
    return v;
}
}  // namespace

TEST(Smf, TempoChangesRunningStatusAndMeta)
{
    // 480 ticks per quarter. Note on at 0, running-status note on at 480
    // (0.5 s at 120 BPM), tempo to 60 BPM at 480, note off at 960 (1.5 s),
    // a system-exclusive and a text meta event on the way.
    const auto bytes = smf(480, {0x00, 0x90, 60,   100,  0x83, 0x60, 64,   90,  // running status
                                 0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,      // 1,000,000 us
                                 0x00, 0xF0, 0x02, 0x01, 0xF7, 0x00, 0xFF, 0x01, 0x02, 'h',  'i', 0x83,
                                 0x60, 0x80, 60,   0,    0x00, 0xC0, 5,    0x00, 0xFF, 0x2F, 0x00});
    // Only channel messages are expected in the result: the system-exclusive and meta events are
    // not returned, which leaves four messages.
    std::vector<MidiMessage> m;
    std::string error;
    ASSERT_TRUE(readSmfBytes(bytes, m, error)) << error;
    ASSERT_EQ(m.size(), 4u);
    EXPECT_DOUBLE_EQ(m[0].seconds, 0.0);
    EXPECT_DOUBLE_EQ(m[1].seconds, 0.5);
    EXPECT_EQ(m[1].bytes[0], 0x90);
    EXPECT_EQ(m[1].bytes[1], 64);
    EXPECT_DOUBLE_EQ(m[2].seconds, 1.5);
    EXPECT_EQ(m[2].bytes[0], 0x80);
    // The last message is the two-byte program change, which carries program 5.
    EXPECT_EQ(m[3].size, 2);
    EXPECT_EQ(m[3].bytes[1], 5);
}

TEST(Smf, SmpteDivision)
{
    // 25 frames per second, 40 ticks per frame: 1000 ticks per second.
    const auto bytes = smf(0xE728, {0x00, 0x90, 60, 100, 0x87, 0x68, 0x80, 60, 0});
    std::vector<MidiMessage> m;
    std::string error;
    ASSERT_TRUE(readSmfBytes(bytes, m, error)) << error;
    ASSERT_EQ(m.size(), 2u);
    EXPECT_DOUBLE_EQ(m[1].seconds, 1.0);
}

TEST(Smf, DamagedFilesGiveErrorsNotCrashes)
{
    const auto good = smf(96, {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    std::vector<MidiMessage> m;
    std::string error;
    // The results are ignored; truncated files only have to be read without crashing.
    for (size_t n = 0; n < good.size(); ++n)
        readSmfBytes(std::vector<unsigned char>(good.begin(), good.begin() + static_cast<long>(n)), m, error);
    std::mt19937 rng(9);
    for (int k = 0; k < 3000; ++k)
    {
        auto bad = good;
        // Three random byte overwrites anywhere in the file, including the header and the length
        // fields.
        for (int j = 0; j < 3; ++j)
            bad[rng() % bad.size()] = static_cast<unsigned char>(rng());
        readSmfBytes(bad, m, error);
    }
    // A data byte before any status byte must be rejected, and so must a division of 0 with an
    // empty track.
    EXPECT_FALSE(readSmfBytes(smf(96, {0x00, 0x40, 0x40}), m, error));  // data without status
    EXPECT_FALSE(readSmfBytes(smf(0, {}), m, error));
}

TEST(NoteSpecs, ParseAndReject)
{
    NoteSpec n;
    // The fields are note, start in seconds, length in seconds and velocity.
    ASSERT_TRUE(parseNoteSpec("61,0.25,1.5,90", n));
    EXPECT_EQ(n.note, 61);
    EXPECT_DOUBLE_EQ(n.start, 0.25);
    EXPECT_DOUBLE_EQ(n.length, 1.5);
    EXPECT_EQ(n.velocity, 90);
    // Rejected inputs: too few fields, note 128, a negative start, velocity 0 or 128, non-numeric
    // text and a fifth field.
    for (const char* bad : {"", "60", "60,1", "128,0,1", "60,-1,1", "60,0,1,0", "60,0,1,128", "60,x,1", "60,0,1,100,5"})
    {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseNoteSpec(bad, n));
    }
}
