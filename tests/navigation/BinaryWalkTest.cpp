// Presets as a host meets them: the instrument module loaded by the
// command-line host's library over a fixture data folder, every preset
// walked, loaded and named through the 'TemX' test interface, its chunk
// compared with the preset's patch file; MIDI program change and bank select
// through processEvents change the preset.
#include "NavFixture.h"

#include "PluginHost.h"
#include "Renderer.h"

#include <cstring>

using namespace navtest;

namespace {
using vsthost::HostedPlugin;
using vsthost::shortMessage;

class BinaryWalk : public NavFixture
{
protected:
    /// A preset whose knobs, switches and curves all differ from the others'.
    static ParamProgramme variedRecord(int seed)
    {
        ParamProgramme p = presetRecord(markerOf(seed / 100, seed / 10 % 10, seed % 10));
        for (int index = 0; index < 178; ++index)
            if (index != kMarker)
                p.params[vyr::parameterWord(index)] = static_cast<float>((index * 37 + seed * 11) % 101) / 100.0f;
        for (int c = 0; c < kTrackingCurveCount; ++c)
            for (int k = 0; k < kTrackingCurvePoints; ++k)
                p.curves[c][k] = static_cast<float>((k * 13 + c * 7 + seed) % 200) / 100.0f - 1.0f;
        return p;
    }

    /// What the plug-in holds after loading the patch file: the reader's
    /// record, each parameter made safe as re-applying it does.
    ParamProgramme expectedAfterLoad(int bank, int subBank, int preset)
    {
        const std::string relative = fs::relative(presetDir(bank, subBank, preset) / "Parametres", data).string();
        std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(specific.get()));
        EXPECT_EQ(io->Open(relative.c_str(), "rb"), 0);
        ParamProgramme p{};
        p.setToDefaultV1();
        vyr::readPatchText(*io, p, nullptr);
        io->Close();
        for (int index = 0; index < vyr::kParameterCount; ++index)
            vyr::storeParameter(p, index, vyr::readParameter(p, index));
        return p;
    }

    static VstIntPtr temx(HostedPlugin& plugin, float selector, VstIntPtr value, void* ptr = nullptr)
    {
        return plugin.vendorSpecific(vstFourCC('T', 'e', 'm', 'X'), value, ptr, selector);
    }

    static ParamProgramme chunkOf(HostedPlugin& plugin)
    {
        const std::vector<uint8_t> bytes = plugin.getChunk();
        ParamProgramme p{};
        EXPECT_EQ(bytes.size(), sizeof p);
        std::memcpy(&p, bytes.data(), std::min(bytes.size(), sizeof p));
        return p;
    }

    void makeVariedTree()
    {
        makeStandardTree();
        const struct
        {
            int bank, subBank, preset;
        } presets[] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}};
        for (const auto& p : presets)
            writePatch(presetDir(p.bank, p.subBank, p.preset), variedRecord(p.bank * 100 + p.subBank * 10 + p.preset));
    }
};

TEST_F(BinaryWalk, EveryPresetLoadsWithTheChunkOfItsPatchFile)
{
    makeVariedTree();
    std::string error;
    auto plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->start(44100.0, 512);

    const char* names[] = {"P0", "P1", "P2", "L0", "B0", "B1"};
    size_t walked = 0;
    for (int id = static_cast<int>(temx(*plugin, 12.0f, -1)); id != -1; id = static_cast<int>(temx(*plugin, 12.0f, id)))
    {
        SCOPED_TRACE(id);
        ASSERT_LT(walked, std::size(names));
        int bank = 0, subBank = 0, preset = 0;
        SoundMapSupportImpl::decodeID(bank, subBank, preset, id);
        char name[32];
        EXPECT_EQ(temx(*plugin, 14.0f, id, name), 0);
        EXPECT_STREQ(name, names[walked]);
        EXPECT_EQ(temx(*plugin, 13.0f, id), 0);

        const ParamProgramme chunk = chunkOf(*plugin);
        const ParamProgramme expected = expectedAfterLoad(bank, subBank, preset);
        EXPECT_EQ(vyr::readParameter(chunk, kMarker), markerOf(bank, subBank, preset));
        for (int index = 0; index < vyr::kParameterCount; ++index)
        {
            // The selection words are the position, the channel the instance's.
            if (index >= vyr::kParamSelectBank && index <= vyr::kParamSelectPreset)
                continue;
            if (index == vyr::kParamMidiChannel)
                continue;
            EXPECT_EQ(vyr::readParameter(chunk, index), vyr::readParameter(expected, index)) << index;
        }
        EXPECT_EQ(std::memcmp(chunk.curves, expected.curves, sizeof chunk.curves), 0);
        ++walked;
    }
    EXPECT_EQ(walked, std::size(names));
}

TEST_F(BinaryWalk, ProgramChangeAndBankSelectChangeThePreset)
{
    makeVariedTree();
    std::string error;
    auto plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->start(44100.0, 512);
    ASSERT_EQ(temx(*plugin, 13.0f, 1001001), 0);

    auto markerAfter = [&](std::vector<vsthost::MidiMessage> midi, float expected) {
        vsthost::RenderOptions options;
        options.seconds = 0.05;
        options.midi = std::move(midi);
        vsthost::render(*plugin, options);
        // Right after start-up the presets may not be in memory yet: the
        // loader thread then reads the preset while the host goes on
        // processing, and the audio thread applies it.
        options.midi.clear();
        return eventually([&] {
            vsthost::render(*plugin, options);
            return vyr::readParameter(chunkOf(*plugin), kMarker) == expected;
        });
    };
    EXPECT_TRUE(markerAfter({shortMessage(0.0, 0xC0, 2, 0)}, markerOf(0, 0, 2)));
    EXPECT_TRUE(markerAfter({shortMessage(0.0, 0xB0, 0, 2), shortMessage(0.01, 0xC0, 1, 0)}, markerOf(1, 0, 1)));
}
}  // namespace
