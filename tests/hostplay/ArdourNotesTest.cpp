// A real host plays the instrument: Ardour's headless Lua tool builds a
// session on the Dummy backend with a MIDI bus whose instrument is our
// plug-in, fed by a small Lua note player, and exports a few seconds. The
// export is finite and not silent, and its pitch is well above the default
// programme's drone, so the notes reached the instrument.
//
// Ardour 7.3 sometimes aborts at exporter teardown after the file is
// complete; a failed run is retried.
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

TEST(ArdourNotes, InstrumentPlaysNotesInARealHost)
{
#ifdef VYR_SANITIZED
    GTEST_SKIP() << "an instrumented module cannot load into an uninstrumented host";
#endif
    if (!vyrtest::haveArdour())
        GTEST_SKIP() << "ardour is not installed (tools/setup.sh --with-hosts)";

    // Everything Ardour reads or writes lives in this test's temporary root.
    const fs::path root = fs::path(std::getenv("VYR7391_ROOT")) / "ardour-notes";
    const std::string scan =
        vyrtest::prepareArdour(root, VYR_INSTRUMENT_SO, VYR_NOTE_PLAYER_LUA, "vyr_note_player.lua");
    ASSERT_NE(scan.find("Found Plugin"), std::string::npos) << scan;

    std::string log;
    for (int attempt = 1; attempt <= kAttempts; ++attempt)
    {
        const vyrtest::ArdourRun run =
            vyrtest::runArdourExport(root, attempt, VYR_ARDOUR_NOTES_LUA, "VYR 7391 V2", kSeconds);
        const std::string& out = run.result.out;
        log += "--- attempt " + std::to_string(attempt) + "\n" + out;
        if (out.find("PLUGIN VYR 7391 V2 true") == std::string::npos || out.find("MIDI true") == std::string::npos
            || out.find("EXPORT true") == std::string::npos)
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
        std::printf("attempt %d: rms %.5f, zero crossings %.0f/s\n", attempt, rms, crossingRate);
        ASSERT_TRUE(finite);
        EXPECT_GT(rms, 0.002);
        // The default programme's drone alone crosses zero about 250 times a
        // second; notes from C5 up cross far more often.
        EXPECT_GT(crossingRate, 800.0);
        return;
    }
    FAIL() << "no attempt passed\n" << log;
}
}  // namespace
