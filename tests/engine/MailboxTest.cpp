// Mailbox codes and their clamps.
#include "EngineFixture.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {
// One case of a mailbox code: fill writes mailbox fields, Code sends the code, read pulls a value
// back from the engine (or the mailbox), and the test compares it with expected.
struct CodeCase
{
    // Also the gtest parameter name, so each name must be unique and a valid identifier.
    const char* name;
    std::function<void(ParamVyr7391&)> fill;
    long code;
    std::function<float(CVyr7391&, ParamVyr7391&)> read;
    float expected;
};

// Lets gtest print a failing case by its name instead of the raw bytes of a struct that holds
// std::function members.
void PrintTo(const CodeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Fills the fields code 3 reads, always for oscillator 1. It returns m so a case can chain one
// more write, as OscillatorIndexIsClamped does with the index.
ParamVyr7391& Osc(ParamVyr7391& m, long range, float position, float fine = 1.0f, float width = 0.2f)
{
    m.oscillatorIndex = 1;
    m.range = range;
    m.fixedFrequency = position;
    m.fine = fine;
    m.pulseWidth = width;
    return m;
}

// Non-finite inputs for the cases that check a clamp happens before the float-to-integer
// conversion.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float Freq(CVyr7391& e, ParamVyr7391&)
{
    return e.GetFrequenceOscillateur(1);
}

const CodeCase kCases[] = {
    {"WidthAboveRangeIsClamped", [](ParamVyr7391& m) { Osc(m, 3, 0.5f, 1.0f, 1.2f); }, 3,
     [](CVyr7391& e, ParamVyr7391& m) { return e.GetLargeurOscillateur(1) + 10.0f * m.pulseWidth; }, 0.99f * 11.0f},
    {"WidthBelowRangeIsClamped", [](ParamVyr7391& m) { Osc(m, 3, 0.5f, 1.0f, -0.1f); }, 3,
     [](CVyr7391& e, ParamVyr7391& m) { return e.GetLargeurOscillateur(1) + 10.0f * m.pulseWidth; }, 0.0f},
    {"FixedFrequencyFloor", [](ParamVyr7391& m) { Osc(m, 0, 0.00001f); }, 3, Freq, 0.0001f},
    {"FixedFrequency", [](ParamVyr7391& m) { Osc(m, 0, 440.0f); }, 3, Freq, 440.0f},
    {"MiddleRange", [](ParamVyr7391& m) { Osc(m, 3, 0.5f); }, 3, Freq, 261.62f},
    {"TopOfRange5", [](ParamVyr7391& m) { Osc(m, 5, 1.0f); }, 3, Freq, 4185.92f},
    {"BottomOfRange1", [](ParamVyr7391& m) { Osc(m, 1, 0.0f); }, 3, Freq, 261.62f * 0.25f * 0.25f},
    {"CoarseAboveRangeIsClamped", [](ParamVyr7391& m) { Osc(m, 5, 7.5f); }, 3, Freq, 4185.92f},
    {"CoarseBelowRangeIsClamped", [](ParamVyr7391& m) { Osc(m, 3, -3.0f); }, 3, Freq, 261.62f * 0.25f},
    {"Range6KeepsFrequency", [](ParamVyr7391& m) { Osc(m, 6, 1.0f); }, 3, Freq, 261.62f},
    {"OscillatorIndexIsClamped", [](ParamVyr7391& m) { Osc(m, 0, 100.0f).oscillatorIndex = 9; }, 3,
     [](CVyr7391& e, ParamVyr7391&) { return e.GetFrequenceOscillateur(2); }, 100.0f},
    {"PortamentoTime0MeansNone", [](ParamVyr7391& m) { m.portamentoTime = 0.0f; }, 21,
     [](CVyr7391& e, ParamVyr7391&) { return e.GetGlissement(); }, 1.0f},
    {"PortamentoTime1", [](ParamVyr7391& m) { m.portamentoTime = 1.0f; }, 21,
     [](CVyr7391& e, ParamVyr7391&) { return e.GetGlissement(); }, 12.7f},
    {"BendRange0", [](ParamVyr7391& m) { m.bendRange = 0.0f; }, 22,
     [](CVyr7391& e, ParamVyr7391&) { return e.GetTessitureBend(); }, 1.0f},
    {"BendRange1", [](ParamVyr7391& m) { m.bendRange = 1.0f; }, 22,
     [](CVyr7391& e, ParamVyr7391&) { return e.GetTessitureBend(); }, 48.0f},
    // Values far outside their range, or not numbers, are clamped before the
    // conversion to an integer (which is undefined for them).
    {"CoarseHugeIsTheTop", [](ParamVyr7391& m) { Osc(m, 5, 1e30f); }, 3, Freq, 4185.92f},
    {"CoarseInfinityIsTheTop", [](ParamVyr7391& m) { Osc(m, 5, kInf); }, 3, Freq, 4185.92f},
    {"CoarseMinusHugeIsTheBottom", [](ParamVyr7391& m) { Osc(m, 3, -1e30f); }, 3, Freq, 261.62f * 0.25f},
    {"CoarseNaNIsTheBottom", [](ParamVyr7391& m) { Osc(m, 3, kNaN); }, 3, Freq, 261.62f * 0.25f},
    {"BendRangeAbove1Is48", [](ParamVyr7391& m) { m.bendRange = 1e30f; }, 22,
     [](CVyr7391& e, ParamVyr7391&) { return e.GetTessitureBend(); }, 48.0f},
    {"BendRangeBelow0Is1", [](ParamVyr7391& m) { m.bendRange = -0.5f; }, 22,
     [](CVyr7391& e, ParamVyr7391&) { return e.GetTessitureBend(); }, 1.0f},
    {"BendRangeNaNIs1", [](ParamVyr7391& m) { m.bendRange = kNaN; }, 22,
     [](CVyr7391& e, ParamVyr7391&) { return e.GetTessitureBend(); }, 1.0f},
    {"Master0dB",
     [](ParamVyr7391& m) {
         m.gain = 0.0f;
         m.fine = 1.0f;
     },
     56, [](CVyr7391& e, ParamVyr7391&) { return e.GetGainMaitre(); }, 1.0f},
    {"MasterMinus120dB",
     [](ParamVyr7391& m) {
         // -120 dB is a gain of 1e-6. Scaling the read by 1e6 brings it to 1, so the relative
         // tolerance stays meaningful.
         m.gain = -120.0f;
         m.fine = 1.0f;
     },
     56, [](CVyr7391& e, ParamVyr7391&) { return e.GetGainMaitre() * 1e6f; }, 1.0f},
    {"InputGain", [](ParamVyr7391& m) { m.levels[0] = 0.3f; }, 69,
     [](CVyr7391& e, ParamVyr7391&) { return e.GetGainEntree(); }, 0.6f},
    {"VoiceCountAbove32", [](ParamVyr7391& m) { m.voiceCount = 40; }, 48,
     [](CVyr7391& e, ParamVyr7391&) { return static_cast<float>(e.GetNombreVoix()); }, 32.0f},
    {"VoiceCount0", [](ParamVyr7391& m) { m.voiceCount = 0; }, 48,
     [](CVyr7391& e, ParamVyr7391&) { return static_cast<float>(e.GetNombreVoix()); }, 1.0f},
    {"VoiceCountNegative", [](ParamVyr7391& m) { m.voiceCount = -3; }, 48,
     [](CVyr7391& e, ParamVyr7391&) { return static_cast<float>(e.GetNombreVoix()); }, 1.0f},
};

// EngineTest's fixture with a CodeCase parameter: each case starts from a freshly set-up engine
// and mailbox.
class MailboxCode : public EngineTest, public ::testing::WithParamInterface<CodeCase>
{};

}  // namespace

