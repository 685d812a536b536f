// The continuous parameters from the outside: for every knob, slider and
// amount, the mailbox code it sends and the field it moves, read at five
// values from 0 to 1. Expected values are the ranges of the parameter table's
// conversion curves (their end points, and monotony in between) and the
// linear formulas it documents, not the mapping code's own arithmetic.
#include "HostPlayFixture.h"
#include "RecordingPlugin.h"

#include "MailboxCodes.h"
#include "ParameterTable.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace hostplay {
namespace {
using namespace vyr;

using Read = float (*)(const ParamVyr7391&);

// Reads one float member of the recorded message through a pointer to member, so each
// instantiation is a plain function matching Read and a table row can name the field it checks
// without a lambda.
template<float ParamVyr7391::*Field> float field(const ParamVyr7391& m)
{
    return m.*Field;
}
template<int I> float level(const ParamVyr7391& m)
{
    return m.levels[I];
}
template<int I> float envTime(const ParamVyr7391& m)
{
    return m.envelopeTimes[I];
}

// NaN never compares equal to anything, so the test looks for this marker with std::isnan and then
// skips the middle check.
constexpr float kCurve = std::numeric_limits<float>::quiet_NaN();  // no middle value to check
// As a case's unit it turns the unit check off; unitOf also returns it for codes that address no
// unit.
constexpr long kAnyUnit = -1;

// A parameter set once before a case's readings, such as a range switch or filter type, so that
// the parameter under test is read in the intended mode.
struct Setting
{
    int index;
    float value;
};

/// Which send of the code to read when a change sends it more than once.
enum class Send
{
    First,
    // Used for processor pairs: both channels are sent under one code, channel 2n first and 2n + 1
    // last, so the first send would carry the wrong channel.
    Last
};

// Rows are written as brace lists in member order; the trailing members have defaults, so most
// rows stop after atHalf.
struct ContinuousCase
{
    std::string name;
    int index;
    long code;  // the first send of this code after the change is read
    Read read;
    // Together they also set the direction the monotony check expects: at1 above at0 means
    // strictly rising, below means strictly falling, equal means all five readings equal.
    float at0, at1;        // field at values 0 and 1
    float atHalf;          // field at 0.5 where the conversion is linear, else kCurve
    long unit = kAnyUnit;  // oscillator, channel or step the send addresses
    // Applied in order on the same plugin, once, before the five readings.
    std::vector<Setting> before = {};
    Send send = Send::First;
};

// Lets googletest print a case by its name in failure messages instead of dumping its bytes.
void PrintTo(const ContinuousCase& c, std::ostream* os)
{
    *os << c.name;
}

// Curve ranges of the parameter table.
constexpr float kFineLow = 0.9438743f;   // one semitone down
// These factors are 2 to the power of -1/12 and 1/12; the filter rows multiply the top cutoff by
// them.
constexpr float kFineHigh = 1.0594631f;  // one semitone up
// Width falls as the value rises: 0.95 at value 0 and 0.02 at value 1, so the case expects
// strictly falling readings.
constexpr float kPulseWidest = 0.95f, kPulseNarrowest = 0.02f;
constexpr float kSeqWidthLow = 0.001f, kSeqWidthHigh = 0.99f;
constexpr float kLfoHzLow = 0.03f, kLfoHzHigh = 30.0f;
constexpr float kRateHzLow = 0.001f, kRateHzHigh = 100.0f;
constexpr float kFollowMsLow = 0.01f, kFollowMsHigh = 5000.0f;
constexpr float kAttackMsLow = 0.5f, kAttackMsHigh = 10000.0f;
constexpr float kReleaseMsLow = 1.0f, kReleaseMsHigh = 30000.0f;
constexpr float kDelayMsLow = 1.0f, kDelayMsHigh = 3000.0f;
constexpr float kCutoffHzLow = 10.0f, kCutoffHzHigh = 20000.0f;
constexpr float kNotchLow = 0.25f, kNotchHigh = 4.0f;
constexpr float kResonanceHigh = 20.0f;
// Noise timbre runs from this value at 0 down to 0 at 1, another falling case.
constexpr float kNoiseDark = 0.99f;
constexpr float kVolumeDbLow = -200.0f, kVolumeDbHigh = 20.0f;
constexpr float kChorusDepthFull = 0.15f;
// Used for all three expected values of the osc 1 width case, so its five readings must all be
// equal.
constexpr float kUnchangedOsc1Width = 0.499f;  // oscillator 1's pulse width is fixed

// Range switch positions: below 0.2 the low-frequency range, else audio.
constexpr float kLowRange = 0.1f, kAudioRange = 0.5f;

// Two rows for oscillator 1 alone come first, then the loop adds each oscillator's rows;
// continuous indices step by kOscParamStride per oscillator while range switches step by
// kOscSwitchStride, and unit k is checked against the message's oscillatorIndex.
std::vector<ContinuousCase> oscillatorCases()
{
    // Coarse tune in the low range is read as a frequency from 0.03 to 30 Hz, with only the end
    // points checked.
    std::vector<ContinuousCase> cases = {
        {"osc 1 width: fixed pulse", kParamOsc1Width, kMailboxOscTuning, field<&ParamVyr7391::pulseWidth>,
         kUnchangedOsc1Width, kUnchangedOsc1Width, kUnchangedOsc1Width, 0},
        {"osc 1 coarse, low range: Hz",
         kParamOsc1CoarseTune,
         kMailboxOscTuning,
         field<&ParamVyr7391::fixedFrequency>,
         kLfoHzLow,
         kLfoHzHigh,
         kCurve,
         0,
         {{kParamOsc1Range, kLowRange}}},
    };
    const char* const names[] = {"osc 1", "osc 2", "osc 3"};
    for (int k = 0; k < 3; ++k)
    {
        // For oscillator 3 (k = 2), fine tune is kParamOsc1FineTune + 2 * kOscParamStride.
        const int base = k * kOscParamStride;
        auto name = [&](const char* what) { return std::string(names[k]) + " " + what; };
        // Oscillator 1's width is covered by the fixed-pulse row above.
        if (k > 0)
            cases.push_back({name("width"), kParamOsc1Width + base, kMailboxOscTuning, field<&ParamVyr7391::pulseWidth>,
                             kPulseWidest, kPulseNarrowest, kCurve, k});
        cases.push_back({name("fine tune"), kParamOsc1FineTune + base, kMailboxOscTuning, field<&ParamVyr7391::fine>,
                         kFineLow, kFineHigh, kCurve, k});
        // In the audio range coarse tune reads as a linear position, so 0.5 must read 0.5; the row
        // sets this oscillator's own range switch first.
        cases.push_back({name("coarse, audio range: position"),
                         kParamOsc1CoarseTune + base,
                         kMailboxOscTuning,
                         field<&ParamVyr7391::fixedFrequency>,
                         0.0f,
                         1.0f,
                         0.5f,
                         k,
                         {{kParamOsc1Range + k * kOscSwitchStride, kAudioRange}}});
        // All five amounts share one code and differ only in the levels slot they land in.
        cases.push_back(
            {name("FM 1 amount"), kParamOsc1Fm1Amount + base, kMailboxOscModAmounts, level<0>, 0.0f, 1.0f, kCurve, k});
        cases.push_back(
            {name("FM 2 amount"), kParamOsc1Fm2Amount + base, kMailboxOscModAmounts, level<1>, 0.0f, 1.0f, kCurve, k});
        cases.push_back(
            {name("FM 3 amount"), kParamOsc1Fm3Amount + base, kMailboxOscModAmounts, level<2>, 0.0f, 1.0f, kCurve, k});
        cases.push_back(
            {name("FM 4 amount"), kParamOsc1Fm4Amount + base, kMailboxOscModAmounts, level<3>, 0.0f, 1.0f, kCurve, k});
        cases.push_back(
            {name("PWM amount"), kParamOsc1PwmAmount + base, kMailboxOscModAmounts, level<4>, 0.0f, 1.0f, kCurve, k});
    }
    return cases;
}

// The cutoff is coarse times fine: each is read with the other held.
const std::vector<Setting> kNotchFilterAtTop = {{kParamFilterType, 0.1f}, {kParamFilterCoarseTune, 1.0f}};
// Fine tune at 0.5 leaves coarse tune spanning 10 Hz to 20000 Hz, so these expectations hold only
// if the fine factor there is 1.
const std::vector<Setting> kNotchFilterInTune = {{kParamFilterType, 0.1f}, {kParamFilterFineTune, 0.5f}};

// Resonance is read under two filter types (0.1 and 0.9) and must span 0 to 20 in both; the notch
// and amount rows need no prior settings and check no unit.
const ContinuousCase kFilterCases[] = {
    {"filter fine tune", kParamFilterFineTune, kMailboxFilter, field<&ParamVyr7391::cutoffFrequency>,
     kCutoffHzHigh* kFineLow, kCutoffHzHigh* kFineHigh, kCurve, kAnyUnit, kNotchFilterAtTop},
    {"filter coarse tune", kParamFilterCoarseTune, kMailboxFilter, field<&ParamVyr7391::cutoffFrequency>, kCutoffHzLow,
     kCutoffHzHigh, kCurve, kAnyUnit, kNotchFilterInTune},
    {"filter resonance", kParamFilterResonance, kMailboxFilter, field<&ParamVyr7391::resonance>, 0.0f, kResonanceHigh,
     kCurve, kAnyUnit, kNotchFilterInTune},
    {"filter resonance, 24 dB",
     kParamFilterResonance,
     kMailboxFilter,
     field<&ParamVyr7391::resonance>,
     0.0f,
     kResonanceHigh,
     kCurve,
     kAnyUnit,
     {{kParamFilterType, 0.9f}}},
    {"filter notch", kParamFilterNotch, kMailboxFilter, field<&ParamVyr7391::notchRatio>, kNotchLow, kNotchHigh,
     kCurve},
    {"filter audio in 1", kParamFilterIn1Amount, kMailboxFilterAudioAmounts, level<0>, 0.0f, 1.0f, kCurve},
    {"filter audio in 2", kParamFilterIn2Amount, kMailboxFilterAudioAmounts, level<1>, 0.0f, 1.0f, kCurve},
    {"filter audio in 3", kParamFilterIn3Amount, kMailboxFilterAudioAmounts, level<2>, 0.0f, 1.0f, kCurve},
    {"filter audio in 4", kParamFilterIn4Amount, kMailboxFilterAudioAmounts, level<3>, 0.0f, 1.0f, kCurve},
    {"filter audio in 5", kParamFilterIn5Amount, kMailboxFilterAudioAmounts, level<4>, 0.0f, 1.0f, kCurve},
    {"filter FM 1", kParamFilterFm1Amount, kMailboxFilterModAmounts, level<0>, 0.0f, 1.0f, kCurve},
    {"filter FM 2", kParamFilterFm2Amount, kMailboxFilterModAmounts, level<1>, 0.0f, 1.0f, kCurve},
    {"filter FM 3", kParamFilterFm3Amount, kMailboxFilterModAmounts, level<2>, 0.0f, 1.0f, kCurve},
};

// Envelope 1 goes out under kMailboxAdsr and envelope 2 under kMailboxAr, which uses only the
// attack and release slots; decay shares release's range of 1 to 30000 ms.
const ContinuousCase kEnvelopeAndAmplifierCases[] = {
    {"env 1 attack", kParamEnv1Attack, kMailboxAdsr, envTime<0>, kAttackMsLow, kAttackMsHigh, kCurve},
    {"env 1 decay", kParamEnv1Decay, kMailboxAdsr, envTime<1>, kReleaseMsLow, kReleaseMsHigh, kCurve},
    {"env 1 sustain", kParamEnv1Sustain, kMailboxAdsr, envTime<3>, 0.0f, 1.0f, 0.5f},
    {"env 1 release", kParamEnv1Release, kMailboxAdsr, envTime<2>, kReleaseMsLow, kReleaseMsHigh, kCurve},
    {"env 2 attack", kParamEnv2Attack, kMailboxAr, envTime<0>, kAttackMsLow, kAttackMsHigh, kCurve},
    {"env 2 release", kParamEnv2Release, kMailboxAr, envTime<2>, kReleaseMsLow, kReleaseMsHigh, kCurve},
    {"vca audio 1", kParamVcaIn1Amount, kMailboxVca, level<0>, 0.0f, 1.0f, kCurve},
    {"vca audio 2", kParamVcaIn2Amount, kMailboxVca, level<1>, 0.0f, 1.0f, kCurve},
    {"vca linear AM", kParamVcaAmLinAmount, kMailboxVca, level<2>, 0.0f, 1.0f, kCurve},
    {"vca exponential AM", kParamVcaAmExpAmount, kMailboxVca, level<3>, 0.0f, 1.0f, kCurve},
};

// Pan is linear with 0.5 at the middle; the follower time reads slot 0 of envelopeTimes.
const ContinuousCase kMixerAndSmallModuleCases[] = {
    {"mixer audio 1", kParamMixerIn1Amount, kMailboxMixer, level<0>, 0.0f, 1.0f, kCurve},
    {"mixer audio 2", kParamMixerIn2Amount, kMailboxMixer, level<1>, 0.0f, 1.0f, kCurve},
    {"mixer pan", kParamMixerPan, kMailboxMixer, level<2>, 0.0f, 1.0f, 0.5f},
    {"reverb left", kParamReverbLeft, kMailboxReverb, level<0>, 0.0f, 1.0f, kCurve},
    {"reverb right", kParamReverbRight, kMailboxReverb, level<1>, 0.0f, 1.0f, kCurve},
    {"follower time", kParamFollowerAmount, kMailboxFollower, envTime<0>, kFollowMsLow, kFollowMsHigh, kCurve},
    {"ring audio 1", kParamRingIn1Amount, kMailboxRingMod, level<0>, 0.0f, 1.0f, kCurve},
    {"ring audio 2", kParamRingIn2Amount, kMailboxRingMod, level<1>, 0.0f, 1.0f, kCurve},
    {"noise timbre", kParamNoiseTimbre, kMailboxNoise, level<0>, kNoiseDark, 0.0f, kCurve},
    {"noise level", kParamNoiseLevel, kMailboxNoise, level<1>, 0.0f, 1.0f, kCurve},
    {"s&h level", kParamSampleHoldLevel, kMailboxSampleHold, level<0>, 0.0f, 1.0f, kCurve},
    {"s&h rate", kParamSampleHoldRate, kMailboxSampleHold, field<&ParamVyr7391::rate>, kRateHzLow, kRateHzHigh, kCurve},
};

// Builds four processor units and four trackers; the name lambda turns ("vp", 0, "lag") into "vp 1
// lag".
std::vector<ContinuousCase> processorAndTrackingCases()
{
    std::vector<ContinuousCase> cases;
    auto name = [](const char* unit, int n, const char* what) {
        return std::string(unit) + " " + std::to_string(n + 1) + " " + what;
    };
    // For n = 2 the pair is channels 4 and 5, checked against the message's channelIndex.
    for (int n = 0; n < 4; ++n)
    {
        // A processor unit is two channels 2n and 2n + 1, sent in that
        // order: the mix sets the first channel's gain to the amount of
        // 1 - mix and the second's to the amount of mix; the AM amount goes
        // to them as symmetric amounts of x and 1 - x; the lag is the first
        // channel's time.
        cases.push_back({name("vp", n, "mix, first channel"), kParamVp1Mix + n, kMailboxVpInput,
                         field<&ParamVyr7391::gain>, 1.0f, 0.0f, kCurve, 2 * n});
        // Same index and code as the row above, but Send::Last picks the later send, the one for
        // channel 2n + 1.
        cases.push_back({name("vp", n, "mix, second channel"),
                         kParamVp1Mix + n,
                         kMailboxVpInput,
                         field<&ParamVyr7391::gain>,
                         0.0f,
                         1.0f,
                         kCurve,
                         2 * n + 1,
                         {},
                         Send::Last});
        // The lag row checks no unit, so any send of the lag code is read.
        cases.push_back(
            {name("vp", n, "lag"), kParamVp1Lag + n, kMailboxVpLag, envTime<0>, kFollowMsLow, kFollowMsHigh, kCurve});
        // AM is linear through 0 at the middle, running -1 to 1 on the first channel and mirrored,
        // 1 to -1, on the second.
        cases.push_back({name("vp", n, "AM, first channel"), kParamVp1Am + n, kMailboxVpGain,
                         field<&ParamVyr7391::gain>, -1.0f, 1.0f, 0.0f, 2 * n});
        cases.push_back({name("vp", n, "AM, second channel"),
                         kParamVp1Am + n,
                         kMailboxVpGain,
                         field<&ParamVyr7391::gain>,
                         1.0f,
                         -1.0f,
                         0.0f,
                         2 * n + 1,
                         {},
                         Send::Last});
    }
    for (int n = 0; n < 4; ++n)
    {
        // Tracker n checks channelIndex n; amount runs -1 to 1 through 0.
        cases.push_back(
            {name("track", n, "amount"), kParamTrack1Amount + n, kMailboxTracking, level<0>, -1.0f, 1.0f, 0.0f, n});
        cases.push_back({name("track", n, "smooth"), kParamTrack1Smooth + n, kMailboxTracking, envTime<0>, kFollowMsLow,
                         kFollowMsHigh, kCurve, n});
        // Exactly 0 stops the generator: rate 0.
        cases.push_back({name("track", n, "frequency"), kParamTrack1Frequency + n, kMailboxTracking,
                         field<&ParamVyr7391::rate>, 0.0f, kRateHzHigh, kCurve, n});
    }
    return cases;
}

// Vibrato delay rides on the LFO code in lfoValue3; chorus depth is linear, 0.075 at the middle;
// the chorus and delay dry/wet rows read the same wetLevel field under different codes.
const ContinuousCase kLfoAndEffectCases[] = {
    {"lfo speed", kParamLfoSpeed, kMailboxLfo, field<&ParamVyr7391::rate>, kRateHzLow, kRateHzHigh, kCurve},
    {"vibrato depth", kParamVibratoDepth, kMailboxVibratoDepth, level<0>, 0.0f, 1.0f, kCurve},
    {"vibrato delay", kParamVibratoDelay, kMailboxLfo, field<&ParamVyr7391::lfoValue3>, kDelayMsLow, kDelayMsHigh,
     kCurve},
    {"lfo AM amount", kParamLfoAmAmount, kMailboxLfo, level<2>, 0.0f, 1.0f, kCurve},
    {"chorus rate", kParamChorusRate, kMailboxChorus, field<&ParamVyr7391::chorusRate>, kLfoHzLow, kLfoHzHigh, kCurve},
    {"chorus depth", kParamChorusDepth, kMailboxChorus, field<&ParamVyr7391::chorusDepth>, 0.0f, kChorusDepthFull,
     kChorusDepthFull / 2},
    {"chorus dry/wet", kParamChorusDryWet, kMailboxChorus, field<&ParamVyr7391::wetLevel>, 0.0f, 1.0f, kCurve},
    {"delay feedback left", kParamDelayFeedbackLeft, kMailboxDelay, field<&ParamVyr7391::delayFeedbackLeft>, 0.0f, 1.0f,
     0.5f},
    {"delay feedback right", kParamDelayFeedbackRight, kMailboxDelay, field<&ParamVyr7391::delayFeedbackRight>, 0.0f,
     1.0f, 0.5f},
    {"delay dry/wet", kParamDelayDryWet, kMailboxDelay, field<&ParamVyr7391::wetLevel>, 0.0f, 1.0f, kCurve},
    {"delay time left", kParamDelayTimeLeft, kMailboxDelay, field<&ParamVyr7391::delayTimeLeft>, kDelayMsLow,
     kDelayMsHigh, kCurve},
    {"delay time right", kParamDelayTimeRight, kMailboxDelay, field<&ParamVyr7391::delayTimeRight>, kDelayMsLow,
     kDelayMsHigh, kCurve},
};

// Sixteen step rows come first, each from -1 to 1 with 0 at the middle and no unit checked; the
// sequencer's own controls are appended after them.
std::vector<ContinuousCase> sequencerCases()
{
    std::vector<ContinuousCase> cases;
    for (int n = 0; n < 16; ++n)
    {
        cases.push_back({"seq step " + std::to_string(n + 1), kParamSeqStep1 + n, kMailboxSeqStep,
                         field<&ParamVyr7391::stepValue>, -1.0f, 1.0f, 0.0f});
    }
    const ContinuousCase rest[] = {
        {"seq rate", kParamSeqRate, kMailboxSequencer, field<&ParamVyr7391::rate>, kRateHzLow, kRateHzHigh, kCurve},
        {"seq FM amount", kParamSeqFmAmount, kMailboxSequencer, level<0>, 0.0f, 1.0f, kCurve},
        {"seq PWM amount", kParamSeqPwmAmount, kMailboxSequencer, level<1>, -1.0f, 1.0f, 0.0f},
        {"seq pulse width", kParamSeqPulseWidth, kMailboxSequencer, field<&ParamVyr7391::pulseWidth>, kSeqWidthLow,
         kSeqWidthHigh, kCurve},
    };
    cases.insert(cases.end(), std::begin(rest), std::end(rest));
    return cases;
}

// Voice detune is read with poly mode set first; general volume reads gain in dB from -200 to 20,
// and general tune reads fine from the same code.
const ContinuousCase kPlayingCases[] = {
    {"portamento time", kParamPortamentoTime, kMailboxPortamento, field<&ParamVyr7391::portamentoTime>, kFollowMsLow,
     kFollowMsHigh, kCurve},
    {"external audio", kParamExtAudioAmount, kMailboxExternalIn, level<0>, 0.0f, 1.0f, kCurve},
    {"pitch bend", kParamPitchBend, kMailboxBend, field<&ParamVyr7391::bend>, -1.0f, 1.0f, 0.0f},
    {"mod wheel", kParamModWheel, kMailboxModWheel, field<&ParamVyr7391::modWheel>, 0.0f, 1.0f, 0.5f},
    {"general volume", kParamGeneralVolume, kMailboxMaster, field<&ParamVyr7391::gain>, kVolumeDbLow, kVolumeDbHigh,
     kCurve},
    {"general tune", kParamGeneralTune, kMailboxMaster, field<&ParamVyr7391::fine>, kFineLow, kFineHigh, kCurve},
    {"voice detune, poly",
     kParamVoiceDetune,
     kMailboxDetune,
     field<&ParamVyr7391::fine>,
     0.0f,
     1.0f,
     0.5f,
     kAnyUnit,
     {{kParamVoiceMode, 0.0f}}},
    {"coarse bender", kParamCoarseBender, kMailboxBendRange, field<&ParamVyr7391::bendRange>, 0.0f, 1.0f, 0.5f},
};

/// The unit a send addresses, by code.
long unitOf(long code, const ParamVyr7391& m)
{
    // Oscillator codes address an oscillator and processor and tracking codes a channel; any other
    // code yields kAnyUnit, so a row giving a unit for such a code would be compared against -1.
    switch (code)
    {
    case kMailboxOscTuning:
    case kMailboxOscModAmounts:
        return m.oscillatorIndex;
    case kMailboxVpInput:
    case kMailboxVpGain:
    case kMailboxTracking:
        return m.channelIndex;
    default:
        return kAnyUnit;
    }
}

// Combines the host fixture with googletest's parameter interface so that each table row runs as
// its own test.
struct ContinuousMapping : HostPlay, ::testing::WithParamInterface<ContinuousCase>
{};

TEST_P(ContinuousMapping, SendsItsCodeAndMovesItsField)
{
    const ContinuousCase& c = GetParam();
    // Stops at once if a row names an index the parameter table does not list as continuous.
    ASSERT_EQ(parameterInfo(c.index)->kind, ParameterKind::Continuous) << "index " << c.index;
    // A fresh plugin for each case, so settings made by earlier cases do not carry over.
    auto plugin = std::make_unique<RecordingPlugin>();
    // Recording is still off here, so the sends these settings cause are not captured.
    for (const Setting& s : c.before)
        plugin->setParameter(s.index, s.value);
    const float values[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    std::vector<float> read;
    for (float v : values)
    {
        SCOPED_TRACE(v);
        // Recording is switched on only around this one change, so only its own sends are
        // captured.
        plugin->sent.clear();
        plugin->recording = true;
        plugin->setParameter(c.index, v);
        plugin->recording = false;
        // Null when the change sent nothing under this code, which ends this case.
        const ParamVyr7391* sent = c.send == Send::First ? plugin->first(c.code) : plugin->last(c.code);
        ASSERT_NE(sent, nullptr) << "code " << c.code << " not sent";
        if (c.unit != kAnyUnit)
        {
            EXPECT_EQ(unitOf(c.code, *sent), c.unit);
        }
        read.push_back(c.read(*sent));
    }
    // Tolerance is 1e-4 relative above magnitude 1 and absolute below it: 2.0 at 20000 Hz, 1e-4 at
    // 0.5.
    const auto near = [](float expected) { return 1e-4f * std::fmax(1.0f, std::fabs(expected)); };
    EXPECT_NEAR(read.front(), c.at0, near(c.at0));
    EXPECT_NEAR(read.back(), c.at1, near(c.at1));
    if (!std::isnan(c.atHalf))
    {
        EXPECT_NEAR(read[2], c.atHalf, near(c.atHalf));
    }
    // Each reading is compared with the one before it, so all four steps must move the same way;
    // this is the only check on curved conversions between their ends.
    for (size_t i = 1; i < read.size(); ++i)
    {
        SCOPED_TRACE(values[i]);
        if (c.at1 > c.at0)
            EXPECT_GT(read[i], read[i - 1]);
        else if (c.at1 < c.at0)
            EXPECT_LT(read[i], read[i - 1]);
        else
            EXPECT_EQ(read[i], read[i - 1]);
    }
}

// googletest allows only letters, digits and underscores in test names, so "s&h rate" becomes
// "s_h_rate".
std::string caseName(const ::testing::TestParamInfo<ContinuousCase>& param)
{
    std::string name;
    for (char ch : param.param.name)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

// The case lists are built when the tests are registered, so a change to a list changes which
// tests exist.
INSTANTIATE_TEST_SUITE_P(Oscillators, ContinuousMapping, ::testing::ValuesIn(oscillatorCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Filter, ContinuousMapping, ::testing::ValuesIn(kFilterCases), caseName);
INSTANTIATE_TEST_SUITE_P(EnvelopesAndAmplifier, ContinuousMapping, ::testing::ValuesIn(kEnvelopeAndAmplifierCases),
                         caseName);
INSTANTIATE_TEST_SUITE_P(MixerAndSmallModules, ContinuousMapping, ::testing::ValuesIn(kMixerAndSmallModuleCases),
                         caseName);
INSTANTIATE_TEST_SUITE_P(ProcessorsAndTracking, ContinuousMapping, ::testing::ValuesIn(processorAndTrackingCases()),
                         caseName);
INSTANTIATE_TEST_SUITE_P(LfoAndEffects, ContinuousMapping, ::testing::ValuesIn(kLfoAndEffectCases), caseName);
INSTANTIATE_TEST_SUITE_P(Sequencer, ContinuousMapping, ::testing::ValuesIn(sequencerCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Playing, ContinuousMapping, ::testing::ValuesIn(kPlayingCases), caseName);

// Every continuous index in the parameter table must appear in at least one row; the ASSERT in
// each case already rejects rows that name an index of another kind.
TEST(ContinuousMappingCoverage, EveryContinuousIndexHasACase)
{
    std::vector<bool> covered(kParameterCount, false);
    // A generic lambda, so it accepts both the vectors returned by the builders and the fixed
    // arrays.
    auto mark = [&](const auto& cases) {
        for (const ContinuousCase& c : cases)
            covered[static_cast<size_t>(c.index)] = true;
    };
    mark(oscillatorCases());
    mark(kFilterCases);
    mark(kEnvelopeAndAmplifierCases);
    mark(kMixerAndSmallModuleCases);
    mark(processorAndTrackingCases());
    mark(kLfoAndEffectCases);
    mark(sequencerCases());
    mark(kPlayingCases);
    // Indices of other kinds are left unchecked here, since those parameters are not read through
    // this table.
    for (int index = 0; index < kParameterCount; ++index)
    {
        if (parameterInfo(index)->kind == ParameterKind::Continuous)
        {
            EXPECT_TRUE(covered[static_cast<size_t>(index)]) << "index " << index;
        }
    }
}

}  // namespace
}  // namespace hostplay
