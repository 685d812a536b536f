// The plug-in's answers to the sound map: parameter walk, weights and
// morphing methods, preset identifiers walked, named and loaded over a preset
// fixture, records handed out and applied, the process lock, the file names,
// the 'TemX' test interface and the tracking curves.
#include "NavFixture.h"

#include "Vyr7391vEditor.h"

#include <cstring>

using namespace navtest;

namespace {
using SoundMapAdapter = NavFixture;

TEST_F(SoundMapAdapter, WalkVisitsTheFourSectionsAndOnlyTheFirstIsAutomated)
{
    NavPlugin& plugin = newPlugin();
    const struct
    {
        int id, next;
        bool automated;
    } cases[] = {
        {-1, 0, false},   {0, 1, true},     {117, 118, true}, {118, 119, false}, {177, 178, false}, {255, 263, false},
        {256, -1, false}, {258, -1, false}, {260, -1, false}, {263, 264, false}, {264, -1, false},  {265, -1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(plugin.getNextParameterID(c.id), c.next);
        EXPECT_EQ(plugin.isParameterAutomated(c.id), c.automated);
    }

    std::vector<float> vector{42.0f};
    plugin.getPresetVector(vector, nullptr);
    ASSERT_EQ(vector.size(), 259u);
    EXPECT_EQ(vector[0], 42.0f);
    // Weight × value of index 0 of the current programme comes first.
    EXPECT_FLOAT_EQ(vector[1], 6.0f * plugin.getParameterValue(0, nullptr));
    plugin.getMatrixCellVector(vector, nullptr);
    EXPECT_EQ(vector.size(), 259u);
}

TEST_F(SoundMapAdapter, WeightsAndMorphingMethodsFollowTheTables)
{
    NavPlugin& plugin = newPlugin();
    const float perOutput = 1.0f / 63.0f;
    const struct
    {
        int id;
        float weight;
        int method;
    } cases[] = {
        {-5, 0.0f, 0},
        {0, 6.0f, 0},
        {1, 6.0f, 1},
        {3, 2.0f, 0},
        {9, 6.0f, 1},
        {10, 6.0f, 0},
        {17, 6.0f, 1},
        {24, 18.0f, 0},
        {40, 5.0f, 0},
        {51, 0.0f, 0},
        {69, 1.5f, 0},
        {70, 0.0f, 0},
        {85, 3.0f, 0},
        {111, 0.5f, 0},
        {117, 0.0f, 0},
        {118, 6.0f, 0},
        {139, 0.0f, 0},
        {141, 3.0f, 0},
        {170, 0.5f, 0},
        {177, 0.0f, 0},
        {178, 2.0f * perOutput, 1},
        {200, 6.0f * perOutput, 1},
        {207, 4.0f, 1},
        {208, 4.0f, 1},
        {214, 1.0f * perOutput, 1},
        {215, 0.0f, 1},
        {240, 3.0f * perOutput, 1},
        {250, 0.5f * perOutput, 1},
        {252, 0.0f, 1},
        {253, 0.0f, 0},
        {263, 1.0f, 0},
        {264, 0.0f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(plugin.getParameterWeight(c.id), c.weight);
        EXPECT_EQ(plugin.getMorphingMethod(c.id), c.method);
    }
}

TEST_F(SoundMapAdapter, PresetWalkNamesEveryPresetOfTheRealBanks)
{
    // Every level in name order, as the start leaves it.
    makeTree({{"Alpha", {{"Nothing", {}}, {"Organ", {"O0"}}, {"Pads", {"P0", "P1", "P2"}}}},
              {"Beta", {{"Basses", {"B0", "B1"}}}}});
    NavPlugin& plugin = newPlugin();
    const struct
    {
        int bank, subBank, preset;
        const char *name, *author;
        int type;
    } walk[] = {
        {0, 0, 0, "", "Alpha", 0},  // an empty sub-bank still gets its identifier
        {0, 1, 0, "O0", "Alpha", 11}, {0, 2, 0, "P0", "Alpha", 1}, {0, 2, 1, "P1", "Alpha", 1},
        {0, 2, 2, "P2", "Alpha", 1},  {1, 0, 0, "B0", "Beta", 2},  {1, 0, 1, "B1", "Beta", 2},
    };
    int id = plugin.getNextPresetID(-1);
    EXPECT_EQ(id, 1001001);
    for (const auto& w : walk)
    {
        SCOPED_TRACE(w.name);
        int expected = 0;
        SoundMapSupportImpl::encodeID(w.bank, w.subBank, w.preset, expected);
        ASSERT_EQ(id, expected);
        if (w.name[0] != '\0')
        {
            EXPECT_EQ(plugin.getPresetName(id), w.name);
        }
        EXPECT_EQ(plugin.getPresetAuthor(id), w.author);
        EXPECT_EQ(plugin.getPresetInstrument(id), w.type);
        EXPECT_FALSE(plugin.isPresetFactory(id));
        EXPECT_FALSE(plugin.isPresetFavorite(id));
        id = plugin.getNextPresetID(id);
    }
    EXPECT_EQ(id, -1);  // the All bank is not walked
}

TEST_F(SoundMapAdapter, LoadPresetMakesItTheCurrentChunkUnderTheProcessLock)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    for (int id = plugin.getNextPresetID(-1); id >= 0; id = plugin.getNextPresetID(id))
    {
        int bank = 0, subBank = 0, preset = 0;
        SoundMapSupportImpl::decodeID(bank, subBank, preset, id);
        SCOPED_TRACE(id);
        plugin.loadPreset(id);
        EXPECT_EQ(plugin.GetIndiceFichier(), bank);
        EXPECT_EQ(plugin.GetIndiceBanque(), subBank);
        EXPECT_EQ(plugin.GetIndiceInstrument(), preset);
        const ParamProgramme current = plugin.getCurrentChunk();
        EXPECT_EQ(vyr::readParameter(current, kMarker), markerOf(bank, subBank, preset));
        EXPECT_EQ(plugin.getProcessLockImpl()->lockCount.load(), 0);
    }
}

TEST_F(SoundMapAdapter, ProcessLockNestsAndSilencesAudioUntilTheLastRelease)
{
    NavPlugin& plugin = newPlugin();
    plugin.setParameter(172, 1.0f);  // hold off
    plugin.setParameter(126, 1.0f);  // keyboard trigger
    hostplay::MidiList midi;
    midi.add(0x90, 60, 100);
    plugin.processEvents(midi.list());
    plugin.renderFrames(8192);
    auto peak = [&] {
        float p = 0.0f;
        for (float v : plugin.left)
            p = std::max(p, std::fabs(v));
        return p;
    };
    ASSERT_GT(peak(), 0.0f);

    std::atomic<int32_t>& count = plugin.getProcessLockImpl()->lockCount;
    const uint64_t silencedBefore = plugin.silencedCalls();
    for (int32_t level : {1, 2, 1})
    {
        SCOPED_TRACE(level);
        count = level;
        plugin.renderFrames(512);
        EXPECT_EQ(peak(), 0.0f);
    }
    EXPECT_EQ(plugin.silencedCalls(), silencedBefore + 3);
    // A load while the map builder holds the lock nests inside it and hands
    // the builder's hold back.
    count = 1;
    plugin.loadPreset(1001001);
    EXPECT_EQ(count.load(), 1);
    count = 0;
    plugin.renderFrames(512);
    EXPECT_EQ(plugin.silencedCalls(), silencedBefore + 3);
}

TEST_F(SoundMapAdapter, RecordsHandedOutAndApplied)
{
    NavPlugin& plugin = newPlugin();
    const ParamProgramme defaults = plugin.getDefaultChunk();
    ParamProgramme reference{};
    reference.setToDefaultV1();
    EXPECT_EQ(defaults.controlMapId, 0);
    EXPECT_EQ(vyr::readParameter(defaults, 5), vyr::readParameter(reference, 5));

    // Another record takes the value; the current one and the engine do not.
    ParamProgramme other = plugin.getCurrentChunk();
    const float before = plugin.stored(5);
    plugin.setParameterValue(5, &other, 0.25f);
    EXPECT_EQ(plugin.getParameterValue(5, &other), 0.25f);
    EXPECT_EQ(plugin.stored(5), before);
    EXPECT_EQ(plugin.getParameterValue(999, &other), 0.0f);

    // Null is the current record, and the engine follows.
    auto inputsFrom = [&](long output) {
        int n = 0;
        for (long input = 0; input < plugin.GetNbrEntrees(); ++input)
            n += plugin.source(input) == output ? 1 : 0;
        return n;
    };
    const int fromTwo = inputsFrom(2), fromThree = inputsFrom(3);
    plugin.setParameterValue(178, nullptr, 3.0f);  // the first jack takes output 3
    EXPECT_EQ(plugin.stored(178), 3.0f);
    EXPECT_EQ(inputsFrom(3), fromThree + 1);

    // A whole record replaces the current one and is applied to the engine.
    other.params[vyr::parameterWord(178)] = 2.0f;
    other.params[vyr::parameterWord(kMarker)] = 0.625f;
    plugin.setChunk(&other);
    const ParamProgramme now = plugin.getCurrentChunk();
    EXPECT_EQ(vyr::readParameter(now, kMarker), 0.625f);
    EXPECT_EQ(plugin.stored(178), 2.0f);
    EXPECT_EQ(inputsFrom(3), fromThree);
    EXPECT_EQ(inputsFrom(2), fromTwo + 1);
}

// A click between markers loads each neighbour in turn, so the position ends
// on the last one (here a sub-bank of one preset), then applies the blend,
// whose selection words name another sub-bank. The levels' counts follow the
// words: a later program change picks from the sub-bank the words name.
TEST_F(SoundMapAdapter, AppliedRecordMovesThePositionWithTheCountsOfItsLevels)
{
    makeTree({{"Alpha", {{"Keys", {"P0", "P1", "P2", "P3"}}, {"Leads", {"L0"}}}}, {"Beta", {{"Bass", {"B0"}}}}});
    NavPlugin& plugin = newPlugin();
    ParamProgramme blend{};
    for (const int id : {2001001, 1001002, 1001003, 1002001})
    {
        plugin.loadPreset(id);
        if (id == 1001003)
            blend = plugin.getCurrentChunk();
    }
    ASSERT_EQ(plugin.stored(kMarker), markerOf(0, 1, 0));
    plugin.setChunk(&blend);
    EXPECT_EQ(plugin.GetIndiceInstrument(), 2);

    hostplay::MidiList change;
    change.add(0xC0, 3, 0);
    plugin.processEvents(change.list());
    plugin.renderFrames(256);
    ASSERT_TRUE(eventually([&] { return plugin.stored(kMarker) != markerOf(0, 0, 2); }));
    EXPECT_EQ(plugin.stored(kMarker), markerOf(0, 0, 3));
    // The names follow the sound as soon as the loader thread takes them.
    EXPECT_TRUE(eventually([&] { return plugin.currentName(2) == "P3"; }));
}

TEST_F(SoundMapAdapter, FileNamesLieInTheSaveFolder)
{
    NavPlugin& plugin = newPlugin();
    EXPECT_EQ(plugin.getDefPresetCacheFName(), "save/presetCache.dat");
    EXPECT_EQ(plugin.getDefMapImageFName(false), "save/mapBackground.png");
    EXPECT_EQ(fs::path(plugin.getDefMapImageFName(true)), data / "save" / "mapBackground.png");
    EXPECT_EQ(plugin.getPlugSpecific(), CVyr7391v::sPluginSpecific);
}

VstIntPtr temx(CVyr7391v& plugin, float selector, VstIntPtr value, void* ptr)
{
    return plugin.vendorSpecific(vstFourCC('T', 'e', 'm', 'X'), value, ptr, selector);
}

TEST_F(SoundMapAdapter, TestInterfaceWalksLoadsAndNamesPresetsWithinTheHostBuffer)
{
    const std::string longName(40, 'x');
    makeTree({{"Alpha", {{"Keys", {"P0", longName}}}}});
    NavPlugin& plugin = newPlugin();

    const int first = static_cast<int>(temx(plugin, 12.0f, -1, nullptr));
    EXPECT_EQ(first, 1001001);
    const int second = static_cast<int>(temx(plugin, 12.0f, first, nullptr));
    EXPECT_EQ(second, 1001002);
    EXPECT_EQ(temx(plugin, 12.0f, second, nullptr), -1);
    // A value no identifier holds names nothing.
    EXPECT_EQ(temx(plugin, 12.0f, static_cast<VstIntPtr>(1) << 40, nullptr), 1001001);

    EXPECT_EQ(temx(plugin, 13.0f, second, nullptr), 0);
    EXPECT_EQ(plugin.stored(kMarker), markerOf(0, 0, 1));

    // The name is cut to 31 characters and terminated inside 32 bytes.
    char buffer[40];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(temx(plugin, 14.0f, second, buffer), 0);
    EXPECT_EQ(std::string(buffer), longName.substr(0, 31));
    EXPECT_EQ(buffer[32], '#');
    std::memset(buffer, '#', sizeof buffer);
    temx(plugin, 14.5f, first, buffer);
    EXPECT_STREQ(buffer, "P0");
    EXPECT_EQ(temx(plugin, 14.0f, first, nullptr), 0);

    // Named test parameters and functions: 0.0 read, any value accepted.
    float value = 2.75f;
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    EXPECT_EQ(temx(plugin, 10.0f, 0, const_cast<char*>("gain")), 0);
    EXPECT_EQ(temx(plugin, 11.0f, static_cast<VstIntPtr>(bits), const_cast<char*>("gain")), 2);
    EXPECT_EQ(temx(plugin, 15.0f, static_cast<VstIntPtr>(bits), const_cast<char*>("reset")), 0);
    // A not-a-number in the value truncates to nothing.
    const float nan = std::nanf("");
    std::memcpy(&bits, &nan, sizeof bits);
    EXPECT_EQ(temx(plugin, 11.0f, static_cast<VstIntPtr>(bits), nullptr), 0);
    EXPECT_EQ(temx(plugin, 16.0f, 0, nullptr), 0);
    EXPECT_EQ(temx(plugin, std::nanf(""), 0, nullptr), 0);
    EXPECT_TRUE(plugin.isTestAPISupported());
}

TEST_F(SoundMapAdapter, CurvesAreWrittenByNumberAndReloadedThroughTheirParameter)
{
    NavPlugin& plugin = newPlugin();
    EXPECT_EQ(plugin.GetNbPointPerCurve(), 255);
    const struct
    {
        long n;
        int curve;
    } cases[] = {{0, 0}, {2, 2}, {3, 3}, {7, 3}, {-1, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.n);
        std::vector<float> values(255);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<float>(i) / 255.0f - static_cast<float>(c.n) * 0.01f;
        plugin.SetCurve(c.n, values.data());
        EXPECT_EQ(plugin.GetCurve(static_cast<int>(c.n)), plugin.getCurrentProgramme()->curves[c.curve]);
        EXPECT_EQ(std::memcmp(plugin.getCurrentProgramme()->curves[c.curve], values.data(), 255 * sizeof(float)), 0);
        // The reload parameter reached the editor with 1.
        EXPECT_EQ(Vyr7391vEditor::of(plugin)->lastParameterIndex(), 259 + c.curve);
        EXPECT_EQ(Vyr7391vEditor::of(plugin)->lastParameterValue(), 1.0f);
    }
    long direction = 7;
    EXPECT_EQ(plugin.GetTrackingPos(4, direction), 0.0f);
    EXPECT_EQ(direction, 7);
    EXPECT_FALSE(plugin.GetTrackingActif(4));
}
}  // namespace
