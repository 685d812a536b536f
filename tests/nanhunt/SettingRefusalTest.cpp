// A module setting that is not a finite number in its range (delay wet
// level, feedback and time, reverb sends, filter cutoff and resonance) is
// refused where it enters the module: two engines playing the same patch,
// one of which also receives the bad value, render the same samples.
#include "CVyr7391.h"
#include "JackIds.h"
#include "MailboxCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Both engines render this many blocks with the same good settings before the bad value is sent,
// and must already match then, so a later difference can only come from the bad value.
constexpr long kBlocksBefore = 20;
// Long enough for the delay's echoes of echoes (its times glide from 1 s).
constexpr long kBlocksAfter = 1000;

// An engine with the host's input (a sine) through the filter into the
// voice mix, the delay on and both reverb sends up.
struct Rig
{
    Rig()
    {
        m.outputChannelCount = 2;
        // Init's result is kept in ok and checked by the test before anything renders.
        ok = engine.Init(&m) == 0;
        m.sampleRate = 44100.0f;
        engine.Parametrage(&m, vyr::kMailboxSampleRate);
        engine.ValideConnection(vyr::kJackOutExternal, vyr::kJackInFilterAudio1);
        engine.ValideConnection(vyr::kJackOutFilter, vyr::kJackInMixerPan);
        // One ParamVyr7391 serves every mailbox code: levels here sets the filter's audio amount,
        // and sends() later reuses levels[0] and levels[1] for the reverb sends. Only the code
        // passed to Parametrage says which settings the fields mean.
        m.levels[0] = 1.0f;
        engine.Parametrage(&m, vyr::kMailboxFilterAudioAmounts);
        filter(m);
        engine.Parametrage(&m, vyr::kMailboxFilter);
        delay(m);
        engine.Parametrage(&m, vyr::kMailboxDelay);
        sends(m);
        engine.Parametrage(&m, vyr::kMailboxReverb);
    }
    ~Rig() { engine.Fin(); }

    // Static so that a test case can hold it as its good function and apply it to either engine's
    // record.
    static void filter(ParamVyr7391& p)
    {
        p.cutoffFrequency = 1200.0f;
        p.resonance = 2.0f;
        p.filterType = 6;  // 12 dB low-pass
        p.notchRatio = 1.0f;
        p.filterAux = 0.0f;
    }
    // Starts from the 12 dB settings, then switches to the ladder with a higher resonance.
    static void ladder(ParamVyr7391& p)
    {
        filter(p);
        p.filterType = 12;
        p.resonance = 10.0f;
    }
    // flag is also written by sends() (as 6), so each setter sets it again before its own code is
    // sent.
    static void delay(ParamVyr7391& p)
    {
        p.flag = 1;
        p.wetLevel = 0.5f;
        p.delayTimeLeft = 150.0f;
        p.delayTimeRight = 210.0f;
        p.delayFeedbackLeft = p.delayFeedbackRight = 0.6f;
        p.tempoSync = 0;
        p.tempo = 120.0f;
        p.tempoMultiplier = 1;
        p.delaySyncRight = 1;
    }
    static void sends(ParamVyr7391& p)
    {
        p.levels[0] = 0.4f;
        p.levels[1] = 0.3f;
        p.flag = 6;
    }

    // phase persists across calls, so the sine carries on from block to block. Both engines start
    // at 0 and render the same number of blocks, so their inputs stay identical.
    std::vector<float> render(long blocks)
    {
        std::vector<float> out;
        float input[vyr::kBlockLength], left[vyr::kBlockLength], right[vyr::kBlockLength];
        for (long b = 0; b < blocks; ++b)
        {
            for (long i = 0; i < vyr::kBlockLength; ++i, ++phase)
                input[i] =
                    0.5f * static_cast<float>(std::sin(2.0 * M_PI * 330.0 * static_cast<double>(phase) / 44100.0));
            engine.EntreeEchantillons(input, vyr::kBlockLength);
            // count is passed by address, and only as many samples as the engine reports are
            // appended, left first, then right.
            long count = vyr::kBlockLength, more = 0;
            engine.SortieEchantillons(left, right, &count, &more);
            out.insert(out.end(), left, left + count);
            out.insert(out.end(), right, right + count);
        }
        return out;
    }

    CVyr7391 engine;
    ParamVyr7391 m{};
    bool ok = false;
    long phase = 0;
};

// good writes the starting patch for the module under test, and spoil writes one bad value over
// it. Both are sent with the same mailbox code.
struct BadSetting
{
    std::string name;
    long code;
    std::function<void(ParamVyr7391&)> good;  // the settings the code sends
    std::function<void(ParamVyr7391&)> spoil;
};

void PrintTo(const BadSetting& c, std::ostream* os)
{
    *os << c.name;
}

struct SettingRefusal : ::testing::TestWithParam<BadSetting>
{};

