// A real host plays the instrument: Ardour's headless Lua tool builds a
// session on the Dummy backend with a MIDI bus whose instrument is our
// plug-in, fed by a small Lua note player (C5, then G5 and C6 held on top),
// and exports a few seconds. The export is finite and not silent, and:
// - with the default programme, its pitch is well above the programme's
//   drone, so the notes reached the instrument;
// - with the sine-voice test programme restored from a chunk through the
//   saved session (one voice, lowest note first), it sounds C5 (523.25 Hz at
//   A = 440 Hz) within a few cents.
//
// Ardour 7.3 sometimes aborts at exporter teardown after the file is
// complete; a failed run is retried.
#include "ArdourSession.h"
#include "Fundamental.h"
#include "TestProgrammes.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {
constexpr int kAttempts = 4;
constexpr double kSeconds = 3.0;
constexpr const char* kPlugin = "VYR 7391 V2";
// The lowest note of the player's phrase, which a single voice keeps.
constexpr double kC5 = 523.2511;
constexpr double kMaxCents = 5.0;
constexpr int kMinCycles = 500;
constexpr double kMinSteadyShare = 0.9;

struct NotesCase
{
    const char* label;
    bool sineVoice;  // the test programme instead of the default one
};

void PrintTo(const NotesCase& c, std::ostream* os)
{
    *os << c.label;
}

class ArdourNotes : public ::testing::TestWithParam<NotesCase>
{};

TEST_P(ArdourNotes, InstrumentPlaysNotesInARealHost)
{
    const NotesCase& c = GetParam();
#ifdef VYR_SANITIZED
    GTEST_SKIP() << "an instrumented module cannot load into an uninstrumented host";
#endif
    if (!vyrtest::haveArdour())
        GTEST_SKIP() << "ardour is not installed (tools/setup.sh --with-hosts)";

    // Everything Ardour reads or writes lives in this test's temporary root.
    const fs::path root = fs::path(std::getenv("VYR7391_ROOT")) / "ardour-notes" / c.label;
    const std::string scan =
        vyrtest::prepareArdour(root, VYR_INSTRUMENT_SO, VYR_NOTE_PLAYER_LUA, "vyr_note_player.lua");
    ASSERT_NE(scan.find("Found Plugin"), std::string::npos) << scan;
    fs::path chunk;
    if (c.sineVoice)
    {
        chunk = root / "programme.b64";
        ASSERT_EQ(vyrtest::writeProgrammeChunk(VYR_INSTRUMENT_SO, vyrtest::sineVoiceProgramme(), chunk.string()), "");
    }

    std::string log;
    for (int attempt = 1; attempt <= kAttempts; ++attempt)
    {
        const vyrtest::ArdourRun run =
            vyrtest::runArdourExport(root, attempt, VYR_ARDOUR_NOTES_LUA, kPlugin, kSeconds, "", chunk);
        const std::string& out = run.result.out;
        log += "--- attempt " + std::to_string(attempt) + "\n" + out;
        if (out.find(std::string("PLUGIN ") + kPlugin + " true") == std::string::npos
            || out.find("MIDI true") == std::string::npos || out.find("EXPORT true") == std::string::npos
            || (c.sineVoice && out.find(std::string("PROGRAMME ") + kPlugin + " true") == std::string::npos))
            continue;
        vsthost::AudioData wav;
        std::string error;
        if (!vsthost::readWav((run.exportDir / "out.wav").string(), wav, error) || wav.channels.size() != 2)
            continue;
        const std::vector<float>& left = wav.channels[0];
        double sum = 0.0;
        bool finite = true;
        long crossings = 0;
        for (size_t i = 0; i < left.size(); ++i)
        {
            finite = finite && std::isfinite(left[i]);
            sum += static_cast<double>(left[i]) * left[i];
            if (i > 0 && (left[i - 1] < 0.0f) != (left[i] < 0.0f))
                ++crossings;
        }
        const double seconds = static_cast<double>(left.size()) / wav.sampleRate;
        const double rms = std::sqrt(sum / static_cast<double>(left.size()));
        const double crossingRate = crossings / seconds;
        const vyrtest::Fundamental f = vyrtest::measureFundamental(left, wav.sampleRate);
        std::printf("attempt %d: rms %.5f, zero crossings %.0f/s, fundamental %.3f Hz (%d of %d cycles steady)\n",
                    attempt, rms, crossingRate, f.hz, f.steady, f.cycles);
        ASSERT_TRUE(finite);
        EXPECT_GT(rms, 0.002);
        if (c.sineVoice)
        {
            EXPECT_GE(f.cycles, kMinCycles);
            EXPECT_GE(f.steady, kMinSteadyShare * f.cycles);
            EXPECT_LE(std::fabs(vyrtest::cents(f.hz, kC5)), kMaxCents) << f.hz << " Hz";
        }
        else
        {
            // The default programme's drone alone crosses zero about 250
            // times a second; notes from C5 up cross far more often.
            EXPECT_GT(crossingRate, 800.0);
        }
        return;
    }
    FAIL() << "no attempt passed\n" << log;
}

const NotesCase kCases[] = {{"default_programme", false}, {"sine_voice", true}};

INSTANTIATE_TEST_SUITE_P(Programmes, ArdourNotes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NotesCase>& i) { return std::string(i.param.label); });
}  // namespace
