// Plug-ins nobody here wrote, from Debian packages: the host loads them,
// plays a note on the synthesizers and processes a tone through the
// effects, with fixed and with random block sizes; the output is finite and
// not silent. Many export only the old entry point "main". A plug-in whose package is not installed is skipped.
#include "PluginHost.h"
#include "Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace vsthost;

namespace {
struct ThirdParty
{
    const char* label;
    const char* path;
    bool synth;
    bool randomBlocks;
    const char* entry;  // the entry point the module exports
};

void PrintTo(const ThirdParty& t, std::ostream* os)
{
    *os << t.label;
}

class ThirdPartyPlugin : public ::testing::TestWithParam<ThirdParty>
{};

const ThirdParty kPlugins[] = {
    {"DragonflyRoomReverb", "/usr/lib/lxvst/DragonflyRoomReverb-vst.so", false, false, "main"},
    {"DragonflyRoomReverbRandom", "/usr/lib/lxvst/DragonflyRoomReverb-vst.so", false, true, "main"},
    {"MVerb", "/usr/lib/vst/MVerb-vst.so", false, true, "main"},
    {"ZamComp", "/usr/lib/vst/ZamComp-vst.so", false, false, "main"},
    {"ThreeBandEQ", "/usr/lib/vst/3BandEQ-vst.so", false, true, "main"},
    {"Amsynth", "/usr/lib/vst/amsynth_vst.so", true, false, "VSTPluginMain"},
    {"AmsynthRandom", "/usr/lib/vst/amsynth_vst.so", true, true, "VSTPluginMain"},
    {"Nekobi", "/usr/lib/vst/Nekobi-vst.so", true, true, "main"},
    {"Kars", "/usr/lib/vst/Kars-vst.so", true, false, "main"},
};
}  // namespace

TEST_P(ThirdPartyPlugin, LoadsAndRendersFiniteSound)
{
    const ThirdParty& t = GetParam();
    if (!std::filesystem::exists(t.path))
        GTEST_SKIP() << t.path << " is not installed (tools/setup.sh --with-hosts)";
    std::string error;
    auto p = HostedPlugin::load(t.path, error);
    ASSERT_NE(p, nullptr) << error;
    EXPECT_EQ(p->effect()->magic, kEffectMagic);
    EXPECT_EQ(p->entryName(), t.entry);
    EXPECT_GE(p->effect()->numOutputs, 1);
    EXPECT_FALSE(p->text(effGetEffectName).empty() && p->text(effGetProductString).empty());
    EXPECT_EQ((p->effect()->flags & effFlagsIsSynth) != 0, t.synth);

    RenderOptions ro;
    ro.sampleRate = 44100.0;
    ro.blockSize = 256;
    ro.randomBlocks = t.randomBlocks;
    ro.seed = 11;
    ro.seconds = 1.5;
    AudioData tone;
    if (t.synth)
    {
        NoteSpec n;
        n.note = 57;
        n.start = 0.05;
        n.length = 0.8;
        appendNote(n, ro.midi);
    }
    else
    {
        ASSERT_GE(p->effect()->numInputs, 1);
        tone.sampleRate = ro.sampleRate;
        tone.channels.assign(1, std::vector<float>(static_cast<size_t>(ro.seconds * ro.sampleRate)));
        for (size_t i = 0; i < tone.channels[0].size(); ++i)
            tone.channels[0][i] =
                0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / ro.sampleRate));
        ro.input = &tone;
    }
    const RenderResult r = render(*p, ro);
    EXPECT_EQ(r.output.frames(), static_cast<size_t>(ro.seconds * ro.sampleRate));
    EXPECT_TRUE(r.finite);
    EXPECT_GT(r.rms, 1e-3);
    EXPECT_LT(r.peak, 20.0f);
}

INSTANTIATE_TEST_SUITE_P(Debian, ThirdPartyPlugin, ::testing::ValuesIn(kPlugins),
                         [](const ::testing::TestParamInfo<ThirdParty>& i) { return std::string(i.param.label); });