TEST_P(SettingRefusal, ABadValueChangesNothing)
{
    const BadSetting& c = GetParam();
    auto reference = std::make_unique<Rig>();
    auto spoiled = std::make_unique<Rig>();
    ASSERT_TRUE(reference->ok && spoiled->ok);
    // The ladder cases start from the ladder in both engines.
    c.good(reference->m);
    reference->engine.Parametrage(&reference->m, c.code);
    c.good(spoiled->m);
    spoiled->engine.Parametrage(&spoiled->m, c.code);
    ASSERT_EQ(reference->render(kBlocksBefore), spoiled->render(kBlocksBefore));

    // Only the spoiled engine receives the bad value, under the same code. If the module accepted
    // it, the two engines' outputs would part.
    c.spoil(spoiled->m);
    spoiled->engine.Parametrage(&spoiled->m, c.code);
    const std::vector<float> expected = reference->render(kBlocksAfter);
    const std::vector<float> got = spoiled->render(kBlocksAfter);
    // A reference with energy above 1 is not silent, so equal outputs cannot be two silences.
    double energy = 0.0;
    for (float v : expected)
        energy += static_cast<double>(v) * v;
    ASSERT_GT(energy, 1.0);
    ASSERT_EQ(got.size(), expected.size());
    // The comparison is exact, with no tolerance: the refused value must leave the module's state
    // as it was.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "sample " << i / 2 << (i % 2 == 0 ? " left" : " right");
}

// Each name ends in the number of cases made so far, which keeps names unique. DelayWet0–3 come
// first, then DelayFeedback4–6, DelayTime7–9, DelaySyncedTempo10–11 and ReverbSend12–15.
std::vector<BadSetting> badSettings()
{
    std::vector<BadSetting> cases;
    auto add = [&cases](std::string name, long code, std::function<void(ParamVyr7391&)> good,
                        std::function<void(ParamVyr7391&)> spoil) {
        cases.push_back({std::move(name), code, std::move(good), std::move(spoil)});
    };
    const long delayCode = vyr::kMailboxDelay, reverbCode = vyr::kMailboxReverb, filterCode = vyr::kMailboxFilter;
    // NaN and infinity, plus a finite value below and one above the range.
    for (float v : {kNan, kInf, -0.5f, 1.5f})
        add("DelayWet" + std::to_string(cases.size()), delayCode, Rig::delay, [v](ParamVyr7391& p) { p.wetLevel = v; });
    for (float v : {kNan, -kInf, -2.0f})
        add("DelayFeedback" + std::to_string(cases.size()), delayCode, Rig::delay,
            [v](ParamVyr7391& p) { p.delayFeedbackLeft = v; });
    for (float v : {kNan, kInf, -5.0f})
        add("DelayTime" + std::to_string(cases.size()), delayCode, Rig::delay,
            [v](ParamVyr7391& p) { p.delayTimeRight = v; });
    for (float v : {kNan, -kInf})
        add("DelaySyncedTempo" + std::to_string(cases.size()), delayCode, Rig::delay, [v](ParamVyr7391& p) {
            // spoil switches tempo sync on as well as writing the bad tempo, so the tempo goes out
            // with synced timing.
            p.tempoSync = 1;
            p.tempo = v;
        });
    for (float v : {kNan, kInf, -0.2f, 1.5f})
        add("ReverbSend" + std::to_string(cases.size()), reverbCode, Rig::sends, [v](ParamVyr7391& p) {
            p.levels[0] = v;
            p.levels[1] = v;
        });
    // Each value makes two cases, so the names alternate: FilterCutoff16, LadderCutoff17,
    // FilterCutoff18, and so on.
    for (float v : {kNan, kInf, -100.0f})
    {
        add("FilterCutoff" + std::to_string(cases.size()), filterCode, Rig::filter,
            [v](ParamVyr7391& p) { p.cutoffFrequency = v; });
        add("LadderCutoff" + std::to_string(cases.size()), filterCode, Rig::ladder,
            [v](ParamVyr7391& p) { p.cutoffFrequency = v; });
    }
    for (float v : {kNan, kInf, -1.0f})
    {
        add("FilterResonance" + std::to_string(cases.size()), filterCode, Rig::filter,
            [v](ParamVyr7391& p) { p.resonance = v; });
        add("LadderResonance" + std::to_string(cases.size()), filterCode, Rig::ladder,
            [v](ParamVyr7391& p) { p.resonance = v; });
    }
    return cases;
}

// The case name becomes the test name. gtest requires these to be unique, which the count suffix
// provides.
INSTANTIATE_TEST_SUITE_P(Modules, SettingRefusal, ::testing::ValuesIn(badSettings()),
                         [](const ::testing::TestParamInfo<BadSetting>& i) { return i.param.name; });
}  // namespace
