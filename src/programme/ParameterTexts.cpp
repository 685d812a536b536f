/*
 * Builds the texts the host and the editor show for parameter indices: the host name, label and
 * raw display, the editor's long name, MIDI learnability, and the value text of an index.
 * parameterValueText reads the stored value from the caller's programme record through
 * readParameter. For many indices it also reads a companion switch in the same record (sync,
 * range, filter type, voice count), so one index's text can change when another word changes.
 * Every result is written into the caller's buffer through formatText or copyBounded.
 */
#include "ParameterTexts.h"

#include "ConversionCurves.h"
#include "ParameterTable.h"
#include "ProgrammeChunk.h"
#include "TextFormat.h"

#include <cmath>

namespace vyr
{
namespace
{
// Indices above 255 get neither a long name nor a value text; from 256 on the table has no long
// name either.
constexpr int kLastIndexWithText = 255;
// Only indices 0..177 can be MIDI-learned, which is everything below the first jack index.
constexpr int kMidiLearnLimit = 178;
// 171 gets its host name here when the table gives it none.
constexpr int kVoiceDetune = 171;

// Truncates toward zero into an int; values beyond any sensible range are
// clamped so that a damaged value cannot overflow the conversion.
int truncToInt(double v)
{
    // The comparison is false only for NaN, which reads as 0.
    if (!(v == v))
        return 0;
    // Clamping first keeps the cast to int defined; for example 3e9 gives 1000000000.
    if (v > 1e9)
        return 1000000000;
    if (v < -1e9)
        return -1000000000;
    return static_cast<int>(v);
}

// A two-position switch is on in the upper of two equal bands of 0..1.
bool on(float v)
{
    return switchBand(v, 2) == 1;
}

// "Tempo/n", "Tempo" or "Tempo*n" for the tempo band of x.
void tempoText(float x, char* out, size_t size)
{
    // A negative ParamToSyncLfo result is a division of the tempo and exactly 1 is the plain
    // tempo; anything else is a multiple. For example b = -2 gives "Tempo/2.0".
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
    // Every free-running rate uses the ParamToRateSampleHold curve, whichever module it belongs
    // to.
    if (synced)
        tempoText(x, out, size);
    else
        formatText(out, size, "%.2f Hz", static_cast<double>(ParamToRateSampleHold(x)));
}

// Each caller passes a switchBand count equal to its names array's length, so `band` stays inside
// the array.
void pick(char* out, size_t size, int band, const char* const* names)
{
    copyBounded(out, size, names[band]);
}

void filterFmText(float x, float jack, char* out, size_t size)
{
    const double y = ParamToAmount(x);
    const char* suffix = "";
    if (jack == kCableNotConnected)
    {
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
    // Seven names and six bounds: the name is the first bound y lies below, or the last name when
    // it lies below none. For example y = 0.25 passes 0.0833 and 0.215 and stops at 0.2987, giving
    // "Frequency * 3".
    const double y = ParamToAmount(x);
    if (synced)
    {
        static constexpr double kBounds[] = {0.0833, 0.215, 0.2987, 0.3804, 0.4654, 0.583};
        static constexpr const char* kNames[] = {"No Modulation",   "Frequency * 2",
                                                 "Frequency * 3",   "Frequency * 4",
                                                 "Frequency * 6",   "Frequency * 8",
                                                 "Frequency * 16"};
        int i = 0;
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
    // The windows are ascending. The first window whose low bound is at or above y gives the
    // approaching text; otherwise y below its high bound gives the on-target text. Above every
    // window there is no suffix. For example y = 0.2 is past the first window and at or below
    // 0.25916, so it gives "--> Frequency * 3".
    static constexpr Window kWindows[] = {
        {0.16166668, 0.17166667, " ( --> Frequency * 2 )", " ( ==  Frequency * 2)"},
        {0.25916, 0.26916, " ( -->  Frequency * 3)", " ( ==  Frequency * 3)"},
        {0.32833335, 0.33833334, " ( --> Frequency * 4)", " ( ==  Frequency * 4)"},
        {0.425827, 0.435827, " ( -->  Frequency * 6)", " ( ==  Frequency * 6)"},
        {0.495, 0.505, " ( --> Frequency * 8)", " ( ==  Frequency * 8)"},
        {0.6616667, 0.6716667, " ( --> Frequency * 16)", " ( ==  Frequency * 16)"},
    };
    const char* suffix = "";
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
    // Truncation maps 0..1 onto 0..47 semitones plus one. For example x = 0.5 gives 23, which is
    // "2 octaves", and x = 0.3 gives 14, which is "15 semi-tones".
    const int n = truncToInt(47.0 * static_cast<double>(x));
    switch (n)
    {
    // Only n = 0 takes the singular form.
    case 0: formatText(out, size, "%d semi-tone", 1); break;
    case 11: copyBounded(out, size, "1 octave"); break;
    case 23: copyBounded(out, size, "2 octaves"); break;
    case 35: copyBounded(out, size, "3 octaves"); break;
    case 47: copyBounded(out, size, "4 octaves"); break;
    default: formatText(out, size, "%d semi-tones", n + 1); break;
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
} // namespace

// The fallback "Param n" also covers indices outside 0..264.
void hostParameterName(int index, char* out, size_t size)
{
    const ParameterInfo* info = parameterInfo(index);
    if (info != nullptr && info->hostName != nullptr)
        copyBounded(out, size, info->hostName);
    else if (index == kVoiceDetune)
        copyBounded(out, size, "VoicDetu");
    else
        formatText(out, size, "Param %d", index);
}

// Every index gets the same label.
void hostParameterLabel(int, char* out, size_t size)
{
    copyBounded(out, size, " %");
}

// The host sees the raw normalised value, not the converted one that parameterValueText shows.
void hostParameterDisplay(float value, char* out, size_t size)
{
    formatText(out, size, "%.4f", static_cast<double>(value));
}

// Returns an empty literal rather than null, so callers may use the result directly.
const char* parameterLongName(int index)
{
    const ParameterInfo* info = parameterInfo(index);
    if (index > kLastIndexWithText || info == nullptr || info->longName == nullptr)
        return "";
    return info->longName;
}

bool isMidiLearnable(int index)
{
    return index >= 0 && index < kMidiLearnLimit;
}

// `out` starts as the empty text, so a false return leaves nothing from an earlier call.
bool parameterValueText(int index, const ParamProgramme& programme, char* out, size_t size)
{
    copyBounded(out, size, "");
    if (index < 0 || index > kLastIndexWithText)
        return false;
    const float x = readParameter(programme, index);
    // X reads a companion index of the same record; x is the index's own stored value.
    auto X = [&programme](int n) { return readParameter(programme, n); };
    auto f4 = [&](double v) { formatText(out, size, "%.4f", v); };

    // Indices shown through the ParamToAmount curve to four places.
    if (inList(index, {3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 19, 20, 21, 22, 23, 28, 29, 30, 31, 32,
                       34, 35, 42, 43, 44, 45, 46, 47, 49, 50, 52, 53, 85, 113}))
    {
        f4(ParamToAmount(x));
        return true;
    }
    // Indices whose stored value is shown as is.
    if (inList(index, {38, 55, 56, 62, 63, 64, 65, 74, 75, 76, 77, 83, 87, 89, 90, 112, 115, 171}))
    {
        f4(x);
        return true;
    }
    if ((index >= 66 && index <= 73) || index == 110)
    {
        f4(ParamToAmountSym(x));
        return true;
    }
    // Rates 78..81 pair with sync switches 143..146 in the same order; for example 80 reads 145.
    if (index >= 78 && index <= 81)
    {
        rateText(x, on(X(143 + index - 78)), out, size);
        return true;
    }
    if (index >= 92 && index <= 107)
    {
        // The value spans -24..+24 semitones, rounded half away from the middle. For example x =
        // 0.75 gives t = 12 and n = trunc(12.5) = 12.
        const float t = 48.0f * x - 24.0f;
        const int n = x < 0.5f ? truncToInt(t - 0.5f) : truncToInt(t + 0.5f);
        formatText(out, size, "%.4f : %+d semi-tone", static_cast<double>(x), n);
        return true;
    }
    if (index >= 147 && index <= 162)
    {
        // In three bands the lowest band reads as Bus 3.
        static constexpr const char* kBus[] = {"Bus 3 (reset/skip function)", "Bus 2", "Bus 1"};
        pick(out, size, switchBand(x, 3), kBus);
        return true;
    }

    switch (index)
    {
    case 0:
    case 8:
    case 16:
        formatText(out, size, "%.2f", static_cast<double>(ParamToWidth(x)));
        return true;
    case 1:
    case 9:
    case 17:
    case 117:
        f4(ParamToFineTune(x));
        return true;
    case 2:
    case 10:
    case 18:
    {
        // Oscillators 2, 10 and 18 map to range switches 118, 120 and 122 (for example 10 / 8 = 1,
        // which gives 120). Below 1/6 on that switch the coarse tune shows a frequency.
        const int rangeSwitch = 118 + (index / 8) * 2;  // 118, 120, 122
        if (static_cast<double>(X(rangeSwitch)) < 1.0 / 6.0)
            formatText(out, size, "%.4f Hz", static_cast<double>(ParamToCoarseTuneLfo(x)));
        else
            formatText(out, size, "%+d semi-tones", truncToInt(48.0 * static_cast<double>(x)) - 24);
        return true;
    }
    case 24:
    case 25:
        // 24 and 25 show the same frequency: the coarse value of 25 times the fine factor of 24.
        formatText(out, size, "%.4f Hz",
                   static_cast<double>(ParamToCoarseFreqFiltre(X(25)) * ParamToFineTune(X(24))));
        return true;
    case 26:
    {
        // The fifth band of the filter-type switch 124 ("Low Pass 24 dB") selects the ladder
        // resonance curve.
        const bool ladder = switchBand(X(124), 5) == 4;
        const float r = ladder ? ParamToResonnanceFiltreLadder(x) : ParamToResonnanceFiltre(x);
        formatText(out, size, "%.2f", static_cast<double>(0.05f * r));
        return true;
    }
    case 27:
        // A value within 0.005 of the middle is marked as the notch.
        formatText(out, size, (x > 0.495f && x < 0.505f) ? "%.4f (Notch)" : "%.4f",
                   static_cast<double>(ParamToNotchFreq(x)));
        return true;
    case 33:
        filterFmText(x, X(kParamFilterFm1Jack), out, size);
        return true;
    case 36:
    case 40:
        formatText(out, size, "%.2f mS", static_cast<double>(ParamToEnvAttack(x)));
        return true;
    case 37:
    case 39:
    case 41:
        formatText(out, size, "%.2f mS", static_cast<double>(ParamToEnvRelease(x)));
        return true;
    case 48:
    {
        const float p = ParamToPanoramique(x);
        // Pan shows complementary gains, so p = 0.3 gives Left 0.70 and Right 0.30.
        formatText(out, size, "Left:%.2f Right:%.2f", static_cast<double>(1.0f - p),
                   static_cast<double>(p));
        return true;
    }
    case 51:
        formatText(out, size, "%.2f mS", static_cast<double>(ParamToTempsSuiveur(x)));
        return true;
    case 54:
        formatText(out, size,
                   x < 0.25f  ? "Low Freq.Noise: %.2f"
                   : x < 0.5f ? "    Pink Noise: %.2f"
                              : "   White Noise: %.2f",
                   static_cast<double>(x));
        return true;
    case 57:
        // The sample-and-hold switch is on tempo sync in its lower position.
        rateText(x, !on(X(142)), out, size);
        return true;
    case 58:
    case 59:
    case 60:
    case 61:
    {
        // Each of 58..61 crossfades a pair of inputs; for example 60 gives first = 5, so inputs 5
        // and 6.
        const int first = 2 * (index - 58) + 1;  // inputs 1-2, 3-4, 5-6, 7-8
        formatText(out, size, "In %d:%.4f , In %d:%.4f", first, static_cast<double>(1.0f - x),
                   first + 1, static_cast<double>(x));
        return true;
    }
    case 82:
        rateText(x, on(X(141)), out, size);
        return true;
    case 84:
        // Delay time in milliseconds through ParamToDelaiMs, the same curve used for 136 and 137
        // when not synced.
        formatText(out, size, "%.2f ms", static_cast<double>(ParamToDelaiMs(x)));
        return true;
    case 86:
        formatText(out, size, "%.2f Hz", static_cast<double>(ParamToCoarseTuneLfo(x)));
        return true;
    case 88:
    case 91:
        f4(ParamToDryWet(x));
        return true;
    case 108:
        rateText(x, on(X(kParamSeqMidiSync)), out, size);
        return true;
    case 109:
        ratioAmountText(x, on(X(kParamSeqMidiSync)), out, size);
        return true;
    case 111:
        f4(ParamToWidthSeq(x));
        return true;
    case 114:
        f4(2.0f * x - 1.0f);
        return true;
    case 116:
        formatText(out, size, "%.2f dB", static_cast<double>(ParamTodBGain(x)));
        return true;
    case 118:
    case 120:
    case 122:
    {
        static constexpr const char* kRange[] = {"Low : 0.3 - 30 Hz", "2 octaves below",
                                                 "1 octave below", "Tuned", "1 octaves above"};
        pick(out, size, switchBand(x, 5), kRange);
        return true;
    }
    case 119:
        copyBounded(out, size, on(x) ? "Synchro 2 -> 1" : "Synchro Off");
        return true;
    case 124:
    {
        static constexpr const char* kTypes[] = {"Notch 12dB", "Band Pass 12 dB", "High Pass 12 dB",
                                                 "Low Pass 12 dB", "Low Pass 24 dB"};
        pick(out, size, switchBand(x, 5), kTypes);
        return true;
    }
    case 125:
        // Unlike its neighbours, 125 is read through readSwitch, which puts its upper position
        // only above 0.5.
        copyBounded(out, size, readSwitch(index, x) == 1 ? "S&H Trigg" : "KeyBoard Trigg");
        return true;
    case 126:
        copyBounded(out, size, on(x) ? "KeyBoard Trigg" : "S&H Trigg");
        return true;
    case 129:
        copyBounded(out, size, on(x) ? "Link 3-4 -> 1-2" : "Off");
        return true;
    case 130:
        copyBounded(out, size, on(x) ? "Link 5-6 -> 3-4" : "Off");
        return true;
    case 131:
        copyBounded(out, size, on(x) ? "Link 7-8 -> 5-6" : "Off");
        return true;
    case 136:
    case 137:
        // Both delay times follow the single sync switch 138.
        if (on(X(138)))
            tempoText(x, out, size);
        else
            formatText(out, size, "%.2f ms", static_cast<double>(ParamToDelaiMs(x)));
        return true;
    case 138:
    case 141:
    case 165:
        copyBounded(out, size, on(x) ? "Midi Sync" : "free");
        return true;
    case 142:
        // 142 reads the other way round from 138, 141 and 165: on means free.
        copyBounded(out, size, on(x) ? "free" : "Midi Sync");
        return true;
    case 163:
        copyBounded(out, size, on(x) ? "8/2" : "16/1");
        return true;
    case 164:
        copyBounded(out, size, on(x) ? "Random" : "Sequential");
        return true;
    case 168:
    case 174:
    case 176:
        copyBounded(out, size, on(x) ? "On" : "Off");
        return true;
    case 169:
    {
        static constexpr const char* kModes[] = {"Reset", "Off", "Skip"};
        pick(out, size, switchBand(x, 3), kModes);
        return true;
    }
    case 170:
        copyBounded(out, size, on(x) ? "Gate" : "Trigger");
        return true;
    case 172:
        // 172 is inverted too: on shows "Off".
        copyBounded(out, size, on(x) ? "Off" : "Keyboard Hold");
        return true;
    case 175:
        copyBounded(out, size, on(x) ? "Legato" : "Retrigg");
        return true;
    case 177:
        benderText(x, out, size);
        return true;
    case 253:
        switch (switchBand(x, 3))
        {
        case 0: copyBounded(out, size, "Polyphonic"); break;
        case 1:
            formatText(out, size, "Unison %d Voices",
                       truncToInt(static_cast<double>(X(kParamVoiceCount) + 1.0f)));
            break;
        default: copyBounded(out, size, "Monophonic"); break;
        }
        return true;
    case 255:
    {
        static constexpr const char* kRepeat[] = {"On", "Off", "Keyb Gate"};
        pick(out, size, switchBand(x, 3), kRepeat);
        return true;
    }
    default:
        // Indices with no text here, among them the jacks 178..252 and 254, return false with
        // `out` left empty.
        return false;
    }
}
} // namespace vyr
