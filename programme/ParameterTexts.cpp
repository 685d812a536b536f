/*
 * Turns parameter indices and stored programme values into the texts the host and the editor show.
 * Host names come from the parameter table, with fixed fallbacks, while the host label and display
 * ignore the index. parameterValueText reads the index's normalised value from the programme and
 * converts it to engine units with the ConversionCurves.h functions. It then picks a format.
 * Several texts also read another parameter from the same programme, such as a sync, range or mode
 * switch, so one value can read differently as those switches change. Every text goes into the
 * caller's buffer of the given size.
 */
#include "ParameterTexts.h"

#include "ConversionCurves.h"
#include "ParameterTable.h"
#include "ProgrammeChunk.h"
#include "TextFormat.h"

#include <cmath>

namespace vyr {
namespace {
// Highest index with a long name or value text; parameterLongName and parameterValueText both give
// nothing above it.
constexpr int kLastIndexWithText = kParamKeyboardRepeat;
// MIDI learn covers every index below the first jack parameter, so jack routings can never be
// learned.
constexpr int kMidiLearnLimit = kFirstJackParameter;

// Truncates toward zero into an int; values beyond any sensible range are
// clamped so that a damaged value cannot overflow the conversion.
int truncToInt(double v)
{
    // A NaN fails v == v and yields 0, so the cast below never sees it.
    if (!(v == v))
        return 0;
    // Clamping to ±1e9 keeps the cast inside int range, since static_cast of an out-of-range
    // double is undefined.
    if (v > 1e9)
        return 1000000000;
    if (v < -1e9)
        return -1000000000;
    return static_cast<int>(v);
}

// A two-position switch counts as on in the upper of switchBand's two bands.
bool on(float v)
{
    return switchBand(v, 2) == 1;
}

// "Tempo/n", "Tempo" or "Tempo*n" for the tempo band of x.
void tempoText(float x, char* out, size_t size)
{
    // A negative result is a division of the tempo: b = -2 prints "Tempo/2.0", b = 1 prints
    // "Tempo" and b = 3 prints "Tempo*3.0".
    const float b = ParamToSyncLfo(x);
    if (b < 0.0f)
        formatText(out, size, "Tempo/%.1f", static_cast<double>(-b));
    else if (b == 1.0f)
        formatText(out, size, "Tempo");
    else
        formatText(out, size, "Tempo*%.1f", static_cast<double>(b));
}

// A rate in Hz, or the tempo text while the module's sync is on.
void rateText(float x, bool synced, char* out, size_t size)
{
    // Synced rates show the tempo ratio from the same value instead of a frequency.
    if (synced)
        tempoText(x, out, size);
    else
        formatText(out, size, "%.2f Hz", static_cast<double>(ParamToRateSampleHold(x)));
}

void pick(char* out, size_t size, int band, const char* const* names)
{
    // Indexes names without a bounds check. Each caller passes switchBand with the count of its
    // own table (3 or 5), so band stays inside it.
    copyBounded(out, size, names[band]);
}

void filterFmText(float x, float jack, char* out, size_t size)
{
    const double y = ParamToAmount(x);
    const char* suffix = "";
    // The tuning hint only appears while the FM1 jack has no cable. With a cable plugged in, only
    // the amount is printed.
    if (jack == kCableNotConnected)
    {
        // Checked first, so 0.1105 reads as tuned even though it is also below 0.111.
        if (y > 0.11 && y < 0.112)
            suffix = " (** Tuned **)";
        else if (y < 0.111)
            suffix = " ( --> Tuned )";
        else if (y > 0.111)
            suffix = " ( <-- Tuned )";
    }
    formatText(out, size, "%.4f%s", y, suffix);
}

void ratioAmountText(float x, bool synced, char* out, size_t size)
{
    const double y = ParamToAmount(x);
    if (synced)
    {
        static constexpr double kBounds[] = {0.0833, 0.215, 0.2987, 0.3804, 0.4654, 0.583};
        static constexpr const char* kNames[] = {"No Modulation", "Frequency * 2", "Frequency * 3", "Frequency * 4",
                                                 "Frequency * 6", "Frequency * 8", "Frequency * 16"};
        int i = 0;
        // Stops at the first bound above y. For example, y = 0.25 passes 0.0833 and 0.215 and
        // stops at 0.2987 with i = 2, "Frequency * 3". A y past all six bounds gives i = 6, the
        // seventh name.
        while (i < 6 && !(y < kBounds[i]))
            ++i;
        copyBounded(out, size, kNames[i]);
        return;
    }
    // Approaching a ratio up to the lower bound, on it below the upper one;
    // the texts follow the amount.
    struct Window
    {
        double low;
        double high;
        const char* approaching;  // text after the amount
        const char* onTarget;
    };
    static constexpr Window kWindows[] = {
        {0.16166668, 0.17166667, " ( --> Frequency * 2 )", " ( ==  Frequency * 2)"},
        {0.25916, 0.26916, " ( -->  Frequency * 3)", " ( ==  Frequency * 3)"},
        {0.32833335, 0.33833334, " ( --> Frequency * 4)", " ( ==  Frequency * 4)"},
        {0.425827, 0.435827, " ( -->  Frequency * 6)", " ( ==  Frequency * 6)"},
        {0.495, 0.505, " ( --> Frequency * 8)", " ( ==  Frequency * 8)"},
        {0.6616667, 0.6716667, " ( --> Frequency * 16)", " ( ==  Frequency * 16)"},
    };
    const char* suffix = "";
    // The windows ascend, so the first one whose range has not been passed decides. For example, y
    // = 0.10 gets the "--> * 2" text, y = 0.165 gets "== * 2", and y = 0.20 gets "--> * 3". Past
    // 0.6716667 no suffix is added.
    for (const Window& w : kWindows)
    {
        if (y <= w.low)
        {
            suffix = w.approaching;
            break;
        }
        if (y < w.high)
        {
            suffix = w.onTarget;
            break;
        }
    }
    formatText(out, size, "%.4f%s", y, suffix);
}

void benderText(float x, char* out, size_t size)
{
    // Spreads 0..1 over 48 steps, 0..47, each shown as one more semitone. x = 0.1 gives 4.7,
    // truncated to 4, "5 semi-tones". x = 0.5 gives 23, "2 octaves".
    const int n = truncToInt(47.0 * static_cast<double>(x));
    switch (n)
    {
    case 0:
        formatText(out, size, "%d semi-tone", 1);
        break;
    case 11:
        copyBounded(out, size, "1 octave");
        break;
    case 23:
        copyBounded(out, size, "2 octaves");
        break;
    case 35:
        copyBounded(out, size, "3 octaves");
        break;
    case 47:
        copyBounded(out, size, "4 octaves");
        break;
    default:
        formatText(out, size, "%d semi-tones", n + 1);
        break;
    }
}

bool inList(int index, std::initializer_list<int> list)
{
    for (int i : list)
    {
        if (i == index)
            return true;
    }
    return false;
}
}  // namespace

// The table's host name wins. The detune index and every other index without one fall back to
// fixed texts.
void hostParameterName(int index, char* out, size_t size)
{
    const ParameterInfo* info = parameterInfo(index);
    if (info != nullptr && info->hostName != nullptr)
        copyBounded(out, size, info->hostName);
    else if (index == kParamVoiceDetune)
        copyBounded(out, size, "VoicDetu");
    else
        formatText(out, size, "Param %d", index);
}

void hostParameterLabel(int, char* out, size_t size)
{
    copyBounded(out, size, " %");
}

void hostParameterDisplay(float value, char* out, size_t size)
{
    formatText(out, size, "%.4f", static_cast<double>(value));
}

const char* parameterLongName(int index)
{
    const ParameterInfo* info = parameterInfo(index);
    // Gives "" rather than null, so callers can print the result directly.
    if (index > kLastIndexWithText || info == nullptr || info->longName == nullptr)
        return "";
    return info->longName;
}

bool isMidiLearnable(int index)
{
    return index >= 0 && index < kMidiLearnLimit;
}

bool parameterValueText(int index, const ParamProgramme& programme, char* out, size_t size)
{
    // Emptied first so that every false return leaves an empty string rather than earlier
    // contents.
    copyBounded(out, size, "");
    if (index < 0 || index > kLastIndexWithText)
        return false;
    const float x = readParameter(programme, index);
    // Reads any other parameter of the same programme, for texts that depend on a switch.
    auto X = [&programme](int n) { return readParameter(programme, n); };
    auto f4 = [&](double v) { formatText(out, size, "%.4f", v); };

    // The lists and ranges are tested before the switch. An index in one of them is shown by its
    // format here, and any switch case for it below would never be reached.
    if (inList(index, {kParamOsc1Fm1Amount,   kParamOsc1Fm2Amount,   kParamOsc1Fm3Amount,   kParamOsc1Fm4Amount,
                       kParamOsc1PwmAmount,   kParamOsc2Fm1Amount,   kParamOsc2Fm2Amount,   kParamOsc2Fm3Amount,
                       kParamOsc2Fm4Amount,   kParamOsc2PwmAmount,   kParamOsc3Fm1Amount,   kParamOsc3Fm2Amount,
                       kParamOsc3Fm3Amount,   kParamOsc3Fm4Amount,   kParamOsc3PwmAmount,   kParamFilterIn1Amount,
                       kParamFilterIn2Amount, kParamFilterIn3Amount, kParamFilterIn4Amount, kParamFilterIn5Amount,
                       kParamFilterFm2Amount, kParamFilterFm3Amount, kParamVcaIn1Amount,    kParamVcaIn2Amount,
                       kParamVcaAmLinAmount,  kParamVcaAmExpAmount,  kParamMixerIn1Amount,  kParamMixerIn2Amount,
                       kParamReverbLeft,      kParamReverbRight,     kParamRingIn1Amount,   kParamRingIn2Amount,
                       kParamLfoAmAmount,     kParamExtAudioAmount}))
    {
        f4(ParamToAmount(x));
        return true;
    }
    // These are shown as the raw normalised value with four decimals, without a conversion curve.
    if (inList(index,
               {kParamEnv1Sustain, kParamNoiseLevel, kParamSampleHoldLevel, kParamVp1Lag, kParamVp2Lag, kParamVp3Lag,
                kParamVp4Lag, kParamTrack1Smooth, kParamTrack2Smooth, kParamTrack3Smooth, kParamTrack4Smooth,
                kParamVibratoDepth, kParamChorusDepth, kParamDelayFeedbackLeft, kParamDelayFeedbackRight,
                kParamPortamentoTime, kParamModWheel, kParamVoiceDetune}))
    {
        f4(x);
        return true;
    }
    // Every index from kParamVp1Am through kParamTrack4Amount uses the symmetric amount curve.
    if ((index >= kParamVp1Am && index <= kParamTrack4Amount) || index == kParamSeqPwmAmount)
    {
        f4(ParamToAmountSym(x));
        return true;
    }
    if (index >= kParamTrack1Frequency && index <= kParamTrack4Frequency)
    {
        // Each tracking generator's sync switch sits at the same offset from kParamTrack1Sync as
        // its frequency from kParamTrack1Frequency.
        rateText(x, on(X(kParamTrack1Sync + index - kParamTrack1Frequency)), out, size);
        return true;
    }
    if (index >= kParamSeqStep1 && index <= kParamSeqStep16)
    {
        // Maps 0..1 to -24..+24 semitones, rounding half away from zero on each side. x = 0.75
        // gives t = 12, and trunc(12.5) = +12. x = 0.25 gives t = -12, and trunc(-12.5) = -12.
        const float t = 48.0f * x - 24.0f;
        const int n = x < 0.5f ? truncToInt(t - 0.5f) : truncToInt(t + 0.5f);
        formatText(out, size, "%.4f : %+d semi-tone", static_cast<double>(x), n);
        return true;
    }
    if (index >= kParamSeqBus1 && index <= kParamSeqBus16)
    {
        // The lowest band assigns a step to bus 3, whose role depends on kParamSeqBus3Mode.
        static constexpr const char* kBus[] = {"Bus 3 (reset/skip function)", "Bus 2", "Bus 1"};
        pick(out, size, switchBand(x, 3), kBus);
        return true;
    }

    switch (index)
    {
    case kParamOsc1Width:
    case kParamOsc2Width:
    case kParamOsc3Width:
        formatText(out, size, "%.2f", static_cast<double>(ParamToWidth(x)));
        return true;
    case kParamOsc1FineTune:
    case kParamOsc2FineTune:
    case kParamOsc3FineTune:
    case kParamGeneralTune:
        f4(ParamToFineTune(x));
        return true;
    case kParamOsc1CoarseTune:
    case kParamOsc2CoarseTune:
    case kParamOsc3CoarseTune:
    {
        // Finds the oscillator's range switch from the tune index. Below 1/6 the oscillator runs
        // as a low-frequency source and is shown in Hz. Otherwise x = 0.75 gives trunc(36) - 24 =
        // +12 semitones.
        const int rangeSwitch = kParamOsc1Range + (index / kOscParamStride) * kOscSwitchStride;
        if (static_cast<double>(X(rangeSwitch)) < 1.0 / 6.0)
            formatText(out, size, "%.4f Hz", static_cast<double>(ParamToCoarseTuneLfo(x)));
        else
            formatText(out, size, "%+d semi-tones", truncToInt(48.0 * static_cast<double>(x)) - 24);
        return true;
    }
    case kParamFilterFineTune:
    case kParamFilterCoarseTune:
        // Either tune index shows the same combined cutoff: the coarse frequency scaled by the
        // fine-tune factor.
        formatText(out, size, "%.4f Hz",
                   static_cast<double>(ParamToCoarseFreqFiltre(X(kParamFilterCoarseTune))
                                       * ParamToFineTune(X(kParamFilterFineTune))));
        return true;
    case kParamFilterResonance:
    {
        // The ladder curve applies only in the top band of the five filter types.
        const bool ladder = switchBand(X(kParamFilterType), 5) == 4;
        const float r = ladder ? ParamToResonnanceFiltreLadder(x) : ParamToResonnanceFiltre(x);
        formatText(out, size, "%.2f", static_cast<double>(0.05f * r));
        return true;
    }
    case kParamFilterNotch:
        // A narrow window around the centre, 0.495..0.505, is marked as the notch position.
        formatText(out, size, (x > 0.495f && x < 0.505f) ? "%.4f (Notch)" : "%.4f",
                   static_cast<double>(ParamToNotchFreq(x)));
        return true;
    case kParamFilterFm1Amount:
        filterFmText(x, X(kParamFilterFm1Jack), out, size);
        return true;
    case kParamEnv1Attack:
    case kParamEnv2Attack:
        formatText(out, size, "%.2f mS", static_cast<double>(ParamToEnvAttack(x)));
        return true;
    case kParamEnv1Decay:
    case kParamEnv1Release:
    case kParamEnv2Release:
        formatText(out, size, "%.2f mS", static_cast<double>(ParamToEnvRelease(x)));
        return true;
    case kParamMixerPan:
    {
        // The curve gives the right share p, and the left gets the rest. For example, p = 0.3
        // prints Left:0.70 Right:0.30.
        const float p = ParamToPanoramique(x);
        formatText(out, size, "Left:%.2f Right:%.2f", static_cast<double>(1.0f - p), static_cast<double>(p));
        return true;
    }
    case kParamFollowerAmount:
        formatText(out, size, "%.2f mS", static_cast<double>(ParamToTempsSuiveur(x)));
        return true;
    case kParamNoiseTimbre:
        formatText(out, size,
                   x < 0.25f      ? "Low Freq.Noise: %.2f"
                       : x < 0.5f ? "    Pink Noise: %.2f"
                                  : "   White Noise: %.2f",
                   static_cast<double>(x));
        return true;
    case kParamSampleHoldRate:
        // The sample-and-hold switch is on tempo sync in its lower position.
        rateText(x, !on(X(kParamSampleHoldMode)), out, size);
        return true;
    case kParamVp1Mix:
    case kParamVp2Mix:
    case kParamVp3Mix:
    case kParamVp4Mix:
    {
        const int first = 2 * (index - kParamVp1Mix) + 1;  // inputs 1-2, 3-4, 5-6, 7-8
        formatText(out, size, "In %d:%.4f , In %d:%.4f", first, static_cast<double>(1.0f - x), first + 1,
                   static_cast<double>(x));
        return true;
    }
    case kParamLfoSpeed:
        rateText(x, on(X(kParamLfoMode)), out, size);
        return true;
    case kParamVibratoDelay:
        formatText(out, size, "%.2f ms", static_cast<double>(ParamToDelaiMs(x)));
        return true;
    case kParamChorusRate:
        formatText(out, size, "%.2f Hz", static_cast<double>(ParamToCoarseTuneLfo(x)));
        return true;
    case kParamChorusDryWet:
    case kParamDelayDryWet:
        f4(ParamToDryWet(x));
        return true;
    case kParamSeqRate:
        rateText(x, on(X(kParamSeqMidiSync)), out, size);
        return true;
    case kParamSeqFmAmount:
        ratioAmountText(x, on(X(kParamSeqMidiSync)), out, size);
        return true;
    case kParamSeqPulseWidth:
        f4(ParamToWidthSeq(x));
        return true;
    case kParamPitchBend:
        // Centre 0.5 is no bend. For example, x = 0.25 prints -0.5000.
        f4(2.0f * x - 1.0f);
        return true;
    case kParamGeneralVolume:
        formatText(out, size, "%.2f dB", static_cast<double>(ParamTodBGain(x)));
        return true;
    case kParamOsc1Range:
    case kParamOsc2Range:
    case kParamOsc3Range:
    {
        static constexpr const char* kRange[] = {"Low : 0.3 - 30 Hz", "2 octaves below", "1 octave below", "Tuned",
                                                 "1 octaves above"};
        pick(out, size, switchBand(x, 5), kRange);
        return true;
    }
    case kParamOsc1Sync:
        copyBounded(out, size, on(x) ? "Synchro 2 -> 1" : "Synchro Off");
        return true;
    case kParamFilterType:
    {
        static constexpr const char* kTypes[] = {"Notch 12dB", "Band Pass 12 dB", "High Pass 12 dB", "Low Pass 12 dB",
                                                 "Low Pass 24 dB"};
        pick(out, size, switchBand(x, 5), kTypes);
        return true;
    }
    case kParamEnvStart:
        copyBounded(out, size, readSwitch(index, x) == 1 ? "S&H Trigg" : "KeyBoard Trigg");
        return true;
    case kParamEnvTrigger:
        copyBounded(out, size, on(x) ? "KeyBoard Trigg" : "S&H Trigg");
        return true;
    case kParamVp2Link:
        copyBounded(out, size, on(x) ? "Link 3-4 -> 1-2" : "Off");
        return true;
    case kParamVp3Link:
        copyBounded(out, size, on(x) ? "Link 5-6 -> 3-4" : "Off");
        return true;
    case kParamVp4Link:
        copyBounded(out, size, on(x) ? "Link 7-8 -> 5-6" : "Off");
        return true;
    case kParamDelayTimeLeft:
    case kParamDelayTimeRight:
        // The delay mode switch decides between a tempo ratio and milliseconds for both channels.
        if (on(X(kParamDelayMode)))
            tempoText(x, out, size);
        else
            formatText(out, size, "%.2f ms", static_cast<double>(ParamToDelaiMs(x)));
        return true;
    case kParamDelayMode:
    case kParamLfoMode:
    case kParamSeqMidiSync:
        copyBounded(out, size, on(x) ? "Midi Sync" : "free");
        return true;
    case kParamSampleHoldMode:
        // The sample-and-hold switch reads the other way round from the other mode switches: its
        // upper band is free running.
        copyBounded(out, size, on(x) ? "free" : "Midi Sync");
        return true;
    case kParamSeqStepSize:
        copyBounded(out, size, on(x) ? "8/2" : "16/1");
        return true;
    case kParamSeqRandom:
        copyBounded(out, size, on(x) ? "Random" : "Sequential");
        return true;
    case kParamSeqOnOff:
    case kParamPortamento:
    case kParamA440:
        copyBounded(out, size, on(x) ? "On" : "Off");
        return true;
    case kParamSeqBus3Mode:
    {
        static constexpr const char* kModes[] = {"Reset", "Off", "Skip"};
        pick(out, size, switchBand(x, 3), kModes);
        return true;
    }
    case kParamSeqTrigMode:
        copyBounded(out, size, on(x) ? "Gate" : "Trigger");
        return true;
    case kParamKeyboardHold:
        copyBounded(out, size, on(x) ? "Off" : "Keyboard Hold");
        return true;
    case kParamPlayingMode:
        copyBounded(out, size, on(x) ? "Legato" : "Retrigg");
        return true;
    case kParamCoarseBender:
        benderText(x, out, size);
        return true;
    case kParamVoiceMode:
        switch (switchBand(x, 3))
        {
        case kParamOsc1Width:
            copyBounded(out, size, "Polyphonic");
            break;
        case kParamOsc1FineTune:
            // The voice count is shown one higher than its stored value, truncated to an int.
            formatText(out, size, "Unison %d Voices", truncToInt(static_cast<double>(X(kParamVoiceCount) + 1.0f)));
            break;
        default:
            copyBounded(out, size, "Monophonic");
            break;
        }
        return true;
    case kParamKeyboardRepeat:
    {
        static constexpr const char* kRepeat[] = {"On", "Off", "Keyb Gate"};
        pick(out, size, switchBand(x, 3), kRepeat);
        return true;
    }
    default:
        // Indices up to the limit without a case, such as jack parameters, return false with the
        // empty text.
        return false;
    }
}
}  // namespace vyr
