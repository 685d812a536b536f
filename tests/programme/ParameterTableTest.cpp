// The parameter index space: word map, kinds, groups, band reading, the
// store step with its sanitising and snaps.
#include "ConversionCurves.h"
#include "ParamProgramme.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

using namespace vyr;

namespace {
// A programme at version-1 defaults; tests that compare two programmes bytewise build both through
// here so that they start equal.
ParamProgramme defaults()
{
    ParamProgramme p{};
    p.setToDefaultV1();
    return p;
}

// parameterWord maps an index to its position in the stored word order, or -1 when the index is
// not stored, and parameterOfWord must be its exact inverse. The words run 0 to 259 with no gap,
// and indices 259 to 262 and 264 have no word, although 264 can still be read through midiChannel.
TEST(ParameterTable, WordMapIsOneToOneOverAllWords)
{
    std::set<int> words;
    for (int index = 0; index < kParameterCount; ++index)
    {
        const int word = parameterWord(index);
        if (word < 0)
            continue;
        EXPECT_TRUE(words.insert(word).second) << "word " << word << " used twice";
        EXPECT_EQ(parameterOfWord(word), index);
    }
    EXPECT_EQ(words.size(), 260u);
    EXPECT_EQ(*words.begin(), 0);
    EXPECT_EQ(*words.rbegin(), 259);
    // 265 and -1 lie outside the index space and must also report no word, like the unstored
    // indices.
    for (int index : {259, 260, 261, 262, 264, 265, -1})
        EXPECT_EQ(parameterWord(index), -1) << index;
}

// The word order as runs (first word, first index, length): the stored format.
TEST(ParameterTable, WordOrderRuns)
{
    struct Run
    {
        int word, index, length;
    };
    // Runs must chain from word 0 without gaps and end at 260. Example: {8, 118, 2} puts indices
    // 118 and 119 at words 8 and 9, between the first two eight-index runs; the last run {259,
    // 263, 1} stores index 263 as word 259.
    const Run runs[] = {
        {0, 0, 8},     {8, 118, 2},   {10, 178, 5},   {15, 8, 8},     {23, 120, 2},  {25, 183, 5},   {30, 16, 8},
        {38, 122, 2},  {40, 188, 5},  {45, 24, 12},   {57, 124, 1},   {58, 193, 8},  {66, 36, 6},    {72, 125, 2},
        {74, 201, 2},  {76, 42, 4},   {80, 203, 6},   {86, 46, 3},    {89, 209, 5},  {94, 49, 2},    {96, 214, 1},
        {97, 51, 1},   {98, 215, 1},  {99, 52, 2},    {101, 127, 2},  {103, 216, 2}, {105, 54, 4},   {109, 142, 1},
        {110, 218, 5}, {115, 58, 8},  {123, 129, 7},  {130, 223, 12}, {142, 66, 16}, {158, 143, 4},  {162, 235, 4},
        {166, 82, 3},  {169, 141, 1}, {170, 85, 1},   {171, 239, 2},  {173, 86, 3},  {176, 140, 1},  {177, 89, 2},
        {179, 136, 3}, {182, 91, 1},  {183, 139, 1},  {184, 92, 16},  {200, 163, 2}, {202, 147, 16}, {218, 165, 1},
        {219, 108, 4}, {223, 166, 5}, {228, 241, 10}, {238, 171, 1},  {239, 253, 2}, {241, 172, 1},  {242, 112, 1},
        {243, 173, 3}, {246, 113, 1}, {247, 251, 2},  {249, 256, 3},  {252, 114, 2}, {254, 177, 1},  {255, 176, 1},
        {256, 116, 2}, {258, 255, 1}, {259, 263, 1},
    };
    int next = 0;
    for (const Run& r : runs)
    {
        // Checked before the run's words, so a gap is reported at the run where it opens rather
        // than as a string of wrong indices.
        ASSERT_EQ(r.word, next) << "runs leave a gap";
        for (int i = 0; i < r.length; ++i)
            EXPECT_EQ(parameterOfWord(r.word + i), r.index + i) << "word " << r.word + i;
        next = r.word + r.length;
    }
    EXPECT_EQ(next, 260);
}

// Group membership as listed by group, checked against the per-index column.
TEST(ParameterTable, ModuleGroupMembers)
{
    // range is inclusive at both ends: range(3, 7) yields 3, 4, 5, 6, 7.
    auto range = [](int a, int b) {
        std::vector<int> v;
        for (int i = a; i <= b; ++i)
            v.push_back(i);
        return v;
    };
    auto join = [](std::vector<std::vector<int>> parts) {
        std::vector<int> v;
        for (auto& p : parts)
            v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    const std::pair<ModuleGroup, std::vector<int>> groups[] = {
        {ModuleGroup::Osc1, {0, 1, 2, 118, 119}},
        {ModuleGroup::Osc2, {8, 9, 10, 120, 121}},
        {ModuleGroup::Osc3, {16, 17, 18, 122, 123}},
        {ModuleGroup::Osc1Mod, join({range(3, 7), range(178, 182)})},
        {ModuleGroup::Osc2Mod, join({range(11, 15), range(183, 187)})},
        {ModuleGroup::Osc3Mod, join({range(19, 23), range(188, 192)})},
        {ModuleGroup::Filter, join({range(24, 35), {124}, range(193, 200)})},
        {ModuleGroup::Adsr, range(36, 39)},
        {ModuleGroup::Ar, {40, 41}},
        {ModuleGroup::Vca, join({range(42, 45), range(203, 208)})},
        {ModuleGroup::Mixer, join({range(46, 48), range(209, 213)})},
        {ModuleGroup::Reverb, {49, 50}},
        {ModuleGroup::Follower, {51, 215}},
        {ModuleGroup::Ring, {52, 53, 127, 128, 216, 217}},
        {ModuleGroup::Noise, {54, 55}},
        {ModuleGroup::SampleHold, {56, 57, 142, 218}},
        {ModuleGroup::Vp1, {58, 62, 66, 132}},
        {ModuleGroup::Vp2, {59, 63, 67, 129, 133}},
        {ModuleGroup::Vp3, {60, 64, 68, 130, 134}},
        {ModuleGroup::Vp4, {61, 65, 69, 131, 135}},
        {ModuleGroup::Track1, {70, 74, 78, 143}},
        {ModuleGroup::Track2, {71, 75, 79, 144}},
        {ModuleGroup::Track3, {72, 76, 80, 145}},
        {ModuleGroup::Track4, {73, 77, 81, 146}},
        {ModuleGroup::Lfo, {82, 83, 84, 85, 141, 239}},
        {ModuleGroup::Effects, join({range(86, 91), range(136, 138), {140, 263}})},
        {ModuleGroup::Step, range(92, 107)},
        {ModuleGroup::Seq, join({range(108, 111), range(163, 165), {169, 170}})},
        {ModuleGroup::Porta, {112, 174, 175}},
        {ModuleGroup::ExtIn, {113}},
        {ModuleGroup::Bend, {114}},
        {ModuleGroup::Wheel, {115}},
        {ModuleGroup::Master, {116, 117}},
        {ModuleGroup::EnvStart, {125}},
        {ModuleGroup::EnvTrig, {126, 201, 202}},
        {ModuleGroup::Bus, range(147, 162)},
        {ModuleGroup::SeqButtons, range(166, 168)},
        {ModuleGroup::Detune, {171}},
        {ModuleGroup::Hold, {172}},
        {ModuleGroup::Sw173, {173}},
        {ModuleGroup::A440, {176}},
        {ModuleGroup::Bender, {177}},
        {ModuleGroup::Jack, join({{214, 219}, range(223, 238), range(240, 252)})},
        {ModuleGroup::SwitchJacks, range(220, 222)},
        {ModuleGroup::VoiceMode, {253}},
        {ModuleGroup::Voices, {254, 255}},
        {ModuleGroup::Nav, range(256, 258)},
        {ModuleGroup::Curve, range(259, 262)},
        {ModuleGroup::Midi, {264}},
        {ModuleGroup::None, {139}},
    };
    // Each listed index must be in no other group and must carry that group in parameterInfo; the
    // final count of 265 catches an index dropped from the list.
    std::set<int> seen;
    for (const auto& [group, members] : groups)
    {
        for (int index : members)
        {
            SCOPED_TRACE(index);
            EXPECT_TRUE(seen.insert(index).second) << "in two groups";
            ASSERT_NE(parameterInfo(index), nullptr);
            EXPECT_EQ(parameterInfo(index)->group, group);
        }
    }
    EXPECT_EQ(seen.size(), 265u);
}

TEST(ParameterTable, KindsAndNames)
{
    for (int index = 0; index < kParameterCount; ++index)
    {
        SCOPED_TRACE(index);
        const ParameterInfo* info = parameterInfo(index);
        ASSERT_NE(info, nullptr);
        // Exactly the host parameters carry a host name of at most 8 characters.
        EXPECT_EQ(info->hostName != nullptr, index < 118);
        if (info->hostName != nullptr)
        {
            EXPECT_LE(std::strlen(info->hostName), 8u);
        }
        // Jack kind is exactly indices 178 to 252 except 207 and 208, matching
        // StoreSanitisesValues treating 207 as a plain value. Switches have 2, 3 or 5 bands, the
        // counts exercised in SwitchBands.
        const bool jack = index >= 178 && index <= 252 && index != 207 && index != 208;
        EXPECT_EQ(info->kind == ParameterKind::Jack, jack);
        if (info->kind == ParameterKind::Switch)
        {
            EXPECT_TRUE(info->bands == 2 || info->bands == 3 || info->bands == 5);
        }
    }
    // Lookups outside the index space return null; the fuzz target tests for null before reading a
    // field.
    EXPECT_EQ(parameterInfo(265), nullptr);
    EXPECT_EQ(parameterInfo(-1), nullptr);
    EXPECT_EQ(parameterInfo(254)->kind, ParameterKind::Integer);
    EXPECT_EQ(parameterInfo(264)->kind, ParameterKind::Integer);
    EXPECT_EQ(parameterInfo(257)->kind, ParameterKind::Selector);
    EXPECT_EQ(parameterInfo(260)->kind, ParameterKind::Command);
    EXPECT_STREQ(parameterInfo(67)->hostName, "AM34P");
    EXPECT_STREQ(parameterInfo(51)->longName, "Amount Audio Env.Follow.");
}

struct BandCase
{
    int index;
    float value;
    int band;
};

TEST(ParameterTable, SwitchBands)
{
    // readSwitch divides [0, 1] into equal bands, each threshold belonging to the upper band,
    // clamps values outside and reads NaN as band 0. Example: with 5 bands, 0.4 reaches the
    // threshold 0.4 and gives 2, while 0.39 gives 1.
    const BandCase cases[] = {
        // 5 positions: thresholds 0.2, 0.4, 0.6, 0.8.
        {124, 0.19f, 0},
        {124, 0.2f, 1},
        {124, 0.39f, 1},
        {124, 0.4f, 2},
        {124, 0.6f, 3},
        {124, 0.8f, 4},
        {124, 1.0f, 4},
        {124, 7.0f, 4},
        {124, -3.0f, 0},
        // 3 positions: thresholds 1/3 and 2/3.
        {253, 0.33f, 0},
        {253, 1.0f / 3.0f, 1},
        {253, 0.66f, 1},
        {253, 2.0f / 3.0f, 2},
        {147, 0.9f, 2},
        // 2 positions: 0.5 is the upper position...
        {119, 0.49f, 0},
        {119, 0.5f, 1},
        {207, 0.5f, 1},
        // ...except index 125, which needs more than 0.5.
        {125, 0.5f, 0},
        {125, 0.5001f, 1},
        // Not a number reads as the first position.
        {124, std::numeric_limits<float>::quiet_NaN(), 0},
        // Not a switch.
        {0, 0.9f, 0},
    };
    for (const BandCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.index << " at " << c.value);
        EXPECT_EQ(readSwitch(c.index, c.value), c.band);
    }
}

// Storing to an index with no stored word must change nothing, and reading it gives 0; index 264
// is left out of the stores because it lives in midiChannel and must read back 5 here.
TEST(ParameterTable, ReadingIndicesThatAreNotStored)
{
    ParamProgramme p = defaults();
    p.midiChannel = 5.0f;
    for (int index : {259, 260, 261, 262, 265, 266, 300, 100000, -1, -100})
    {
        storeParameter(p, index, 0.75f);
        EXPECT_EQ(readParameter(p, index), 0.0f) << index;
    }
    EXPECT_EQ(readParameter(p, 264), 5.0f);
    // Nothing else moved.
    ParamProgramme q = defaults();
    q.midiChannel = 5.0f;
    EXPECT_EQ(std::memcmp(&p, &q, sizeof(p)), 0);
}

struct StoreCase
{
    const char* what;
    int index;
    float value;
    float stored;
};

TEST(ParameterTable, StoreSanitisesValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // storeParameter returns the value it actually stored. Continuous and switch values clamp to
    // [0, 1] and a non-finite value takes the parameter's default, here 1 for index 3 and 0.5 for
    // index 48. A jack keeps anything from -2 to 62 and otherwise becomes -1, NaN included. The
    // voice count clamps to [0, 31]. A MIDI channel is truncated, so 16.9 stores 16, but 17,
    // negative, huge and NaN values all store 0.
    const StoreCase cases[] = {
        {"normalised value kept", 5, 0.3f, 0.3f},
        {"continuous above 1 clamped", 5, 1.5f, 1.0f},
        {"continuous below 0 clamped", 89, -0.25f, 0.0f},
        {"huge pitch bend clamped", 114, 3.0e18f, 1.0f},
        {"switch above 1 clamped", 118, 7.0f, 1.0f},
        {"not a number takes the default", 3, nan, 1.0f},
        {"infinity takes the default", 48, -inf, 0.5f},
        {"jack output kept", 180, 3.7f, 3.7f},
        {"jack last output", 180, 62.0f, 62.0f},
        {"jack dummy plug", 180, -2.0f, -2.0f},
        {"jack beyond the outputs", 180, 63.0f, -1.0f},
        {"jack below the dummy plug", 180, -2.5f, -1.0f},
        {"jack not a number", 180, nan, -1.0f},
        {"amplifier mode switch is not a jack", 207, 0.75f, 0.75f},
        {"voice count kept", 254, 7.0f, 7.0f},
        {"huge voice count clamped", 254, 1e9f, 31.0f},
        {"negative voice count clamped", 254, -4.0f, 0.0f},
        {"voice count not a number", 254, nan, 0.09375f},
        {"midi channel truncated", 264, 16.9f, 16.0f},
        {"midi channel above 16", 264, 17.0f, 0.0f},
        {"midi channel negative", 264, -3.0f, 0.0f},
        {"midi channel huge", 264, 1e30f, 0.0f},
        {"midi channel not a number", 264, nan, 0.0f},
        {"selector not a number", 257, nan, 0.0f},
    };
    for (const StoreCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParamProgramme p = defaults();
        // Both the return value and a read back must agree, so a store cannot report one value and
        // keep another.
        EXPECT_EQ(storeParameter(p, c.index, c.value), c.stored);
        EXPECT_EQ(readParameter(p, c.index), c.stored);
    }
}

// Index 33 snaps near the tuned point only while jack 198 is at -1, its default; the three values
// in the loop (outputs 5 and 0 and the dummy plug -2) all switch the snap off.
TEST(ParameterTable, TunedFilterModulationSnapsOnlyOnItsNormalledSource)
{
    const float nearNinth = AmountToParam(0.1105f);
    const float snapped = AmountToParam(0.11111f);
    // Precondition: the raw value differs from the snapped one, otherwise the first store would
    // pass without snapping.
    ASSERT_NE(nearNinth, snapped);

    ParamProgramme p = defaults();  // jack 198 at -1
    EXPECT_EQ(storeParameter(p, 33, nearNinth), snapped);
    EXPECT_EQ(readParameter(p, 33), snapped);
    // Stored again, a snapped value stays where it is.
    EXPECT_EQ(storeParameter(p, 33, snapped), snapped);
    EXPECT_EQ(storeParameter(p, 33, 0.3f), 0.3f);

    for (float jack : {5.0f, -2.0f, 0.0f})
    {
        SCOPED_TRACE(jack);
        // The jack is stored before each try, so the snap decision reads the current jack value
        // from p.
        storeParameter(p, 198, jack);
        EXPECT_EQ(storeParameter(p, 33, nearNinth), nearNinth);
    }
}

// Index 109 follows SnapRatioAmount with sync taken from switch 165: off by default, so 5% is
// kept; once on, 5% goes to 0 and 0.3 lands on 0.6166667, the same stored value as 0.35 in
// RatioSnapValues.
TEST(ParameterTable, SequencerRatioAmountSnapFollowsTempoSync)
{
    const float fivePercent = AmountToParam(0.05f);
    ParamProgramme p = defaults();  // 165 off
    EXPECT_EQ(storeParameter(p, 109, fivePercent), fivePercent);
    storeParameter(p, 165, 1.0f);
    EXPECT_EQ(storeParameter(p, 109, fivePercent), 0.0f);
    EXPECT_NEAR(storeParameter(p, 109, AmountToParam(0.3f)), 0.6166667f, 1e-6f);
}
}  // namespace
