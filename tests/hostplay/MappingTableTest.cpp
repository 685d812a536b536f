// The parameter mapping from the outside: the mailbox codes and fields a
// parameter change sends, written from the parameter table (index, positions,
// engine code and meaning), not from the mapping code; and renders that show
// a switch's positions sound different.
#include "HostPlayFixture.h"
#include "RecordingPlugin.h"

#include <cctype>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace hostplay {
namespace {
// One parameter write: a table index and the value handed to setParameter for it.
struct Setting
{
    int index;
    float value;
};

// One row of the switch table. The `before` writes set up neighbouring switches. Then `change` is
// written, and the last record sent under `code` must hold `expected` in `field`.
struct SwitchCase
{
    const char* name;
    std::vector<Setting> before;  // set first, not recorded
    Setting change;
    long code;                  // engine code the change must send
    // A pointer to member, so one test body can read whichever field of the sent record a row
    // names.
    long ParamVyr7391::*field;  // field of that code
    long expected;
};

// Gives gtest the row's name to print for a failing case instead of a byte dump of the struct.
void PrintTo(const SwitchCase& c, std::ostream* os)
{
    *os << c.name;
}

// Engine codes of the parameter table.
enum : long
{
    kCodeOscillator = 3,
    kCodeFilter = 5,
    kCodeAmplifier = 18,
    kCodeA440 = 49,
    kCodeHold = 50,
    kCodeRing = 53,
    kCodeEnvStartOn = 64,
    kCodeEnvStartOff = 65,
    kCodeSwitch173 = 71,
};

// Filter types of the engine, in the switch's order.
enum : long
{
    // The values do not ascend. The rows below map the switch positions 0.1, 0.3, 0.5, 0.7 and 0.9
    // to these in the order listed here.
    kNotch12 = 10,
    kBandPass12 = 7,
    kHighPass12 = 5,
    kLowPass12 = 6,
    kLowPass24 = 12,
};

// Five-way switches are written at the middle of each fifth of 0..1 (0.1, 0.3 … 0.9). Some writes
// appear in two rows so that two fields of the same record are each checked, such as oscillator
// index and range for {120, 0.3}.
const SwitchCase kSwitchCases[] = {
    {"osc 1 range, position 0", {}, {118, 0.1f}, kCodeOscillator, &ParamVyr7391::range, 0},
    {"osc 1 range, position 2", {}, {118, 0.5f}, kCodeOscillator, &ParamVyr7391::range, 2},
    {"osc 1 range, position 4", {}, {118, 0.9f}, kCodeOscillator, &ParamVyr7391::range, 4},
    {"osc 2 range is osc 2's", {}, {120, 0.3f}, kCodeOscillator, &ParamVyr7391::oscillatorIndex, 1},
    {"osc 2 range, position 1", {}, {120, 0.3f}, kCodeOscillator, &ParamVyr7391::range, 1},
    {"osc 3 range is osc 3's", {}, {122, 0.7f}, kCodeOscillator, &ParamVyr7391::oscillatorIndex, 2},
    {"osc 3 range, position 3", {}, {122, 0.7f}, kCodeOscillator, &ParamVyr7391::range, 3},
    {"osc 1 sync on", {}, {119, 1.0f}, kCodeOscillator, &ParamVyr7391::syncMode, 1},
    {"osc 1 sync off", {{119, 1.0f}}, {119, 0.0f}, kCodeOscillator, &ParamVyr7391::syncMode, 0},
    {"filter type 1: notch", {}, {124, 0.1f}, kCodeFilter, &ParamVyr7391::filterType, kNotch12},
    {"filter type 2: band pass", {}, {124, 0.3f}, kCodeFilter, &ParamVyr7391::filterType, kBandPass12},
    {"filter type 3: high pass", {}, {124, 0.5f}, kCodeFilter, &ParamVyr7391::filterType, kHighPass12},
    {"filter type 4: low pass 12", {}, {124, 0.7f}, kCodeFilter, &ParamVyr7391::filterType, kLowPass12},
    {"filter type 5: low pass 24", {}, {124, 0.9f}, kCodeFilter, &ParamVyr7391::filterType, kLowPass24},
    {"ring switch on, its neighbour off", {{127, 0.0f}}, {128, 1.0f}, kCodeRing, &ParamVyr7391::flag, 1},
    {"ring switch off, its neighbour on", {{127, 1.0f}}, {128, 0.0f}, kCodeRing, &ParamVyr7391::flag, 0},
    {"ring neighbour leaves the switch", {{128, 1.0f}}, {127, 0.0f}, kCodeRing, &ParamVyr7391::flag, 1},
    {"amplifier mode 1 on, mode 2 off", {{208, 0.0f}}, {207, 1.0f}, kCodeAmplifier, &ParamVyr7391::flag, 1},
    {"amplifier mode 1 off, mode 2 on", {{208, 1.0f}}, {207, 0.0f}, kCodeAmplifier, &ParamVyr7391::flag, 0},
    {"amplifier mode 2 on, mode 1 off", {{207, 0.0f}}, {208, 1.0f}, kCodeAmplifier, &ParamVyr7391::channelValue, 1},
    {"amplifier mode 2 off, mode 1 on", {{207, 1.0f}}, {208, 0.0f}, kCodeAmplifier, &ParamVyr7391::channelValue, 0},
    {"keyboard hold: lower position holds", {}, {172, 0.0f}, kCodeHold, &ParamVyr7391::flag, 1},
    {"keyboard hold: upper position releases", {}, {172, 1.0f}, kCodeHold, &ParamVyr7391::flag, 0},
    {"switch 173 on", {}, {173, 1.0f}, kCodeSwitch173, &ParamVyr7391::flag, 1},
    {"A440 on", {}, {176, 1.0f}, kCodeA440, &ParamVyr7391::flag, 1},
    {"A440 off", {{176, 1.0f}}, {176, 0.0f}, kCodeA440, &ParamVyr7391::flag, 0},
};

// A value-parameterised fixture: the HostPlay setup plus one SwitchCase for each instance.
struct MappingTable : HostPlay, ::testing::WithParamInterface<SwitchCase>
{};

TEST_P(MappingTable, SwitchSendsItsCodeAndField)
{
    const SwitchCase& c = GetParam();
    // A fresh plugin for each row, so no switch state carries over from an earlier row.
    auto plugin = std::make_unique<RecordingPlugin>();
    for (const Setting& s : c.before)
        plugin->setParameter(s.index, s.value);
    // Recording starts only after the setup writes, so the check below can only find a record sent
    // by the change itself.
    plugin->recording = true;
    plugin->setParameter(c.change.index, c.change.value);
    const ParamVyr7391* sent = plugin->last(c.code);
    // A missing record stops the row here, before the dereference of `sent` below.
    ASSERT_NE(sent, nullptr) << "code " << c.code << " not sent";
    EXPECT_EQ(sent->*c.field, c.expected);
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// For example, "osc 1 range, position 0" becomes osc_1_range__position_0.
INSTANTIATE_TEST_SUITE_P(Switches, MappingTable, ::testing::ValuesIn(kSwitchCases),
                         [](const ::testing::TestParamInfo<SwitchCase>& param) {
                             std::string name;
                             for (const char* p = param.param.name; *p != '\0'; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

using MappingCodes = HostPlay;

TEST_F(MappingCodes, EnvelopeStartSendsOneOfTwoCodes)
{
    // Above 0.5 starts the envelopes (64); 0.5 itself and below stop them (65).
    const struct
    {
        float value;
        // `code` must be sent and `other` must not, so one write never sends both envelope codes.
        long code, other;
    } cases[] = {{1.0f, kCodeEnvStartOn, kCodeEnvStartOff},
                 {0.5f, kCodeEnvStartOff, kCodeEnvStartOn},
                 {0.0f, kCodeEnvStartOff, kCodeEnvStartOn}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        auto plugin = std::make_unique<RecordingPlugin>();
        plugin->recording = true;
        plugin->setParameter(vyr::kParamEnvStart, c.value);
        EXPECT_NE(plugin->last(c.code), nullptr);
        EXPECT_EQ(plugin->last(c.other), nullptr);
    }
}

TEST_F(MappingCodes, EveryStoredIndexOfAModuleReachesTheEngine)
{
    // Every index of the table below the selectors sends at least one code:
    // 139 is the one switch with no effect, 126 and the jacks route cables.
    auto plugin = std::make_unique<RecordingPlugin>();
    // One plugin serves the whole loop, so each index is written with 0.75 while all earlier
    // indices keep their 0.75.
    for (int index = 0; index < vyr::kFirstLongNameless; ++index)
    {
        if (index == 139 || index == vyr::kParamEnvTrigger
            || (index >= vyr::kFirstJackParameter && index <= vyr::kLastJackParameter))
            continue;
        SCOPED_TRACE(index);
        // Clearing the list and recording around a single write ties each non-empty check to that
        // index alone.
        plugin->sent.clear();
        plugin->recording = true;
        plugin->setParameter(index, 0.75f);
        plugin->recording = false;
        EXPECT_FALSE(plugin->sent.empty());
    }
}

// ---- renders

constexpr int kRenderFrames = 44100 / 2;
// Played as a note-on (status 0x90, velocity 100) once the settings are in place.
constexpr int kNote = 45;

/// Half a second of one held note with `settings`, after a sustained setup.
std::vector<float> renderNote(const std::vector<Setting>& settings)
{
    auto plugin = std::make_unique<TestPlugin>();
    // kRenderFrames is 22050 frames, which is half a second only at this 44.1 kHz rate.
    plugin->setSampleRate(44100.0f);
    plugin->resume();
    // Envelope trigger and keyboard hold are written before `settings`, so a setting for either
    // index overrides them.
    plugin->setParameter(vyr::kParamEnvTrigger, 1.0f);
    plugin->setParameter(vyr::kParamKeyboardHold, 1.0f);
    for (const Setting& s : settings)
        plugin->setParameter(s.index, s.value);
    MidiList on;
    on.add(0x90, kNote, 100);
    plugin->processEvents(on.list());
    std::vector<float> out;
    // Blocks of 512 are taken while done < 22050, which makes 44 blocks. At 512 frames each that
    // is 22528 frames, a little over kRenderFrames.
    for (int done = 0; done < kRenderFrames; done += 512)
    {
        plugin->renderFrames(512);
        out.insert(out.end(), plugin->left.begin(), plugin->left.end());
    }
    return out;
}

double rmsOf(const std::vector<float>& s)
{
    // Squares are summed in double. An empty vector divides 0 by 0 and gives NaN.
    double sum = 0.0;
    for (float v : s)
        sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(s.size()));
}

double rmsDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    // Only the common length is summed, but the sum is divided by a's length.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
    return std::sqrt(sum / static_cast<double>(a.size()));
}

TEST(MappingRender, EachFilterTypeShapesTheSoundItsOwnWay)
{
    // A bright saw through the filter at a middle cutoff: the five types
    // (notch, band pass, high pass, low pass 12 and 24 dB) each sound, and
    // no two sound alike.
    const float positions[] = {0.1f, 0.3f, 0.5f, 0.7f, 0.9f};
    std::vector<std::vector<float>> renders;
    for (float p : positions)
        renders.push_back(renderNote({{124, p}}));
    for (size_t i = 0; i < renders.size(); ++i)
    {
        SCOPED_TRACE(i);
        const double level = rmsOf(renders[i]);
        // A floor of 1e-3 RMS fails any type that mutes the note.
        EXPECT_GT(level, 1e-3);
        for (size_t j = 0; j < i; ++j)
            EXPECT_GT(rmsDifference(renders[i], renders[j]), 0.05 * level) << "same as type " << j;
    }
}

}  // namespace
}  // namespace hostplay
