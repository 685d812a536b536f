// Host names, labels, displays, long names and value texts.
#include "ConversionCurves.h"
#include "ParamProgramme.h"
#include "ParameterTable.h"
#include "ParameterTexts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vyr;

namespace {
// Returns a fresh record by value: zero-initialised, then given its V1 defaults, so each caller
// can change its own copy without affecting other cases.
ParamProgramme defaults()
{
    ParamProgramme p{};
    p.setToDefaultV1();
    return p;
}

// Checks the three host-facing texts: short names by index, the unit label, and the value display
// with its width limit.
TEST(ParameterTexts, HostNamesLabelsAndDisplays)
{
    // The indices are not in order and include the global 116 and 117 and indices above 117. Each
    // short name must fit the host's buffer.
    const std::pair<int, const char*> names[] = {
        {0, "WidthO1"},   {5, "AmnFM3O1"},   {67, "AM34P"},     {116, "GenVol"},
        {117, "GenTune"}, {171, "VoicDetu"}, {118, "Param 11"}, {99, "Step8Seq"},
    };
    for (const auto& [index, expected] : names)
    {
        // The buffer is four bytes longer than the host size and filled with 'X'. Any byte written
        // past kHostParameterTextSize therefore shows up as a changed guard byte in the loop
        // below.
        char text[kHostParameterTextSize + 4];
        std::memset(text, 'X', sizeof(text));
        // The call is given kHostParameterTextSize, not sizeof(text), and that is what turns the
        // four extra bytes into guards.
        hostParameterName(index, text, kHostParameterTextSize);
        EXPECT_STREQ(text, expected) << index;
        // Nothing past the host's buffer is written.
        for (size_t i = kHostParameterTextSize; i < sizeof(text); ++i)
            EXPECT_EQ(text[i], 'X');
    }
    // Exactly host-sized. It is reused for the display texts below, so those must also fit and be
    // terminated within it.
    char text[kHostParameterTextSize];
    hostParameterLabel(3, text, sizeof(text));
    EXPECT_STREQ(text, " %");

    // Displays use four decimals. 123456.0 would print as "123456.0000", which is 11 characters,
    // so the expected "123456.0" is its first eight characters.
    const std::pair<float, const char*> displays[] = {
        {0.25f, "0.2500"},  {1.0f, "1.0000"},        {-1.0f, "-1.0000"},
        {62.0f, "62.0000"}, {123456.0f, "123456.0"},  // cut to the host's 8 characters
    };
    for (const auto& [value, expected] : displays)
    {
        hostParameterDisplay(value, text, sizeof(text));
        EXPECT_STREQ(text, expected) << value;
    }
}

// Indices with no long name (127, 200, 300 and -1) must give an empty string, not null, because
// EXPECT_STREQ compares against "". The MIDI-learn checks pin the edge between 177 (learnable) and
// 178 (not).
TEST(ParameterTexts, LongNamesAndMidiLearn)
{
    EXPECT_STREQ(parameterLongName(0), "Width Osc1");
    EXPECT_STREQ(parameterLongName(124), "Type Filter");
    EXPECT_STREQ(parameterLongName(255), "Keyb. Repeat");
    EXPECT_STREQ(parameterLongName(127), "");
    EXPECT_STREQ(parameterLongName(200), "");
    EXPECT_STREQ(parameterLongName(300), "");
    EXPECT_STREQ(parameterLongName(-1), "");
    EXPECT_TRUE(isMidiLearnable(0));
    EXPECT_TRUE(isMidiLearnable(177));
    EXPECT_FALSE(isMidiLearnable(178));
    EXPECT_FALSE(isMidiLearnable(264));
}

// One row of the value-text table: the parameter, its stored value, the expected text, and any
// other parameters that must be set first.
struct TextCase
{
    int index;
    float value;
    const char* text;                             // null: no text
    std::vector<std::pair<int, float>> others{};  // other stored values first
};

// Stores the other values and then the tested one into a fresh default record. It then asks for
// the text in an 'X'-filled buffer and returns it as a string. Rows without a text expect "", so
// even a failed call must leave a terminated empty string in the buffer.
std::string valueText(const TextCase& c, bool* has = nullptr)
{
    ParamProgramme p = defaults();
    for (const auto& [index, value] : c.others)
        storeParameter(p, index, value);
    // The tested value is stored last, so it still wins if `others` also sets the same index.
    storeParameter(p, c.index, c.value);
    char buffer[kParameterTextBufferSize];
    std::memset(buffer, 'X', sizeof(buffer));
    const bool ok = parameterValueText(c.index, p, buffer, sizeof(buffer));
    if (has != nullptr)
        *has = ok;
    return buffer;
}

TEST(ParameterTexts, ValueTexts)
{
    // Several texts depend on another stored parameter. Index 18 shows Hz or semi-tones depending
    // on 122. Index 33 loses its tuning marker when 198 is set. Index 57 switches from Tempo
    // ratios to Hz through 142. Index 109 shows snapped ratios when 165 is 1.0. Index 253 shows
    // 254's stored count plus one, so 5.0 gives "Unison 6 Voices".
    const TextCase cases[] = {
        {0, 0.0f, "0.95"},
        {1, 0.5f, "1.0000"},
        {117, 1.0f, "1.0595"},
        {2, 0.5f, "+0 semi-tones"},  // range 0.5 is tuned
        {2, 0.0f, "-24 semi-tones"},
        {2, 1.0f, "+24 semi-tones"},
        {10, 0.5f, "1.0000 Hz", {{120, 0.1f}}},
        {18, 1.0f, "30.0000 Hz", {{122, 0.0f}}},
        {18, 1.0f, "+24 semi-tones", {{122, 0.2f}}},  // the display leaves Hz at 1/6
        {5, 0.45f, "0.1500"},
        {24, 0.5f, "300.0000 Hz", {{25, 0.5f}}},
        {25, 0.0f, "10.5946 Hz", {{24, 1.0f}}},
        {26, 1.0f, "1.00"},
        {26, 0.1f, "0.05", {{124, 0.8f}}},
        {27, 0.5f, "1.0000 (Notch)"},
        {27, 1.0f, "4.0000"},
        {33, AmountToParam(0.105f), "0.1050 ( --> Tuned )"},
        {33, AmountToParam(0.11111f), "0.1111 (** Tuned **)"},
        {33, 0.5f, "0.2000 ( <-- Tuned )"},
        {33, 0.5f, "0.2000", {{198, 5.0f}}},
        {36, 0.5f, "100.00 mS"},
        {37, 1.0f, "30000.00 mS"},
        {38, 0.25f, "0.2500"},
        {48, 0.3f, "Left:0.70 Right:0.30"},
        {51, 0.0f, "0.01 mS"},
        {54, 0.1f, "Low Freq.Noise: 0.10"},
        {54, 0.25f, "    Pink Noise: 0.25"},
        {54, 0.5f, "   White Noise: 0.50"},
        {57, 0.45f, "Tempo", {{142, 0.0f}}},
        {57, 0.3f, "Tempo/4.0", {{142, 0.0f}}},
        {57, 1.0f, "Tempo*9.0", {{142, 0.0f}}},
        {57, 1.0f, "100.00 Hz", {{142, 1.0f}}},
        {58, 0.25f, "In 1:0.7500 , In 2:0.2500"},
        {61, 1.0f, "In 7:0.0000 , In 8:1.0000"},
        {66, 0.0f, "-1.0000"},
        {78, 0.5f, "5.00 Hz"},
        {79, 0.5f, "Tempo*2.0", {{144, 1.0f}}},
        {82, 0.0f, "Tempo/8.0", {{141, 1.0f}}},
        {84, 0.5f, "200.00 ms"},
        {86, 0.5f, "1.00 Hz"},
        {88, 0.9f, "0.8000"},
        {92, 0.5f, "0.5000 : +0 semi-tone"},
        {92, 0.0f, "0.0000 : -24 semi-tone"},
        {92, 1.0f, "1.0000 : +24 semi-tone"},
        {108, 0.5f, "5.00 Hz"},
        {109, AmountToParam(0.05f), "No Modulation", {{165, 1.0f}}},
        {109, AmountToParam(0.3f), "Frequency * 4", {{165, 1.0f}}},
        {109, AmountToParam(0.9f), "Frequency * 16", {{165, 1.0f}}},
        {109, AmountToParam(0.1f), "0.1000 ( --> Frequency * 2 )"},
        {109, AmountToParam(0.5f), "0.5000 ( ==  Frequency * 8)"},
        {109, AmountToParam(0.2f), "0.2000 ( -->  Frequency * 3)"},
        {109, 1.0f, "1.0000"},
        {111, 0.0f, "0.0010"},
        {114, 0.25f, "-0.5000"},
        {116, 0.7f, "0.00 dB"},
        {118, 0.0f, "Low : 0.3 - 30 Hz"},
        {118, 0.2f, "2 octaves below"},
        {120, 0.5f, "1 octave below"},
        {122, 0.7f, "Tuned"},
        {122, 0.8f, "1 octaves above"},
        {119, 0.5f, "Synchro 2 -> 1"},
        {124, 0.0f, "Notch 12dB"},
        {124, 1.0f, "Low Pass 24 dB"},
        {125, 0.5f, "KeyBoard Trigg"},
        {125, 0.6f, "S&H Trigg"},
        {126, 0.5f, "KeyBoard Trigg"},
        {130, 1.0f, "Link 5-6 -> 3-4"},
        {131, 0.0f, "Off"},
        {136, 0.5f, "200.00 ms"},
        {137, 0.5f, "Tempo*2.0", {{138, 1.0f}}},
        {138, 0.0f, "free"},
        {142, 0.0f, "Midi Sync"},
        {147, 0.0f, "Bus 3 (reset/skip function)"},
        {150, 0.5f, "Bus 2"},
        {162, 1.0f, "Bus 1"},
        {163, 1.0f, "8/2"},
        {164, 0.0f, "Sequential"},
        {168, 1.0f, "On"},
        {169, 0.5f, "Off"},
        {170, 0.0f, "Trigger"},
        {172, 0.0f, "Keyboard Hold"},
        {175, 1.0f, "Legato"},
        {177, 0.0f, "1 semi-tone"},
        {177, 0.1f, "5 semi-tones"},
        {177, 0.25f, "1 octave"},
        {177, 1.0f, "4 octaves"},
        {253, 0.0f, "Polyphonic"},
        {253, 0.5f, "Unison 6 Voices", {{254, 5.0f}}},
        {253, 1.0f, "Monophonic"},
        {255, 1.0f, "Keyb Gate"},
        // Indices without a text.
        {121, 0.5f, nullptr},
        {139, 0.5f, nullptr},
        {200, 3.0f, nullptr},
        {254, 3.0f, nullptr},
        {256, 0.5f, nullptr},
        {300, 0.5f, nullptr},
        {-4, 0.5f, nullptr},
    };
    for (const TextCase& c : cases)
    {
        // The table has many rows, so each failure is tagged with its index and value.
        SCOPED_TRACE(testing::Message() << "index " << c.index << " at " << c.value);
        bool has = false;
        const std::string text = valueText(c, &has);
        // Whether a text exists and the text itself are checked separately. A row that should have
        // no text must also report false.
        EXPECT_EQ(has, c.text != nullptr);
        EXPECT_EQ(text, c.text != nullptr ? c.text : "");
    }
}

// Every host-visible index, 0 to 117, must produce a text with the default record. A short buffer
// must receive a cut, terminated text.
TEST(ParameterTexts, EveryTextFitsAndEveryHostParameterHasOne)
{
    ParamProgramme p = defaults();
    char buffer[kParameterTextBufferSize];
    for (int index = 0; index < 118; ++index)
        EXPECT_TRUE(parameterValueText(index, p, buffer, sizeof(buffer))) << index;
    // A small buffer is filled and terminated, never overrun.
    char small[6 + 2];
    // small has eight bytes but only six are handed over. "Bus 3 (reset/skip function)" must
    // therefore come back as five characters plus a terminator, with small[6] still 'X'.
    std::memset(small, 'X', sizeof(small));
    parameterValueText(147, p, small, 6);
    EXPECT_STREQ(small, "Bus 3");
    EXPECT_EQ(small[6], 'X');
}

// Builds a locale with a decimal comma for the test, when the machine has
// the locale sources; otherwise the test is skipped.
class CommaLocale : public testing::Test
{
protected:
    // Skips unless localedef and the de_DE sources exist. It then compiles the locale into a
    // per-process temporary directory and switches only LC_NUMERIC to it.
    void SetUp() override
    {
        if (std::system("command -v localedef >/dev/null 2>&1") != 0
            || !std::filesystem::exists("/usr/share/i18n/locales/de_DE"))
            GTEST_SKIP() << "no locale tools";
        // The process id in the directory name keeps concurrent test runs from sharing or deleting
        // each other's locale.
        dir_ = std::filesystem::temp_directory_path() / ("vyr-locale-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) > 1)  // 1 only reports warnings
            GTEST_SKIP() << "localedef failed";
        // LOCPATH must point at the compiled locale before setlocale is called, or the de_DE.UTF-8
        // name is not found there.
        setenv("LOCPATH", dir_.c_str(), 1);
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
            GTEST_SKIP() << "locale not usable";
    }
    // Puts LC_NUMERIC back to "C" so later tests in the same process format with a point. The
    // error_code overload keeps a failed cleanup from throwing.
    void TearDown() override
    {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path dir_;
};

TEST_F(CommaLocale, TextsKeepTheDecimalPoint)
{
    char probe[32];
    // A probe first proves that printf-style formatting now uses a comma. The checks that follow
    // then show the parameter texts still write a point regardless.
    std::snprintf(probe, sizeof(probe), "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the locale did not switch the decimal separator";

    char text[kHostParameterTextSize];
    hostParameterDisplay(0.25f, text, sizeof(text));
    EXPECT_STREQ(text, "0.2500");
    EXPECT_EQ(valueText({48, 0.3f, nullptr}), "Left:0.70 Right:0.30");
    EXPECT_EQ(valueText({57, 0.3f, nullptr, {{142, 0.0f}}}), "Tempo/4.0");
}
}  // namespace
