// The patch text file: golden bytes for a known record, write-then-read,
// the reader's tolerance table and the writer under a comma-decimal locale.
#include "CommaLocale.h"
#include "CPreset.h"
#include "Encoder.h"
#include "ParameterTable.h"
#include "PatchText.h"
#include "../presets/TestData.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace presettest;

namespace {
// The path is relative, and newFileIO and openOver both resolve it. writeToText creates the patch
// directory under dataFolder before each write.
const char* const kFile = "patch/Parametres";

// Every test builds on this record, including the reader cases' expected defaults, so fields the
// reader leaves alone compare equal even under memcmp.
ParamProgramme defaults()
{
    ParamProgramme p{};
    p.setToDefaultV1();
    p.controlMapId = 0;
    return p;
}

// This stores straight into the word for index, bypassing the setters, so jack numbers and counts
// can be placed exactly as the test needs.
void set(ParamProgramme& p, int index, float value)
{
    p.params[vyr::parameterWord(index)] = value;
}

// EXPECT rather than ASSERT lets a failed open or close still return whatever bytes exist, so the
// caller's comparison reports the failure too.
std::string writeToText(const ParamProgramme& p, const CPreset* attributes,
                        vyr::PatchNames names = {"Bank", "Sub", "Preset"})
{
    dataFolder().getChildFile("patch").createDirectory();
    auto io = newFileIO();
    EXPECT_EQ(io->Open(kFile, "wb"), 0);
    vyr::writePatchText(*io, p, names, attributes);
    EXPECT_EQ(io->Close(), 0);
    return readBytes(kFile);
}

// The text is read over defaults(). When openOver gives nothing, the failure is recorded and the
// untouched defaults are returned.
ParamProgramme readFromText(const std::string& text, CPreset* attributes = nullptr)
{
    ParamProgramme p = defaults();
    auto io = openOver(text, kFile);
    EXPECT_NE(io, nullptr);
    if (io == nullptr)
        return p;
    vyr::readPatchText(*io, p, attributes);
    io->Close();
    return p;
}

// A record far from the defaults: every kind of line appears with a value
// of its own.
ParamProgramme knownRecord()
{
    // Point n of the second curve is n / 254, so point 1 is written as 3.937008e-03, which
    // LinesFollowTheLayout looks for.
    ParamProgramme p = defaults();
    set(p, 0, 0.5f);     // scrambled
    set(p, 1, 0.25f);    // plain
    set(p, 11, -0.75f);  // scrambled, negative
    set(p, 113, 1.0f);
    set(p, 178, 56.0f);  // keyboard trigger
    set(p, 179, vyr::kCableDummyPlug);
    set(p, 180, 4.0f);  // oscillator 1 sync output
    set(p, 181, 0.0f);  // first output
    set(p, 207, 1.0f);  // amplifier mode: a number, not a jack
    set(p, 254, 7.0f);
    set(p, 263, 1.0f);
    for (int n = 0; n < kTrackingCurvePoints; ++n)
        p.curves[1][n] = static_cast<float>(n) / 254.0f;
    return p;
}

// The whole output is compared byte for byte, attribute lines included, so any change to the
// layout or number format needs the golden file replaced.
TEST(PatchTextWriter, KnownRecordMatchesTheGoldenFile)
{
    CPreset attributes;
    attributes.SetAttrValue("author", "someone");
    attributes.SetAttrValue("style", "warm");
    const std::string text = writeToText(knownRecord(), &attributes);
    const std::string golden = readBytes(juce::File(VYR_PATCHTEXT_TEST_DATA).getChildFile("known_Parametres"));
    EXPECT_EQ(text, golden);
}

// The expected layout is three header lines, then the attribute line, then WIDTH_OSC1 as four
// lines of encoded pieces, each under the keyword. After that comes FINE_TUNE_OSC1 as one number
// in %e form with six decimals.
TEST(PatchTextWriter, LinesFollowTheLayout)
{
    CPreset attributes;
    attributes.SetAttrValue("author", "someone");
    const std::string text = writeToText(knownRecord(), &attributes);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "Nom du fichier      : Bank");
    EXPECT_EQ(lines[1], "Nom de la banque    : Sub");
    EXPECT_EQ(lines[2], "Nom de l'instrument : Preset");
    EXPECT_EQ(lines[3], "@ATTR author=someone");
    int pieces[4];
    Encoder::getInstance().encodeFloat(0.5f, pieces[0], pieces[1], pieces[2], pieces[3]);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(lines[4 + n], "WIDTH_OSC1 " + std::to_string(pieces[n]));
    EXPECT_EQ(lines[8], "FINE_TUNE_OSC1 2.500000e-01");
    // This returns the first word of the line after the first line that starts with keyword plus a
    // space, so each check below pins the order of two neighbouring keywords.
    auto after = [&lines](const std::string& keyword) {
        for (size_t n = 0; n + 1 < lines.size(); ++n)
            if (lines[n].rfind(keyword + " ", 0) == 0)
                return lines[n + 1].substr(0, lines[n + 1].find(' '));
        return std::string("<missing>");
    };
    EXPECT_EQ(after("AMOUNT_EXTERNAL_AUDIO"), "VOLUME_GENERAL");
    EXPECT_EQ(after("SYNCHRO_SEQUENCEUR"), "SKIP_RESET_SEQUENCEUR");
    EXPECT_EQ(after("IN_FM4_OSC1"), "IN_PWM_OSC1");
    EXPECT_EQ(lines.back(), "TRAPPE_EFFETS 1.000000e+00");
    EXPECT_NE(text.find("\nCOURBE2_TRACKING 2.550000e+02 \n0.000000e+00\n3.937008e-03\n"), std::string::npos);
    EXPECT_NE(text.find("\nIN_FM1_OSC1 OUTPUT_KEYBOARD_TRIGG\n"), std::string::npos);
    EXPECT_NE(text.find("\nIN_FM2_OSC1 DUMMY_PLUG\n"), std::string::npos);
    EXPECT_NE(text.find("\nIN_FM3_OSC1 OUTPUT_SYNC_OSC1\n"), std::string::npos);
    EXPECT_NE(text.find("\nIN_AUDIO1_FILTER None\n"), std::string::npos);
    EXPECT_NE(text.find("\nMODE_AM1_VCA 1.000000e+00\n"), std::string::npos);
    // The selection keywords are read (see SelectionKeywordsAreAccepted) but must never be
    // written.
    for (const char* absent : {"FICHIER_MENU", "BANQUE_MENU", "INSTRUMENT_MENU"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

// A 300-character name must be cut so that the first line, newline included, is kPatchLineSize - 1
// bytes, and the next header line must follow at once.
TEST(PatchTextWriter, LongNamesAreCutWithinTheLine)
{
    const std::string longName(300, 'n');
    const std::string text = writeToText(defaults(), nullptr, {longName.c_str(), "Sub", "Preset"});
    const std::string first = text.substr(0, text.find('\n') + 1);
    EXPECT_EQ(first.size(), static_cast<size_t>(vyr::kPatchLineSize - 1));
    EXPECT_EQ(text.substr(first.size(), 16), "Nom de la banque");
}

// Write, read back, and the same record comes out: exactly for scrambled
// values, jacks and switches; to the written precision (seven significant
// digits) for the plain numbers and curves. Writing what was read gives the
// same bytes again.
TEST(PatchTextRoundTrip, WriteThenReadGivesTheSameRecord)
{
    // The fixed seed makes every run write the same record. Jacks get whole numbers from -2 to 62,
    // since unit * 65 truncates to 0..64 before 2 is subtracted. The voice count is held at 12.
    std::mt19937 random(7391);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ParamProgramme p = defaults();
    for (int index = 0; index <= 263; ++index)
    {
        if (vyr::parameterWord(index) < 0 || vyr::patchKeyword(index) == nullptr)
            continue;
        const vyr::ParameterInfo* info = vyr::parameterInfo(index);
        float value = unit(random);
        if (info->kind == vyr::ParameterKind::Jack)
            value = static_cast<float>(static_cast<int>(unit(random) * 65.0f) - 2);
        else if (index == vyr::kParamVoiceCount)
            value = 12.0f;
        set(p, index, value);
    }
    for (auto& curve : p.curves)
        for (float& point : curve)
            point = unit(random) * 2.0f - 1.0f;

    const std::string first = writeToText(p, nullptr);
    const ParamProgramme back = readFromText(first);
    for (int index = 0; index <= 263; ++index)
    {
        const int word = vyr::parameterWord(index);
        if (word < 0 || vyr::patchKeyword(index) == nullptr)
            continue;
        SCOPED_TRACE(index);
        const vyr::ParameterInfo* info = vyr::parameterInfo(index);
        // Scrambled values and jacks must come back bit for bit. Plain numbers may differ by one
        // part in a million of their size, plus a tiny floor for values near zero.
        if (vyr::isScrambledPatchIndex(index) || info->kind == vyr::ParameterKind::Jack)
            EXPECT_EQ(back.params[word], p.params[word]);
        else
            EXPECT_NEAR(back.params[word], p.params[word], 1e-6f * std::fabs(p.params[word]) + 1e-12f);
    }
    for (int c = 0; c < kTrackingCurveCount; ++c)
        for (int n = 0; n < kTrackingCurvePoints; ++n)
            EXPECT_NEAR(back.curves[c][n], p.curves[c][n], 1e-6f);
    // A second write must give the first file's bytes exactly, so nothing drifts over repeated
    // saves.
    EXPECT_EQ(writeToText(back, nullptr), first);
}

// Every source number from -2 to 62 is put into every jack except the two amplifier modes, which
// hold numbers, and the whole params array must survive the round trip unchanged.
TEST(PatchTextRoundTrip, EveryJackValueComesBackAsItself)
{
    for (int source = -2; source <= 62; ++source)
    {
        SCOPED_TRACE(source);
        ParamProgramme p = defaults();
        for (int index = vyr::kFirstJackParameter; index <= vyr::kLastJackParameter; ++index)
            if (index != vyr::kParamVcaMode1 && index != vyr::kParamVcaMode2)
                set(p, index, static_cast<float>(source));
        const ParamProgramme back = readFromText(writeToText(p, nullptr));
        EXPECT_EQ(std::memcmp(back.params, p.params, sizeof p.params), 0);
    }
}

// The locale files are looked for in a locales folder beside the data folder.
bool switchToCommaLocale()
{
    return vyrtest::switchToCommaLocale(
        dataFolder().getParentDirectory().getChildFile("locales").getFullPathName().toStdString());
}

// The C-locale bytes are written first. The numeric locale's name is saved and restored before any
// expectation runs, and also before skipping. The read checks that a single pointed token such as
// 0.75 is still taken as the value under a comma locale.
TEST(PatchTextLocale, CommaDecimalLocaleStillWritesAPoint)
{
    const std::string inC = writeToText(knownRecord(), nullptr);
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!switchToCommaLocale())
    {
        std::setlocale(LC_NUMERIC, saved.c_str());
        GTEST_SKIP() << "no comma-decimal locale available";
    }
    const std::string inComma = writeToText(knownRecord(), nullptr);
    const ParamProgramme back = readFromText("FINE_TUNE_OSC1 2.500000e-01\nWIDTH_OSC1 0.75\n");
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(inComma, inC);
    EXPECT_NE(inComma.find("FINE_TUNE_OSC1 2.500000e-01\n"), std::string::npos);
    EXPECT_EQ(vyr::readParameter(back, 1), 0.25f);
    EXPECT_EQ(vyr::readParameter(back, 0), 0.75f);
}

// ---------------------------------------------------------------------------
// Reader tolerance: each case reads a text over the defaults and checks what
// changed.

std::string scrambled(const char* keyword, float value, const char* repeat = nullptr)
{
    // The value is encoded into four integers, one line each. The first line carries the keyword,
    // and later lines carry repeat when given, so a test can show the reader ignores those
    // keywords.
    int pieces[4];
    Encoder::getInstance().encodeFloat(value, pieces[0], pieces[1], pieces[2], pieces[3]);
    std::string text;
    for (int n = 0; n < 4; ++n)
        text += std::string(n == 0 || repeat == nullptr ? keyword : repeat) + " " + std::to_string(pieces[n]) + "\n";
    return text;
}

// These are the three header lines the writer puts first.
const std::string kHeader = "Nom du fichier      : B\nNom de la banque    : S\nNom de l'instrument : P\n";

// name becomes the test's suffix; check gets the record read, the defaults and the attributes
// collected.
struct ReadCase
{
    const char* name;
    std::string text;
    std::function<void(const ParamProgramme&, const ParamProgramme&, const CPreset&)> check;
};

float at(const ParamProgramme& p, int index)
{
    return vyr::readParameter(p, index);
}

// This builds the curve keyword with a count line, followed by values copies of value, one per
// line.
std::string curveText(const char* keyword, const char* count, int values, const char* value)
{
    std::string text = std::string(keyword) + " " + count + "\n";
    for (int n = 0; n < values; ++n)
        text += std::string(value) + "\n";
    return text;
}

// The float is built from a fixed bit pattern with memcpy and is used where the reader must refuse
// a non-finite scrambled value.
const float kNaNBits = [] {
    float f;
    const uint32_t bits = 0x7FC00000u;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}();

std::vector<ReadCase> readCases()
{
    using P = const ParamProgramme&;
    return {
        {"HeaderOnlyGivesTheDefaults", kHeader,
         [](P r, P d, const CPreset&) { EXPECT_EQ(std::memcmp(&r, &d, sizeof r), 0); }},
        {"BlankFileGivesTheDefaults", "\n \n",
         [](P r, P d, const CPreset&) { EXPECT_EQ(std::memcmp(&r, &d, sizeof r), 0); }},
        {"ScrambledTokenWithPointIsTheValue", kHeader + "WIDTH_OSC1 0.25\nFINE_TUNE_OSC1 0.5\n",
         [](P r, P, const CPreset&) {
             EXPECT_EQ(at(r, 0), 0.25f);
             EXPECT_EQ(at(r, 1), 0.5f);
         }},
        {"ScrambledFormIgnoresTheRepeatedKeywords",
         kHeader + scrambled("WIDTH_OSC1", 0.75f, "ANYTHING") + "FINE_TUNE_OSC1 0.5\n",
         [](P r, P, const CPreset&) {
             EXPECT_EQ(at(r, 0), 0.75f);
             EXPECT_EQ(at(r, 1), 0.5f);
         }},
        {"JackNamesAliasesAndUnknownNames",
         "IN_FM1_OSC1 OUTPUT_KEYB_TRIGG\nIN_FM2_OSC1 OUTPUT_KEYBOARD_TRIGG\nIN_FM3_OSC1 BOGUS\n"
         "IN_FM4_OSC1 None\nIN_PWM_OSC1 DUMMY_PLUG\nIN_FM1_OSC2 OUTPUT_KEYB_GATE\n",
         [](P r, P, const CPreset&) {
             // An alias and the full output name both give 56. An unknown name and None both give
             // -1, and DUMMY_PLUG gives -2.
             EXPECT_EQ(at(r, 178), 56.0f);
             EXPECT_EQ(at(r, 179), 56.0f);
             EXPECT_EQ(at(r, 180), -1.0f);
             EXPECT_EQ(at(r, 181), -1.0f);
             EXPECT_EQ(at(r, 182), -2.0f);
             EXPECT_EQ(at(r, 183), 57.0f);
         }},
        {"ShortCurveReplacesOnlyItsPoints", "COURBE2_TRACKING 3\n0.1\n0.2\n0.3\nTUNE_GENERAL 0.5\n",
         [](P r, P d, const CPreset&) {
             EXPECT_EQ(r.curves[1][0], 0.1f);
             EXPECT_EQ(r.curves[1][2], 0.3f);
             // After the three points read, the remaining 252 points of the 255 must equal the
             // defaults.
             EXPECT_EQ(std::memcmp(&r.curves[1][3], &d.curves[1][3], sizeof(float) * 252), 0);
             EXPECT_EQ(at(r, 117), 0.5f);
         }},
        {"OversizedCurveCountReads255Points", curveText("COURBE1_TRACKING", "300", 255, "0.5") + "TUNE_GENERAL 0.25\n",
         [](P r, P, const CPreset&) {
             // A count of 300 reads only 255 values, so the next line is taken as a keyword again.
             EXPECT_EQ(r.curves[0][254], 0.5f);
             EXPECT_EQ(at(r, 117), 0.25f);
         }},
        {"HashAfterTheFirstKeywordIsAnUnknownKeyword", "FINE_TUNE_OSC1 0.5\n# 0.7\nCOARSE_TUNE_OSC1 0.25\n",
         [](P r, P, const CPreset&) {
             EXPECT_EQ(at(r, 1), 0.5f);
             EXPECT_EQ(at(r, 2), 0.25f);
         }},
        {"CommentsAndAttributesBeforeTheFirstKeyword",
         kHeader
             + "# any comment line\n@ATTR author=a\n@ATTR author=b\n@ATTR plain 0.5\n"
               "FINE_TUNE_OSC1 0.25\n",
         [](P r, P, const CPreset& attributes) {
             // Only the first author attribute is kept, and the line without '=' adds none.
             ASSERT_EQ(attributes.GetNbAttributs(), 1);
             EXPECT_STREQ(attributes.GetAttributAt(0)->GetValue(), "a");
             EXPECT_EQ(at(r, 1), 0.25f);
         }},
        {"SelectionKeywordsAreAccepted", "FICHIER_MENU 0.5\nINSTRUMENT_MENU 0.25\n",
         [](P r, P, const CPreset&) {
             EXPECT_EQ(at(r, 256), 0.5f);
             EXPECT_EQ(at(r, 258), 0.25f);
         }},
        {"NonFiniteNumbersAreNotStored",
         "FINE_TUNE_OSC1 nan\nCOARSE_TUNE_OSC1 inf\nAMOUNT_FM1_OSC1 -1e39\nWIDTH_OSC2 nan.\n"
         "AMOUNT_FM2_OSC1 0.5\n",
         [](P r, P d, const CPreset&) {
             EXPECT_EQ(at(r, 1), at(d, 1));
             EXPECT_EQ(at(r, 2), at(d, 2));
             EXPECT_EQ(at(r, 3), at(d, 3));
             EXPECT_EQ(at(r, 8), at(d, 8));
             EXPECT_EQ(at(r, 4), 0.5f);
         }},
        {"NonFiniteScrambledValueIsNotStored",
         scrambled("WIDTH_OSC1", kNaNBits) + scrambled("AMOUNT_FM1_OSC2", std::numeric_limits<float>::infinity())
             + "FINE_TUNE_OSC1 0.5\n",
         [](P r, P d, const CPreset&) {
             EXPECT_EQ(at(r, 0), at(d, 0));
             EXPECT_EQ(at(r, 11), at(d, 11));
             EXPECT_EQ(at(r, 1), 0.5f);
         }},
        {"NonFiniteCurvePointsKeepTheirDefaults", "COURBE3_TRACKING 3\n0.5\nnan\ninf\n",
         [](P r, P d, const CPreset&) {
             EXPECT_EQ(r.curves[2][0], 0.5f);
             EXPECT_EQ(r.curves[2][1], d.curves[2][1]);
             EXPECT_EQ(r.curves[2][2], d.curves[2][2]);
         }},
        {"NonFiniteCurveCountReadsNoPoint", "COURBE3_TRACKING nan\nFINE_TUNE_OSC1 0.5\n",
         [](P r, P, const CPreset&) { EXPECT_EQ(at(r, 1), 0.5f); }},
        {"CountsAreSanitisedLikeAChunk", "NBR_VOICES 99\nMONO_UNI_POLY 0.5\nFICHIER_MENU 1e30\n",
         [](P r, P, const CPreset&) {
             // A voice count of 99 is stored as 31, the same as a chunk's sanitiser gives.
             EXPECT_EQ(at(r, 254), 31.0f);
             EXPECT_EQ(at(r, 253), 0.5f);
         }},
        {"NegativeVoiceCountBecomesOne", "NBR_VOICES -5\n",
         [](P r, P, const CPreset&) { EXPECT_EQ(at(r, 254), 0.0f); }},
        {"ChannelIsNotRead", "MIDI_CHANNEL 5\n",
         [](P r, P d, const CPreset&) { EXPECT_EQ(r.midiChannel, d.midiChannel); }},
        {"MissingValueEndsTheRead", "FINE_TUNE_OSC1 0.5\nCOARSE_TUNE_OSC1",
         [](P r, P d, const CPreset&) {
             EXPECT_EQ(at(r, 1), 0.5f);
             EXPECT_EQ(at(r, 2), at(d, 2));
         }},
        {"TruncatedScrambledFormEndsTheRead", "WIDTH_OSC1 3\nX 4\n",
         [](P r, P d, const CPreset&) { EXPECT_EQ(at(r, 0), at(d, 0)); }},
        {"TruncatedCurveKeepsThePointsRead", "COURBE4_TRACKING 10\n0.5\n0.25\n",
         [](P r, P d, const CPreset&) {
             EXPECT_EQ(r.curves[3][0], 0.5f);
             EXPECT_EQ(r.curves[3][2], d.curves[3][2]);
         }},
        {"OverlongTokensAreCut",
         std::string(500, 'K') + " " + std::string(500, '7') + "\nIN_FM1_OSC1 " + std::string(400, 'O')
             + "\n@ATTR\nFINE_TUNE_OSC1 0.5\n",
         [](P r, P, const CPreset&) {
             EXPECT_EQ(at(r, 178), -1.0f);
             EXPECT_EQ(at(r, 1), 0.5f);
         }},
        {"ZeroByteEndsTheText", std::string("FINE_TUNE_OSC1 0.5\n\0COARSE_TUNE_OSC1 0.25\n", 42),
         [](P r, P d, const CPreset&) {
             EXPECT_EQ(at(r, 1), 0.5f);
             EXPECT_EQ(at(r, 2), at(d, 2));
         }},
    };
}

// gtest prints the case's name instead of dumping the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

class PatchTextReader : public ::testing::TestWithParam<ReadCase>
{};

TEST_P(PatchTextReader, ReadsWhatItCanAndKeepsTheRestAtDefaults)
{
    CPreset attributes;
    const ParamProgramme read = readFromText(GetParam().text, &attributes);
    GetParam().check(read, defaults(), attributes);
}

// Test names come from c.param.name, so each case name must be unique and usable as an identifier.
INSTANTIATE_TEST_SUITE_P(Cases, PatchTextReader, ::testing::ValuesIn(readCases()),
                         [](const ::testing::TestParamInfo<ReadCase>& c) { return c.param.name; });

TEST(PatchTextVocabulary, KeywordsAndOutputNamesAreFoundBack)
{
    for (int index = 0; index <= 263; ++index)
    {
        const char* keyword = vyr::patchKeyword(index);
        if (keyword == nullptr)
            continue;
        SCOPED_TRACE(keyword);
        long found = -2;
        const long type = vyr::patchKeywordType(keyword, found);
        EXPECT_EQ(found, index);
        EXPECT_LE(std::strlen(keyword), 29u);
        // For example, 259 gives type -2 and 262 gives type -5.
        if (index >= 259 && index <= 262)
        {
            EXPECT_EQ(type, -2 - (index - 259));
        }
    }
    for (int index : {114, 115, 166, 167, 168, 173, 176, 256, 257, 258, 264})
        EXPECT_EQ(vyr::patchKeyword(index), nullptr) << index;
    // The output names must round-trip from -2 to 62. Number 63 is also named None, but that name
    // reads back as -1.
    for (long output = -2; output <= 62; ++output)
        EXPECT_EQ(vyr::patchOutputIndex(vyr::patchOutputName(output)), output);
    EXPECT_STREQ(vyr::patchOutputName(63), "None");
    EXPECT_EQ(vyr::patchOutputIndex("None"), -1);
}
}  // namespace
