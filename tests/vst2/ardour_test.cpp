// A real host loads both plug-in builds: Ardour's headless Lua tool creates
// a session on the Dummy backend and exports a few seconds to WAV, with the
// effect on an audio bus fed by the backend's sine capture, and with the
// instrument on a MIDI bus fed by a small Lua note source. Controls: a
// third-party pass-through plug-in shows that the audio bus carries sound,
// and the probe plug-in (on the project's VST layer) turns each note on it
// receives into an impulse, so the MIDI path is counted exactly.
//
// Each build plays twice: with its default programme (level in range), and
// with a simple test programme restored from a chunk through the saved
// session, whose pitch is known: the instrument's sine voice must sound the
// note the session plays (middle C, 261.63 Hz at A = 440 Hz) and the
// effect's straight path the backend's sine (its frequency is in the capture
// port's name), each within a few cents.
//
// Ardour 7.3 aborts at exporter teardown in about one run in five, after the
// file is complete: a run counts when the export reported success and the
// WAV's level (and pitch, where checked) is in range; a failed run is retried.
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
// The note the session's note source plays, and its pitch at A = 440 Hz.
constexpr int kSessionNote = 60;
constexpr double kA4 = 440.0;
constexpr int kA4Note = 69;
constexpr double kMaxCents = 5.0;
// Sounding cycles needed (the notes sound for half of the three seconds),
// and the share of them that must be steady.
constexpr int kMinCycles = 200;
constexpr double kMinSteadyShare = 0.9;

enum class Programme
{
    Default,
    SineVoice,
    ExternalThrough
};

enum class Pitch
{
    Free,   // not checked
    Note,   // the session's note
    Input,  // the backend's sine
};

struct ArdourCase
{
    const char* label;
    const char* module;
    const char* pluginName;
    const char* mode;  // "bus" or "midi" (see ardour_export.lua)
    Programme programme;
    Pitch pitch;
    double minRms;
    float minPeak;
    float maxPeak;
    int impulses;  // -1: not counted; else samples of channel 0 above 0.5
};

double notePitch(int note)
{
    return kA4 * std::pow(2.0, (note - kA4Note) / 12.0);
}

void PrintTo(const ArdourCase& c, std::ostream* os)
{
    *os << c.label;
}

const ArdourCase kCases[] = {
    // The default programme sounds at about rms 0.017, peak 0.034 in both
    // builds: silence or a blast fails.
    {"instrument", VYR_INSTRUMENT_SO, "VYR 7391 V2", "midi", Programme::Default, Pitch::Free, 0.005, 0.01f, 0.5f, -1},
    {"effect", VYR_EFFECT_SO, "VYR 7391 V2 Efx", "bus", Programme::Default, Pitch::Free, 0.005, 0.01f, 0.5f, -1},
    // The test programmes: a gated sine (about rms 0.025, peak 0.05) and the
    // input at about its own level (rms 0.028, peak 0.045).
    {"instrument_sine_voice", VYR_INSTRUMENT_SO, "VYR 7391 V2", "midi", Programme::SineVoice, Pitch::Note, 0.005, 0.01f,
     0.5f, -1},
    {"effect_straight_through", VYR_EFFECT_SO, "VYR 7391 V2 Efx", "bus", Programme::ExternalThrough, Pitch::Input,
     0.005, 0.01f, 0.5f, -1},
    // Control: the Dummy sine passes through a third-party equaliser at its
    // own frequency (this also checks the measurement and the port name).
    {"control", "/usr/lib/vst/3BandEQ-vst.so", "3 Band EQ", "bus", Programme::Default, Pitch::Input, 0.01, 0.05f, 1.0f,
     -1},
    // Control: six note-ons in three seconds, each an impulse of 100/127.
    {"probe", VYR_PROBE_SO, "Probe", "midi", Programme::Default, Pitch::Free, 0.0, 0.75f, 0.8f, 6},
};

class ArdourExport : public ::testing::TestWithParam<ArdourCase>
{};
}  // namespace