TEST_P(MailboxCode, AppliesWithItsClamp)
{
    const CodeCase& c = GetParam();
    c.fill(mailbox);
    EXPECT_EQ(Code(c.code), 0);
    // Relative tolerance 1e-5 plus 1e-6 absolute: about 0.0026 for 261.62, and just 1e-6 for an
    // expected 0.
    EXPECT_NEAR(c.read(*engine, mailbox), c.expected, std::fabs(c.expected) * 1e-5f + 1e-6f);
}

// Names each instance after its case, so a failure names the case.
INSTANTIATE_TEST_SUITE_P(Codes, MailboxCode, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CodeCase>& p) { return p.param.name; });

TEST_F(EngineTest, UnusedCodesChangeNothing)
{
    // Values that codes 3, 48 and 69 would apply (frequency, voice count, input gain), so any
    // listed code that acted on them would show in the checks below.
    mailbox.fixedFrequency = 5.0f;
    mailbox.voiceCount = 20;
    mailbox.levels[0] = 1.0f;
    mailbox.flag = 1;
    // Gaps between used codes, plus 1000 and -1 outside any code range.
    for (long code : {8L, 10L, 11L, 12L, 13L, 14L, 15L, 26L, 31L, 42L, 47L, 58L, 63L, 72L, 1000L, -1L})
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(Code(code), 0);
    }
    EXPECT_EQ(engine->GetNombreVoix(), vyr::kInitialVoices);
    EXPECT_FLOAT_EQ(engine->GetFrequenceOscillateur(0), 261.62f);
    EXPECT_FLOAT_EQ(engine->GetGainEntree(), 1.0f);
    // No note was played, so every left sample must be exactly zero.
    const Stereo out = Render(4);
    for (float s : out.left)
        ASSERT_EQ(s, 0.0f);
}
