// A real host loads both plug-in builds: Ardour's headless Lua tool creates
// a session on the Dummy backend and exports a few seconds to WAV, with the
// effect on an audio bus fed by the backend's sine capture, and with the
// instrument on a MIDI bus fed by a small Lua note source. Controls: a
// third-party pass-through plug-in shows that the audio bus carries sound,
// and the probe plug-in (on the project's VST layer) turns each note on it
// receives into an impulse, so the MIDI path is counted exactly.
//
// Ardour 7.3 aborts at exporter teardown in about one run in five, after the
// file is complete: a run counts when the export reported success and the
// WAV's level is in range; a failed run is retried.
#include "ArdourSession.h"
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

struct ArdourCase
{
    const char* label;
    const char* module;
    const char* pluginName;
    const char* mode;  // "bus" or "midi" (see ardour_export.lua)
    double minRms;
    float minPeak;
    float maxPeak;
    int impulses;  // -1: not counted; else samples of channel 0 above 0.5
};

void PrintTo(const ArdourCase& c, std::ostream* os)
{
    *os << c.label;
}

const ArdourCase kCases[] = {
    // The default programme sounds at about rms 0.017, peak 0.034 in both
    // builds: silence or a blast fails.
    {"instrument", VYR_INSTRUMENT_SO, "VYR 7391 V2", "midi", 0.005, 0.01f, 0.5f, -1},
    {"effect", VYR_EFFECT_SO, "VYR 7391 V2 Efx", "bus", 0.005, 0.01f, 0.5f, -1},
    // Control: the Dummy sine passes through a third-party equaliser.
    {"control", "/usr/lib/vst/3BandEQ-vst.so", "3 Band EQ", "bus", 0.01, 0.05f, 1.0f, -1},
    // Control: six note-ons in three seconds, each an impulse of 100/127.
    {"probe", VYR_PROBE_SO, "Probe", "midi", 0.0, 0.75f, 0.8f, 6},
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

    std::string log;
    for (int attempt = 1; attempt <= kAttempts; ++attempt)
    {
        const vyrtest::ArdourRun run = vyrtest::runArdourExport(root, attempt, VYR_ARDOUR_LUA, c.pluginName, kSeconds,
                                                                std::string("MODE=") + c.mode);
        const std::string& out = run.result.out;
        log += "--- attempt " + std::to_string(attempt) + "\n" + out;
        const bool exported = out.find("EXPORT true") != std::string::npos;
        const bool active = out.find(std::string("PLUGIN ") + c.pluginName + " true") != std::string::npos;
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
        if (finite && peak >= c.minPeak && peak <= c.maxPeak && rms >= c.minRms
            && (c.impulses < 0 || impulses == c.impulses))
        {
            std::printf("%s: attempt %d, peak %.6f, rms %.6f, impulses %d\n", c.label, attempt,
                        static_cast<double>(peak), rms, impulses);
            SUCCEED();
            return;
        }
        log += "level out of range: peak " + std::to_string(peak) + " rms " + std::to_string(rms) + " impulses "
            + std::to_string(impulses) + "\n";
    }
    FAIL() << "no attempt passed\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Builds, ArdourExport, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ArdourCase>& i) { return std::string(i.param.label); });
