// Renders the reference patches through the instrument's binary interface
// and compares them with the committed reference renders: the hash of the
// whole render must match for a bit-exact patch; otherwise the RMS of the
// difference over the kept windows must stay the patch's tolerance below the
// RMS of the reference.
//
// To write the references again on purpose (after a change that is meant to
// change the sound), run this program with VYR_WRITE_REFERENCES=1: it writes
// every patch's file into the source tree and passes.
#include "PluginHost.h"
#include "ReferencePatches.h"
#include "Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {
// The first eight bytes of every reference file. read rejects a file whose opening bytes differ,
// so a file in another layout fails to load instead of being misread.
constexpr char kMagic[8] = {'V', 'Y', 'R', 'R', 'E', 'F', '0', '1'};

// One reference as stored on disk: the hash and RMS of the whole render, plus the kept windows.
// starts holds each window's first frame, and samples holds kWindowFrames stereo frames per
// window, in the order of starts.
struct Reference
{
    uint32_t sampleRate = 0;
    uint32_t frames = 0;
    uint64_t hash = 0;
    double rms = 0.0;
    std::vector<uint32_t> starts;
    std::vector<float> samples;  // per window, interleaved left and right
};

std::string referencePath(const std::string& name)
{
    // VYR_REFERENCE_DIR is a preprocessor definition, and the patch name becomes the file name, so
    // "heavy" gives <dir>/heavy.ref.
    return std::string(VYR_REFERENCE_DIR) + "/" + name + ".ref";
}

// FNV-1a over the bits of every sample, left then right per frame.
uint64_t hashOf(const vsthost::AudioData& audio)
{
    // This is the 64-bit FNV-1a offset basis. Each xor-and-multiply step maps distinct states to
    // distinct states, so a change in any single sample byte changes the final hash.
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < audio.frames(); ++i)
        for (const auto& channel : audio.channels)
        {
            uint32_t bits = 0;
            // The float's bit pattern is copied, so 0.0 and -0.0 hash differently, which a
            // comparison of values would hide.
            std::memcpy(&bits, &channel[i], sizeof bits);
            for (int b = 0; b < 4; ++b)
            {
                h ^= (bits >> (8 * b)) & 0xFFu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

Reference capture(const vsthost::AudioData& audio)
{
    Reference r;
    r.sampleRate = static_cast<uint32_t>(audio.sampleRate);
    r.frames = static_cast<uint32_t>(audio.frames());
    r.hash = hashOf(audio);
    double sum = 0.0;
    for (const auto& channel : audio.channels)
        for (float v : channel)
            sum += static_cast<double>(v) * v;
    // The mean runs over both channels: dividing by 2 × frames matches the two channels that the
    // test asserts before capturing.
    r.rms = std::sqrt(sum / (2.0 * audio.frames()));
    for (double t : sound::kWindowStarts)
    {
        // The start is truncated to a frame: at 44100 Hz, 0.05 s gives frame 2205 and 2.9 s gives
        // 127890. The last window then ends before 129938, inside the 132300 frames of a 3-second
        // render.
        const auto start = static_cast<uint32_t>(t * audio.sampleRate);
        r.starts.push_back(start);
        // The windows stay inside the render because the test checks the frame count before
        // calling capture.
        for (uint32_t i = start; i < start + sound::kWindowFrames; ++i)
        {
            r.samples.push_back(audio.channels[0][i]);
            r.samples.push_back(audio.channels[1][i]);
        }
    }
    return r;
}

template<typename T> void put(std::ofstream& out, const T& v)
{
    // Raw bytes are written in host byte order with no conversion, and read uses get over the same
    // fields in the same order.
    out.write(reinterpret_cast<const char*>(&v), sizeof v);
}

template<typename T> bool get(std::ifstream& in, T& v)
{
    // Returns false once the stream fails, for example at end of file, which lets read chain the
    // fields with ||.
    return static_cast<bool>(in.read(reinterpret_cast<char*>(&v), sizeof v));
}

bool write(const std::string& path, const Reference& r)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The layout is magic, sample rate, frames, hash, rms, window count, window length, the
    // starts, then all samples; read must follow exactly this order.
    out.write(kMagic, sizeof kMagic);
    put(out, r.sampleRate);
    put(out, r.frames);
    put(out, r.hash);
    put(out, r.rms);
    put(out, static_cast<uint32_t>(r.starts.size()));
    // The window length is stored so that read can size samples from the file rather than from the
    // current constant.
    put(out, static_cast<uint32_t>(sound::kWindowFrames));
    for (uint32_t s : r.starts)
        put(out, s);
    out.write(reinterpret_cast<const char*>(r.samples.data()),
              static_cast<std::streamsize>(r.samples.size() * sizeof(float)));
    // The stream's state after the last write reports a failure to open as well as a failed write.
    return static_cast<bool>(out);
}

bool read(const std::string& path, Reference& r)
{
    std::ifstream in(path, std::ios::binary);
    char magic[8] = {};
    uint32_t windows = 0, windowFrames = 0;
    // A missing file also fails here, because reading from a stream that did not open fails.
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0)
        return false;
    // windows and windowFrames are capped before any buffer is sized from them, so a damaged
    // header asks for at most 64 × 65536 × 2 floats.
    if (!get(in, r.sampleRate) || !get(in, r.frames) || !get(in, r.hash) || !get(in, r.rms) || !get(in, windows)
        || !get(in, windowFrames) || windows > 64 || windowFrames > 65536)
        return false;
    r.starts.resize(windows);
    for (uint32_t& s : r.starts)
        if (!get(in, s) || s + windowFrames > r.frames)
            return false;
    r.samples.resize(static_cast<size_t>(windows) * windowFrames * 2);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(r.samples.data()),
                                     static_cast<std::streamsize>(r.samples.size() * sizeof(float))));
}

