/*
 * Writes and reads the patch text of a programme, keyword by parameter index in ascending order,
 * with the keyword and output-name tables below serving both directions. writePatchText writes the
 * three header names and each attribute, then for every index a plain number, a jack's output
 * name, four scrambler pieces or a curve's point list. readPatchText scans tokens, lets name
 * lines, comments and attributes through until the first other token, then uses patchKeywordType
 * to choose how the value after each keyword is read. The reader stops at the first value it
 * cannot read, and sanitiseProgramme runs on the record in every case.
 */
#include "PatchText.h"

#include "CCPFileIO.h"
#include "CPreset.h"
#include "Encoder.h"
#include "NumberText.h"
#include "ParameterTable.h"
#include "ProgrammeChunk.h"
#include "TextFormat.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vyr {
namespace {
// Highest index the writer visits and patchKeyword answers for; 264 is never written.
constexpr int kLastWrittenIndex = 263;
// Scrambled indices are the multiples of 11 from 0 up to 117, that is 0, 11, ..., 110: eleven
// indices.
constexpr int kScrambleStep = 11;
constexpr int kLastScrambledIndex = 117;
constexpr int kFirstCurveKeyword = kParamReloadCurve0;
// Length of kOutputNames; only stored jack values 0..62 name an output.
constexpr long kOutputCount = 63;
// Identifier stored for DUMMY_PLUG, which patchOutputName turns back into that name.
constexpr long kDummyPlugOutput = -2;

const char* const kNone = "None";
const char* const kDummyPlug = "DUMMY_PLUG";
const char* const kAttributeTag = "@ATTR";
const char* const kNameLine = "Nom";

// Keywords by parameter index 0..264 (null: none written).
// clang-format off
const char* const kKeywords[kParameterCount] = {
    "WIDTH_OSC1", "FINE_TUNE_OSC1", "COARSE_TUNE_OSC1", "AMOUNT_FM1_OSC1", "AMOUNT_FM2_OSC1", "AMOUNT_FM3_OSC1",
    "AMOUNT_FM4_OSC1", "AMOUNT_PWM_OSC1", "WIDTH_OSC2", "FINE_TUNE_OSC2", "COARSE_TUNE_OSC2", "AMOUNT_FM1_OSC2",
    "AMOUNT_FM2_OSC2", "AMOUNT_FM3_OSC2", "AMOUNT_FM4_OSC2", "AMOUNT_PWM_OSC2", "WIDTH_OSC3", "FINE_TUNE_OSC3",
    "COARSE_TUNE_OSC3", "AMOUNT_FM1_OSC3", "AMOUNT_FM2_OSC3", "AMOUNT_FM3_OSC3", "AMOUNT_FM4_OSC3", "AMOUNT_PWM_OSC3",
    "FINE_TUNE_FILTER", "COARSE_TUNE_FILTER", "RESONANCE_FILTER", "NOTCH_FREQ_FILTER", "AMOUNT_AUDIO1_FILTER", "AMOUNT_AUDIO2_FILTER",
    "AMOUNT_AUDIO3_FILTER", "AMOUNT_AUDIO4_FILTER", "AMOUNT_AUDIO5_FILTER", "AMOUNT_FM1_FILTER", "AMOUNT_FM2_FILTER", "AMOUNT_FM3_FILTER",
    "ATTACK_ENVELOPPE1", "DECAY_ENVELOPPE1", "SUSTAIN_ENVELOPPE1", "RELEASE_ENVELOPPE1", "ATTACK_ENVELOPPE2", "RELEASE_ENVELOPPE2",
    "AMOUNT_AUDIO1_VCA", "AMOUNT_AUDIO2_VCA", "AMOUNT_AM_LIN_VCA", "AMOUNT_AM_EXP_VCA", "AMOUNT_AUDIO1_MIXER", "AMOUNT_AUDIO2_MIXER",
    "AMOUNT_PAN_MIXER", "AMOUNT_LEFT_REVERB", "AMOUNT_RIGHT_REVERB", "AMOUNT_AUDIO_ENV_FOLLOW", "AMOUNT_AUDIO1_RINGMOD", "AMOUNT_AUDIO2_RINGMOD",
    "CUTOFFF_NOISE", "LEVEL_NOISE", "LEVEL_SAMPLE_HOLD", "RATE_SAMPLE_HOLD", "MIXE_1_2_VOLTAGE_PROCESSOR", "MIXE_3_4_VOLTAGE_PROCESSOR",
    "MIXE_5_6_VOLTAGE_PROCESSOR", "LEVEL_7_VOLTAGE_PROCESSOR", "LAG_1_2_VOLTAGE_PROCESSOR", "LAG_3_4_VOLTAGE_PROCESSOR", "LAG_5_6_VOLTAGE_PROCESSOR", "LAG_7_VOLTAGE_PROCESSOR",
    "AMOUNT_AM_1_VOLTAGE_PROCESSOR", "AMOUNT_AM_3_VOLTAGE_PROCESSOR", "AMOUNT_AM_5_VOLTAGE_PROCESSOR", "AMOUNT_AM_7_VOLTAGE_PROCESSOR", "AMOUNT_1_TRACKING", "AMOUNT_2_TRACKING",
    "AMOUNT_3_TRACKING", "AMOUNT_4_TRACKING", "SMOOTH_1_TRACKING", "SMOOTH_2_TRACKING", "SMOOTH_3_TRACKING", "SMOOTH_4_TRACKING",
    "FREQ_1_TRACKING", "FREQ_2_TRACKING", "FREQ_3_TRACKING", "FREQ_4_TRACKING", "SPEED_LFO", "DEPTH_VIBRATO",
    "DELAI_VIBRATO", "AMOUNT_AM_LFO", "RATE_CHORUS", "DEPTH_CHORUS", "DRY_WET_CHORUS", "FEEDBACK_LEFT_DELAY",
    "FEEDBACK_RIGHT_DELAY", "DRY_WET_DELAY", "SET_PAS1_SEQUENCEUR", "SET_PAS2_SEQUENCEUR", "SET_PAS3_SEQUENCEUR", "SET_PAS4_SEQUENCEUR",
    "SET_PAS5_SEQUENCEUR", "SET_PAS6_SEQUENCEUR", "SET_PAS7_SEQUENCEUR", "SET_PAS8_SEQUENCEUR", "SET_PAS9_SEQUENCEUR", "SET_PAS10_SEQUENCEUR",
    "SET_PAS11_SEQUENCEUR", "SET_PAS12_SEQUENCEUR", "SET_PAS13_SEQUENCEUR", "SET_PAS14_SEQUENCEUR", "SET_PAS15_SEQUENCEUR", "SET_PAS16_SEQUENCEUR",
    "RATE_SEQUENCEUR", "AMOUNT_FM_SEQUENCEUR", "AMOUNT_PWM_SEQUENCEUR", "WIDTH_SEQUENCEUR", "PORTAMENTO", "AMOUNT_EXTERNAL_AUDIO",
    nullptr, nullptr,  // 114, 115: pitch bend and modulation wheel
    "VOLUME_GENERAL", "TUNE_GENERAL", "RANGE_OSC1", "SYNCHRO_OSC1", "RANGE_OSC2", "SYNCHRO_OSC2",
    "RANGE_OSC3", "SYNCHRO_OSC3", "TYPE_FILTER", "START_ENVELOPPES", "CHOIX_TRIGG_ENVELOPPES", "SELECT_DC_RINGMOD",
    "SELECT_HQ_RINGMOD", "LINK_3_4_VOLTAGE_PROCESSOR", "LINK_5_6_VOLTAGE_PROCESSOR", "LINK_7_VOLTAGE_PROCESSOR", "INV_1_2_VOLTAGE_PROCESSOR", "INV_3_4_VOLTAGE_PROCESSOR",
    "INV_5_6_VOLTAGE_PROCESSOR", "INV_7_VOLTAGE_PROCESSOR", "TIME_LEFT_DELAY", "TIME_RIGHT_DELAY", "SYNCHRO_DELAY", "ON_DELAY",
    "ON_CHORUS", "SYNCHRO_LFO", "SYNCHRO_SAMPLE_HOLD", "SYNCHRO_1_TRACKING", "SYNCHRO_2_TRACKING", "SYNCHRO_3_TRACKING", "SYNCHRO_4_TRACKING",
    "SWITCH_PAS1_SEQUENCEUR", "SWITCH_PAS2_SEQUENCEUR", "SWITCH_PAS3_SEQUENCEUR", "SWITCH_PAS4_SEQUENCEUR",
    "SWITCH_PAS5_SEQUENCEUR", "SWITCH_PAS6_SEQUENCEUR", "SWITCH_PAS7_SEQUENCEUR", "SWITCH_PAS8_SEQUENCEUR",
    "SWITCH_PAS9_SEQUENCEUR", "SWITCH_PAS10_SEQUENCEUR", "SWITCH_PAS11_SEQUENCEUR", "SWITCH_PAS12_SEQUENCEUR",
    "SWITCH_PAS13_SEQUENCEUR", "SWITCH_PAS14_SEQUENCEUR", "SWITCH_PAS15_SEQUENCEUR", "SWITCH_PAS16_SEQUENCEUR",
    "SELECT_16_SEQUENCEUR", "SELECT_RANDOM_SEQUENCEUR", "SYNCHRO_SEQUENCEUR",
    nullptr, nullptr, nullptr,  // 166..168: sequencer buttons
    "SKIP_RESET_SEQUENCEUR", "SEQ_START", "VOICE_DETUNE", "KEYBOARD_HOLD",
    nullptr,  // 173
    "PORTAMENTO_ON", "LEGATO_ON",
    nullptr,  // 176: reference tone
    "COARSE_BENDER_OSC",
    // 178..252: jacks, with the amplifier's mode switches at 207 and 208
    "IN_FM1_OSC1", "IN_FM2_OSC1", "IN_FM3_OSC1", "IN_FM4_OSC1",
    "IN_PWM_OSC1", "IN_FM1_OSC2", "IN_FM2_OSC2", "IN_FM3_OSC2",
    "IN_FM4_OSC2", "IN_PWM_OSC2", "IN_FM1_OSC3", "IN_FM2_OSC3",
    "IN_FM3_OSC3", "IN_FM4_OSC3", "IN_PWM_OSC3", "IN_AUDIO1_FILTER",
    "IN_AUDIO2_FILTER", "IN_AUDIO3_FILTER", "IN_AUDIO4_FILTER", "IN_AUDIO5_FILTER",
    "IN_FM1_FILTER", "IN_FM2_FILTER", "IN_FM3_FILTER", "IN_TRIGG_ENVELOPPE_ADSR",
    "IN_TRIGG_ENVELOPPE_ALL", "IN_AUDIO1_VCA", "IN_AUDIO2_VCA", "IN_AM_LIN_VCA", "IN_AM_EXP_VCA",
    "MODE_AM1_VCA", "MODE_AM2_VCA",
    "IN_AUDIO1_MIXER", "IN_AUDIO2_MIXER", "IN_LEFT_MIXER", "IN_RIGHT_MIXER",
    "IN_PAN_MIXER", "IN_AUDIO_REVERB", "IN_AUDIO_ENV_FOLLOW", "IN_AUDIO1_RINGMOD",
    "IN_AUDIO2_RINGMOD", "IN_AUDIO_SAMPLE_HOLD", "IN_CLOCK_SAMPLE_HOLD", "IN_A_ELECT_SWITCH",
    "IN_B_ELECT_SWITCH", "IN_CLK_ELECT_SWITCH", "IN_1_VOLTAGE_PROCESSOR", "IN_2_VOLTAGE_PROCESSOR",
    "IN_3_VOLTAGE_PROCESSOR", "IN_4_VOLTAGE_PROCESSOR", "IN_5_VOLTAGE_PROCESSOR",
    "IN_6_VOLTAGE_PROCESSOR", "IN_7_VOLTAGE_PROCESSOR", "IN_8_VOLTAGE_PROCESSOR",
    "IN_AM_1_VOLTAGE_PROCESSOR", "IN_AM_3_VOLTAGE_PROCESSOR", "IN_AM_5_VOLTAGE_PROCESSOR", "IN_AM_7_VOLTAGE_PROCESSOR",
    "IN_1_TRACKING", "IN_2_TRACKING", "IN_3_TRACKING", "IN_4_TRACKING",
    "IN_EXTERNE_VIBRATO", "IN_AM_LFO",
    "IN_KEYBOARD_SEQUENCEUR", "IN_CLOCK_FM_SEQUENCEUR", "IN_CLOCK_PWM_SEQUENCEUR", "IN_A_SEQUENCEUR",
    "IN_B_SEQUENCEUR", "IN_TRIGG_ON_SEQUENCEUR", "IN_TRIGG_OFF_SEQUENCEUR", "IN_TRIGG_ON_OFF_SEQUENCEUR",
    "IN_TRIGG_STEP_SEQUENCEUR", "IN_TRIGG_RESET_SEQUENCEUR", "IN_TRIGG_PORTAMENTO", "IN_LATCH_KEYBOARD",
    "MONO_UNI_POLY", "NBR_VOICES", "KEYB_AUTO_REPEAT",
    nullptr, nullptr, nullptr,  // 256..258: selection, read only (below)
    "COURBE1_TRACKING", "COURBE2_TRACKING", "COURBE3_TRACKING", "COURBE4_TRACKING",
    "TRAPPE_EFFETS",
    nullptr,  // 264: MIDI channel
};

// Keywords the reader accepts for the selection indices 256..258.
const char* const kSelectionKeywords[3] = {"FICHIER_MENU", "BANQUE_MENU", "INSTRUMENT_MENU"};

// Output names by engine output identifier 0..62. The sync outputs 4, 9 and
// 14 carry names of their own so that a cable from them saves as itself.
const char* const kOutputNames[kOutputCount] = {
    "OUTPUT_SINE_OSC1", "OUTPUT_SAW_OSC1", "OUTPUT_TRIANGLE_OSC1", "OUTPUT_SQUARE_OSC1", "OUTPUT_SYNC_OSC1",
    "OUTPUT_SINE_OSC2", "OUTPUT_SAW_OSC2", "OUTPUT_TRIANGLE_OSC2", "OUTPUT_SQUARE_OSC2", "OUTPUT_SYNC_OSC2",
    "OUTPUT_SINE_OSC3", "OUTPUT_SAW_OSC3", "OUTPUT_TRIANGLE_OSC3", "OUTPUT_SQUARE_OSC3", "OUTPUT_SYNC_OSC3",
    "OUTPUT_FILTER", "OUTPUT_ENVELOPPE1", "OUTPUT_ENVELOPPE2", "OUTPUT_VCA",
    "OUTPUT_MIXER_LEFT", "OUTPUT_MIXER_RIGHT", "OUTPUT_RIGHT", "OUTPUT_LEFT",
    "OUTPUT_REVERB", "OUTPUT_EXTERNAL_AUDIO", "OUTPUT_ENV_FOLLOW", "OUTPUT_RINGMOD", "OUTPUT_NOISE",
    "OUTPUT_CLOCK_SAMPLE_HOLD", "OUTPUT_SAMPLE_HOLD", "OUTPUT_ELECT_SWITCH",
    "OUTPUT_1_2_VOLTAGE_PROCESSOR", "OUTPUT_3_4_VOLTAGE_PROCESSOR", "OUTPUT_5_6_VOLTAGE_PROCESSOR", "OUTPUT_7_VOLTAGE_PROCESSOR",
    "OUTPUT_1_TRACKING", "OUTPUT_2_TRACKING", "OUTPUT_3_TRACKING", "OUTPUT_4_TRACKING",
    "OUTPUT_SINE_LFO", "OUTPUT_SAW_LFO", "OUTPUT_SQUARE_LFO", "OUTPUT_SQUARE_MONO_LFO", "OUTPUT_TRIANGLE_LFO",
    "OUTPUT_GATE_BUS1_SEQUENCER", "OUTPUT_GATE_BUS2_SEQUENCER", "OUTPUT_GATE_BUS3_SEQUENCER", "OUTPUT_CLOCK_GATE_SEQUENCER",
    "OUTPUT_CLOCK_SEQUENCER", "OUTPUT_POSITION1_SEQUENCER", "OUTPUT_QUANTIZED_A_SEQUENCER", "OUTPUT_QUANTIZED_B_SEQUENCER",
    "OUTPUT_A_SEQUENCER", "OUTPUT_B_SEQUENCER", "OUTPUT_KEYBOARD_VOLTAGE1", "OUTPUT_KEYBOARD_VOLTAGE4",
    "OUTPUT_KEYBOARD_TRIGG", "OUTPUT_KEYBOARD_GATE", "OUTPUT_VELOCITE", "OUTPUT_AFTERTOUCH",
    "OUTPUT_MOLETTE", "OUTPUT_PITCHBEND", "OUTPUT_FOOT_SWITCH",
};
// clang-format on

struct OutputAlias
{
    const char* name;
    long output;
};
// Extra spellings the reader accepts for outputs 56 and 57; patchOutputName never writes them, so
// a file using them saves back under OUTPUT_KEYBOARD_TRIGG and OUTPUT_KEYBOARD_GATE.
const OutputAlias kOutputAliases[] = {{"OUTPUT_KEYB_TRIGG", 56}, {"OUTPUT_KEYB_GATE", 57}};

// The two amplifier mode switches lie inside the jack range but hold plain numbers, so they are
// left out here and written and read as numbers.
bool isJackIndex(int index)
{
    return index >= kFirstJackParameter && index <= kLastJackParameter && index != kParamVcaMode1
        && index != kParamVcaMode2;
}

bool isCurveIndex(int index)
{
    return index >= kParamReloadCurve0 && index <= kParamReloadCurve3;
}

// One line through the working buffer; a line cut by the buffer still ends
// with its line feed.
void writeLine(CCPFileIO& file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void writeLine(CCPFileIO& file, const char* format, ...)
{
    char line[kPatchLineSize];
    va_list args;
    va_start(args, format);
    int length = formatTextV(line, sizeof line, format, args);
    va_end(args);
    // When formatTextV reports a length of 111 or more, only 111 bytes go out and the last one
    // becomes the line feed: a 150-character line keeps its first 110 characters plus the line
    // feed.
    if (length >= kPatchLineSize - 1)
    {
        length = kPatchLineSize - 1;
        line[length - 1] = '\n';
    }
    file.Write(line, 1, length);
}

// Stores a value in the word of an index, exactly as given.
void assign(ParamProgramme& programme, long index, float value)
{
    // An index without a storage word (parameterWord below zero) is dropped without a trace.
    const int word = parameterWord(static_cast<int>(index));
    if (word >= 0)
        programme.params[word] = value;
}

bool isFinite(float value)
{
    return std::isfinite(value);
}

// A scrambled value: one token, either a decimal number with a point or the
// first piece followed by three "KEYWORD piece" lines.
bool readScrambled(CCPFileIO& file, float& value)
{
    char token[kPatchTokenSize];
    if (file.ScanString(token, sizeof token) != CCPFileIO::kOk || token[0] == '\0')
        return false;
    const size_t length = std::strlen(token);
    // A point marks a plain decimal number, so a scrambled index also accepts a value written as a
    // number; text that does not parse gives 0.
    if (std::strchr(token, '.') != nullptr)
    {
        double parsed = 0.0;
        if (!parseLeadingDouble(token, length, parsed))
            parsed = 0.0;
        value = static_cast<float>(parsed);
        return true;
    }
    int pieces[4] = {0, 0, 0, 0};
    // Only outOfRange counts as a failure of the first piece; other parse results go on with
    // pieces[0] as it stands.
    if (parseLeadingInt(token, length, pieces[0]) == NumberParse::outOfRange)
        return false;
    // The caller consumed the first keyword; each further piece comes as a keyword, whose text is
    // not checked, then an integer, matching the four lines writePatchText writes.
    for (int n = 1; n < 4; ++n)
    {
        char keyword[kPatchTokenSize];
        if (file.ScanString(keyword, sizeof keyword) != CCPFileIO::kOk || file.ScanInt(&pieces[n]) != CCPFileIO::kOk)
            return false;
    }
    // The caller still checks that the decoded value is finite before storing it.
    Encoder::getInstance().decodeFloat(pieces[0], pieces[1], pieces[2], pieces[3], value);
    return true;
}
}  // namespace

const char* patchKeyword(int index)
{
    // Negative indices and 264 or more answer null without reading the table.
    if (index < 0 || index > kLastWrittenIndex)
        return nullptr;
    return kKeywords[index];
}

long patchKeywordType(const char* keyword, long& index)
{
    index = -1;
    if (keyword == nullptr)
        return -1;
    // The first index of each keyword, looked up by its text (a patch text
    // names every parameter).
    static const std::unordered_map<std::string_view, int> indexOf = [] {
        std::unordered_map<std::string_view, int> map;
        for (int i = 0; i < kParameterCount; ++i)
            if (kKeywords[i] != nullptr)
                map.emplace(kKeywords[i], i);
        return map;
    }();
    // A known keyword is sorted by its index: jack first, then curve, else a number.
    if (const auto found = indexOf.find(keyword); found != indexOf.end())
    {
        const int i = found->second;
        index = i;
        if (isJackIndex(i))
            return 0;
        // Curves 0..3 answer -2..-5, so kParamReloadCurve0 + 2 gives -4, which the reader turns
        // back into curve 2 with -2 - type.
        if (isCurveIndex(i))
            return -2 - (i - kFirstCurveKeyword);
        return -1;
    }
    // The selection keywords are not in the table; they are read as numbers into kParamSelectBank
    // + 0..2.
    for (int n = 0; n < 3; ++n)
    {
        if (std::strcmp(kSelectionKeywords[n], keyword) == 0)
        {
            index = kParamSelectBank + n;
            return -1;
        }
    }
    // An unknown keyword also answers -1, but with index left at -1; the reader tells it from a
    // number by that index.
    return -1;
}

bool isScrambledPatchIndex(int index)
{
    return index >= 0 && index <= kLastScrambledIndex && index % kScrambleStep == 0;
}

long patchOutputIndex(const char* name)
{
    if (name == nullptr)
        return -1;
    // Matches are exact and case-sensitive; "None" is in neither table, so it falls through to -1.
    for (long output = 0; output < kOutputCount; ++output)
        if (std::strcmp(kOutputNames[output], name) == 0)
            return output;
    for (const OutputAlias& alias : kOutputAliases)
        if (std::strcmp(alias.name, name) == 0)
            return alias.output;
    // Checked last, after every real output name and alias.
    if (std::strcmp(name, kDummyPlug) == 0)
        return kDummyPlugOutput;
    return -1;
}

const char* patchOutputName(long output)
{
    // Tested before the range check, so -2 is named rather than turned into "None".
    if (output == kDummyPlugOutput)
        return kDummyPlug;
    if (output < 0 || output >= kOutputCount)
        return kNone;
    return kOutputNames[output];
}

const char* patchJackName(float value)
{
    if (!std::isfinite(value))
        return kNone;
    // Tested before the range check, so the dummy plug is named even if its value lies outside
    // 0..62.
    if (value == kCableDummyPlug)
        return kDummyPlug;
    if (value < 0.0f || value >= static_cast<float>(kOutputCount))
        return kNone;
    // The cast drops any fraction: 4.7 names output 4, OUTPUT_SYNC_OSC1.
    return kOutputNames[static_cast<long>(value)];
}

void writePatchText(CCPFileIO& file, const ParamProgramme& programme, const PatchNames& names,
                    const CPreset* attributes)
{
    // Null names and attribute values are written as empty text, so all three header lines are
    // always present.
    auto text = [](const char* s) { return s != nullptr ? s : ""; };
    writeLine(file, "Nom du fichier      : %s\n", text(names.bank));
    writeLine(file, "Nom de la banque    : %s\n", text(names.subBank));
    writeLine(file, "Nom de l'instrument : %s\n", text(names.preset));

    if (attributes != nullptr)
    {
        for (int n = 0; n < attributes->GetNbAttributs(); ++n)
        {
            const CAttribut* attribute = attributes->GetAttributAt(n);
            // An attribute without a name is skipped; one without a value is written as "name=".
            if (attribute == nullptr || attribute->GetAttr() == nullptr)
                continue;
            writeLine(file, "%s %s=%s\n", kAttributeTag, attribute->GetAttr(), text(attribute->GetValue()));
        }
    }

    for (int index = 0; index <= kLastWrittenIndex; ++index)
    {
        const char* keyword = kKeywords[index];
        if (keyword == nullptr)
            continue;
        // Curves come from programme.curves, not readParameter: a count line ending in a space,
        // then kPatchCurvePoints lines of one point each; the reader takes the count as a float.
        if (isCurveIndex(index))
        {
            const float* curve = programme.curves[index - kParamReloadCurve0];
            writeLine(file, "%s %e \n", keyword, static_cast<double>(kPatchCurvePoints));
            for (int point = 0; point < kPatchCurvePoints; ++point)
                writeLine(file, "%e\n", static_cast<double>(curve[point]));
            continue;
        }
        const float value = readParameter(programme, index);
        // The tests run in order curve, jack, scrambled, plain number; an index that passes more
        // than one goes to the first.
        if (isJackIndex(index))
        {
            writeLine(file, "%s %s\n", keyword, patchJackName(value));
        }
        else if (isScrambledPatchIndex(index))
        {
            int pieces[4];
            // The same keyword heads each of the four piece lines; readScrambled expects exactly
            // this shape.
            Encoder::getInstance().encodeFloat(value, pieces[0], pieces[1], pieces[2], pieces[3]);
            for (int piece : pieces)
                writeLine(file, "%s %d\n", keyword, piece);
        }
        else
        {
            writeLine(file, "%s %e\n", keyword, static_cast<double>(value));
        }
    }
}

void readPatchText(CCPFileIO& file, ParamProgramme& programme, CPreset* attributes)
{
    char token[kPatchTokenSize];
    // header stays true only until the first token that is neither a name line, a comment nor
    // "@ATTR"; after that those tokens are looked up as keywords.
    bool header = true;
    bool haveToken = false;
    for (;;)
    {
        if (!haveToken)
        {
            if (file.ScanString(token, sizeof token) != CCPFileIO::kOk)
                break;
            if (token[0] == '\0')
            {
                // A zero byte ends the readable text.
                break;
            }
        }
        haveToken = false;

        if (header)
        {
            // The three name lines start with the token "Nom"; Gets drops the rest of the line,
            // names with spaces included.
            if (std::strcmp(token, kNameLine) == 0 || token[0] == '#')
            {
                char rest[kPatchLineSize];
                file.Gets(sizeof rest, rest);
                continue;
            }
            if (std::strcmp(token, kAttributeTag) == 0)
            {
                // The attribute arrives as a single token, so a text with spaces or longer than 31
                // bytes is split; "@ATTR" with nothing after it ends the read.
                if (file.ScanString(token, sizeof token) != CCPFileIO::kOk || token[0] == '\0')
                    break;
                // ConsiderAttribut returning 0 takes the text; with no attributes object the text
                // falls through too.
                if (attributes != nullptr && attributes->ConsiderAttribut(token) == 0)
                    continue;
                // A refused attribute text is met as a keyword below.
            }
            else
            {
                header = false;
            }
        }

        long index = -1;
        const long type = patchKeywordType(token, index);
        // A jack: the next token names the output, stored as its identifier in float form, e.g.
        // OUTPUT_KEYB_GATE gives 57, DUMMY_PLUG gives -2, "None" or an unknown name gives -1.
        if (type >= 0)
        {
            char name[kPatchTokenSize];
            // A missing or empty output name ends the read, leaving the jack at its default.
            if (file.ScanString(name, sizeof name) != CCPFileIO::kOk || name[0] == '\0')
                break;
            assign(programme, index, static_cast<float>(patchOutputIndex(name)));
        }
        else if (type <= -2)
        {
            float count = 0.0f;
            if (file.ScanFloat(&count) != CCPFileIO::kOk)
                break;
            // The count is clamped: non-finite or below 1 reads no points, 3.9 reads 3, and
            // anything at or above kPatchCurvePoints reads kPatchCurvePoints; points past that
            // stay in the stream and are met as tokens.
            const int points = isFinite(count) && count >= 1.0f
                ? (count >= kPatchCurvePoints ? kPatchCurvePoints : static_cast<int>(count))
                : 0;
            // A type of -2..-5 selects curve 0..3.
            float* curve = programme.curves[-2 - type];
            // The flag carries a failed point read out of the inner loop, so the whole read stops,
            // not only this curve.
            bool complete = true;
            for (int point = 0; point < points; ++point)
            {
                float value = 0.0f;
                if (file.ScanFloat(&value) != CCPFileIO::kOk)
                {
                    complete = false;
                    break;
                }
                // A non-finite point is consumed but keeps that point's default, as do points past
                // a short count.
                if (isFinite(value))
                    curve[point] = value;
            }
            if (!complete)
                break;
        }
        else if (index >= 0 && isScrambledPatchIndex(static_cast<int>(index)))
        {
            // A failed scrambled read stops the whole file; a decoded value that is not finite is
            // dropped.
            float value = 0.0f;
            if (!readScrambled(file, value))
                break;
            if (isFinite(value))
                assign(programme, index, value);
        }
        else
        {
            // Plain numbers and unknown keywords alike consume one number here, which keeps the
            // next keyword in step; a token that is not a number ends the read.
            float value = 0.0f;
            if (file.ScanFloat(&value) != CCPFileIO::kOk)
                break;
            // A non-finite value is consumed but leaves the default in place.
            if (isFinite(value))
                assign(programme, index, value);
        }
    }
    // The file may hold anything a chunk may: the same rules make it safe.
    sanitiseProgramme(programme);
}
}  // namespace vyr