TEST_P(ArdourExport, LoadsAndRenders)
{
    const ArdourCase& c = GetParam();
#ifdef VYR_SANITIZED
    GTEST_SKIP() << "an instrumented module cannot load into an uninstrumented host";
#endif
    if (!vyrtest::haveArdour())
        GTEST_SKIP() << "ardour is not installed (tools/setup.sh --with-hosts)";
    if (!fs::exists(c.module))
        GTEST_SKIP() << c.module << " is not installed";

    // Everything Ardour reads or writes lives in this test's temporary root.
    const fs::path root = fs::path(std::getenv("VYR7391_ROOT")) / "ardour" / c.label;
    const std::string scan = vyrtest::prepareArdour(root, c.module, VYR_ARDOUR_NOTES, "vyr_test_notes.lua");
    ASSERT_NE(scan.find("Found Plugin"), std::string::npos) << scan;

    fs::path chunk;
    if (c.programme != Programme::Default)
    {
        chunk = root / "programme.b64";
        const vyrtest::Settings settings =
            c.programme == Programme::SineVoice ? vyrtest::sineVoiceProgramme() : vyrtest::externalThroughProgramme();
        const std::string error = vyrtest::writeProgrammeChunk(c.module, settings, chunk.string());
        ASSERT_EQ(error, "");
    }

    std::string log;
    for (int attempt = 1; attempt <= kAttempts; ++attempt)
    {
        const vyrtest::ArdourRun run = vyrtest::runArdourExport(root, attempt, VYR_ARDOUR_LUA, c.pluginName, kSeconds,
                                                                std::string("MODE=") + c.mode, chunk);
        const std::string& out = run.result.out;
        log += "--- attempt " + std::to_string(attempt) + "\n" + out;
        const bool exported = out.find("EXPORT true") != std::string::npos;
        const bool active = out.find(std::string("PLUGIN ") + c.pluginName + " true") != std::string::npos
            && (chunk.empty() || out.find(std::string("PROGRAMME ") + c.pluginName + " true") != std::string::npos);
        vsthost::AudioData wav;
        std::string error;
        if (!exported || !active || !vsthost::readWav((run.exportDir / "out.wav").string(), wav, error))
            continue;
        if (wav.channels.size() != 2 || wav.frames() != static_cast<size_t>(kSeconds * 48000))
            continue;
        double sum = 0.0;
        float peak = 0.0f;
        bool finite = true;
        for (const auto& ch : wav.channels)
            for (float s : ch)
            {
                finite = finite && std::isfinite(s);
                peak = std::max(peak, std::fabs(s));
                sum += static_cast<double>(s) * s;
            }
        const double rms = std::sqrt(sum / static_cast<double>(2 * wav.frames()));
        int impulses = 0;
        for (float s : wav.channels[0])
            impulses += s > 0.5f ? 1 : 0;
        const double expected = c.pitch == Pitch::Note ? notePitch(kSessionNote)
                                                       : (c.pitch == Pitch::Input ? vyrtest::inputFrequency(out) : 0.0);
        const vyrtest::Fundamental f = vyrtest::measureFundamental(wav.channels[0], wav.sampleRate);
        const double off = expected > 0.0 && f.hz > 0.0 ? vyrtest::cents(f.hz, expected) : 0.0;
        const bool pitchOk = c.pitch == Pitch::Free
            || (expected > 0.0 && f.hz > 0.0 && f.cycles >= kMinCycles && f.steady >= kMinSteadyShare * f.cycles
                && std::fabs(off) <= kMaxCents);
        if (finite && peak >= c.minPeak && peak <= c.maxPeak && rms >= c.minRms
            && (c.impulses < 0 || impulses == c.impulses) && pitchOk)
        {
            std::printf("%s: attempt %d, peak %.6f, rms %.6f, impulses %d\n", c.label, attempt,
                        static_cast<double>(peak), rms, impulses);
            if (c.pitch != Pitch::Free)
                std::printf("%s: fundamental %.3f Hz, expected %.3f (%+.2f cents); %d of %d cycles steady\n", c.label,
                            f.hz, expected, off, f.steady, f.cycles);
            SUCCEED();
            return;
        }
        log += "out of range: peak " + std::to_string(peak) + " rms " + std::to_string(rms) + " impulses "
            + std::to_string(impulses) + " fundamental " + std::to_string(f.hz) + " Hz, expected "
            + std::to_string(expected) + ", " + std::to_string(f.steady) + " of " + std::to_string(f.cycles)
            + " cycles steady\n";
    }
    FAIL() << "no attempt passed\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Builds, ArdourExport, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ArdourCase>& i) { return std::string(i.param.label); });