vsthost::AudioData renderPatch(const sound::Patch& patch)
{
    std::string error;
    auto plugin = vsthost::HostedPlugin::load(VYR_INSTRUMENT_SO, error);
    // A failed load records a non-fatal failure and returns empty audio, and the test's
    // channel-count assertion then stops on it.
    if (plugin == nullptr)
    {
        ADD_FAILURE() << error;
        return {};
    }
    plugin->start(patch.sampleRate, sound::kHostBlock);
    // The base settings go first and the patch's settings after, so a patch can override a base
    // value such as the voice count.
    for (const auto& [index, value] : sound::baseSettings())
        plugin->setParameter(index, value);
    for (const auto& [index, value] : patch.settings)
        plugin->setParameter(index, value);
    vsthost::RenderOptions options;
    options.sampleRate = patch.sampleRate;
    options.blockSize = sound::kHostBlock;
    options.seconds = sound::kRenderSeconds;
    // Every patch plays the same phrase, so references differ only by their settings and sample
    // rate.
    options.midi = sound::phrase();
    return vsthost::render(*plugin, options).output;
}

bool writing()
{
    const char* env = std::getenv("VYR_WRITE_REFERENCES");
    // Only the exact value "1" switches to writing; an unset or different value compares instead.
    return env != nullptr && std::strcmp(env, "1") == 0;
}

struct ReferenceRender : ::testing::TestWithParam<sound::Patch>
{};

TEST_P(ReferenceRender, MatchesTheReference)
{
    const sound::Patch& patch = GetParam();
    const vsthost::AudioData audio = renderPatch(patch);
    ASSERT_EQ(audio.channels.size(), 2u);
    // For example, 3 s at 44100 Hz must give 132300 frames; capture's windows rely on this length.
    ASSERT_EQ(audio.frames(), static_cast<size_t>(sound::kRenderSeconds * patch.sampleRate));
    const Reference now = capture(audio);
    if (writing())
    {
        ASSERT_TRUE(write(referencePath(patch.name), now)) << referencePath(patch.name);
        std::printf("wrote %s (rms %.6g)\n", referencePath(patch.name).c_str(), now.rms);
        return;
    }

    Reference ref;
    // The header fields are compared before the hash, so a reference with another rate, length or
    // window layout fails plainly instead of through a misleading RMS.
    ASSERT_TRUE(read(referencePath(patch.name), ref)) << "no readable reference " << referencePath(patch.name);
    ASSERT_EQ(ref.sampleRate, now.sampleRate);
    ASSERT_EQ(ref.frames, now.frames);
    ASSERT_EQ(ref.starts, now.starts);
    ASSERT_EQ(ref.samples.size(), now.samples.size());
    // Matching hashes pass at once; the windows are compared only when the whole render differs.
    if (now.hash == ref.hash)
        return;  // bit-exact

    double err = 0.0;
    for (size_t i = 0; i < now.samples.size(); ++i)
    {
        const double d = static_cast<double>(now.samples[i]) - ref.samples[i];
        err += d * d;
    }
    const double errRms = std::sqrt(err / static_cast<double>(now.samples.size()));
    // For example, errRms 1e-6 against a reference RMS of 0.1 gives 20·log10(1e-5) = -100 dB,
    // exactly kNearlyExact. A zero difference gives -1000 dB, below any tolerance.
    const double db = errRms > 0.0 && ref.rms > 0.0 ? 20.0 * std::log10(errRms / ref.rms) : -1000.0;
    // A bit-exact patch fails on any hash change, however small, and the message reports the level
    // to help decide whether to write the references again.
    ASSERT_NE(patch.toleranceDb, sound::kBitExact)
        << "the render is no longer bit-exact; difference " << db << " dB against the reference level " << ref.rms;
    EXPECT_LE(db, patch.toleranceDb) << "difference RMS " << errRms << " against reference RMS " << ref.rms;
}

INSTANTIATE_TEST_SUITE_P(Patches, ReferenceRender, ::testing::ValuesIn(sound::referencePatches()),
                         [](const ::testing::TestParamInfo<sound::Patch>& param) {
                             // GoogleTest parameter names allow only letters, digits and
                             // underscores, so "three-osc-filter-0" becomes "three_osc_filter_0".
                             std::string n = param.param.name;
                             for (char& c : n)
                                 if (c == '-')
                                     c = '_';
                             return n;
                         });

// The patches must sound: a reference of silence would pass any change.
TEST(ReferencePatchSet, EveryReferenceIsAudible)
{
    for (const sound::Patch& patch : sound::referencePatches())
    {
        SCOPED_TRACE(patch.name);
        Reference ref;
        if (!read(referencePath(patch.name), ref))
            continue;  // reported by the comparison itself
        // An RMS of 1e-4 is -80 dB relative to full scale, so a reference must be louder than
        // that.
        EXPECT_GT(ref.rms, 1e-4);
    }
}
}  // namespace
