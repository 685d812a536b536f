// Whatever a chunk or a patch file holds, the instrument's output stays
// finite and within the engine's rails: hostile chunks restored through the
// module's binary interface one after the other on a running instance, and
// hostile patch files loaded through its test interface, each played with
// two held notes.
#include "../navigation/NavFixture.h"

#include "PluginHost.h"
#include "Renderer.h"

#include "ParamProgramme.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {
using vsthost::HostedPlugin;
using vsthost::shortMessage;

/// The engine's rails: no output sample lies beyond them.
constexpr float kRail = 100.0f;

/// A value drawn from the kinds that break arithmetic: huge, tiny, negative,
/// just outside a range, raw bit patterns, and plausible values.
float hostileValue(std::mt19937& random)
{
    std::uniform_int_distribution<int> kind(0, 7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    switch (kind(random))
    {
    case 0:
        return unit(random);
    case 1:
        return std::ldexp(unit(random) - 0.5f, std::uniform_int_distribution<int>(0, 127)(random));
    case 2:
        return -unit(random) * 3.0f;
    case 3:
        return 1.0f + unit(random) * 0.5f;
    case 4:
        return static_cast<float>(std::uniform_int_distribution<int>(-3, 70)(random));
    case 5:
        return std::uniform_int_distribution<int>(0, 1)(random) ? 3.0e38f : -3.0e38f;
    case 6:
    {
        uint32_t bits = random();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    default:
        return std::ldexp(unit(random), -std::uniform_int_distribution<int>(20, 140)(random));
    }
}

/// A record that passes the version check with most parameter words and a
/// quarter of the curve points hostile.
ParamProgramme hostileRecord(uint32_t seed)
{
    std::mt19937 random(seed);
    ParamProgramme p{};
    p.setToDefaultV1();
    for (float& word : p.params)
        if (std::uniform_int_distribution<int>(0, 3)(random) != 0)
            word = hostileValue(random);
    for (auto& curve : p.curves)
        for (float& point : curve)
            point = std::uniform_int_distribution<int>(0, 3)(random) == 0 ? hostileValue(random) : point;
    p.midiChannel = 0.0f;
    return p;
}

std::vector<uint8_t> hostileChunk(uint32_t seed)
{
    const ParamProgramme p = hostileRecord(seed);
    std::vector<uint8_t> bytes(sizeof p);
    std::memcpy(bytes.data(), &p, sizeof p);
    return bytes;
}

/// Plays two held notes (then all notes off) and answers the peak; false in
/// `finite` when a sample was not a number.
float playTwoNotes(HostedPlugin& plugin, bool& finite)
{
    vsthost::RenderOptions options;
    options.seconds = 0.25;
    options.midi = {shortMessage(0.0, 0x90, 48, 100), shortMessage(0.0, 0x90, 67, 127),
                    shortMessage(0.2, 0xB0, 123, 0)};
    const vsthost::RenderResult result = vsthost::render(plugin, options);
    finite = result.finite;
    return result.peak;
}

TEST(BoundedOutput, HostileChunksStayWithinTheRails)
{
    std::string error;
    auto plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->start(44100.0, 512);
    constexpr uint32_t kChunks = 150;
    uint32_t worstSeed = 0, accepted = 0;
    float worst = 0.0f;
    for (uint32_t seed = 1; seed <= kChunks; ++seed)
    {
        SCOPED_TRACE(seed);
        // A chunk the restore rejects leaves the programme as it was.
        accepted += plugin->setChunk(hostileChunk(seed)) == 0 ? 1 : 0;
        bool finite = true;
        const float peak = playTwoNotes(*plugin, finite);
        EXPECT_TRUE(finite);
        if (!(peak <= worst))
        {
            worst = peak;
            worstSeed = seed;
        }
    }
    EXPECT_LE(worst, kRail) << "chunk seed " << worstSeed;
    EXPECT_GT(accepted, kChunks / 2);
}
}  // namespace

namespace {
class BoundedPatches : public navtest::NavFixture
{};

TEST_F(BoundedPatches, HostilePatchFilesStayWithinTheRails)
{
    // One sub-bank of hostile presets, written by the patch writer.
    constexpr int kPresets = 40;
    std::vector<std::string> names;
    for (int k = 0; k < kPresets; ++k)
        names.push_back("H" + std::to_string(k));
    makeTree({{"Hostile", {{"Patches", names}}}});
    for (int k = 0; k < kPresets; ++k)
        writePatch(presetDir(0, 0, k), hostileRecord(1000u + static_cast<uint32_t>(k)));

    std::string error;
    auto plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->start(44100.0, 512);
    int loaded = 0;
    float worst = 0.0f;
    for (int id = 1001001; id != -1;
         id = static_cast<int>(plugin->vendorSpecific(vstFourCC('T', 'e', 'm', 'X'), id, nullptr, 12.0f)))
    {
        SCOPED_TRACE(id);
        plugin->vendorSpecific(vstFourCC('T', 'e', 'm', 'X'), id, nullptr, 13.0f);
        ++loaded;
        bool finite = true;
        worst = std::max(worst, playTwoNotes(*plugin, finite));
        EXPECT_TRUE(finite);
        // What a hostile patch left in the programme is what the setters allow.
        for (int index : {0, 24, 114, 130})
        {
            const float v = plugin->getParameter(index);
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << index << " holds " << v;
        }
    }
    EXPECT_EQ(loaded, kPresets);
    EXPECT_LE(worst, kRail);
}
}  // namespace
