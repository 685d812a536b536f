// A real host plays the instrument: Ardour's headless Lua tool builds a
// session on the Dummy backend with a MIDI bus whose instrument is our
// plug-in, fed by a small Lua note player, and exports a few seconds. The
// export is finite and not silent, and its pitch is well above the default
// programme's drone, so the notes reached the instrument.
//
// Ardour 7.3 sometimes aborts at exporter teardown after the file is
// complete; a failed run is retried.
#include "WavFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
const char* const kLua = "ardour7-lua";
const char* const kScanner = "/usr/lib/ardour7/ardour-vst-scanner";
constexpr int kAttempts = 4;
constexpr double kSeconds = 3.0;

struct Captured
{
    int status = -1;
    std::string out;
};

Captured capture(const std::string& command)
{
    Captured c;
    FILE* f = popen((command + " 2>&1").c_str(), "r");
    if (f == nullptr)
        return c;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        c.out.append(buf, n);
    c.status = pclose(f);
    return c;
}

std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char ch : s)
        q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}

TEST(ArdourNotes, InstrumentPlaysNotesInARealHost)
{
#ifdef VYR_SANITIZED
    GTEST_SKIP() << "an instrumented module cannot load into an uninstrumented host";
#endif
    if (capture(std::string("command -v ") + kLua).status != 0 || !fs::exists(kScanner))
        GTEST_SKIP() << "ardour is not installed (tools/setup.sh --with-hosts)";

    // Everything Ardour reads or writes lives in this test's temporary root.
    const fs::path root = fs::path(std::getenv("VYR7391_ROOT")) / "ardour-notes";
    const fs::path config = root / "config", cache = root / "cache", plugins = root / "lxvst";
    fs::create_directories(config / "ardour7" / "scripts");
    fs::create_directories(cache);
    fs::create_directories(plugins);
    std::ofstream(config / "ardour7" / "config")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
           "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n  </Config>\n</Ardour>\n";
    fs::copy_file(VYR_NOTE_PLAYER_LUA, config / "ardour7" / "scripts" / "vyr_note_player.lua",
                  fs::copy_options::overwrite_existing);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("LXVST_PATH", plugins.c_str(), 1);
    setenv("VST_PATH", plugins.c_str(), 1);

    // The scanner treats a module modified in the last moments as stale.
    const fs::path module = plugins / fs::path(VYR_INSTRUMENT_SO).filename();
    fs::copy_file(VYR_INSTRUMENT_SO, module, fs::copy_options::overwrite_existing);
    fs::last_write_time(module, fs::file_time_type::clock::now() - std::chrono::minutes(2));
    const Captured scan = capture(std::string("LD_LIBRARY_PATH=/usr/lib/ardour7 ") + kScanner
                                  + " -f " + quoted(fs::absolute(module).string()));
    ASSERT_NE(scan.out.find("Found Plugin"), std::string::npos) << scan.out;

    std::string log;
    for (int attempt = 1; attempt <= kAttempts; ++attempt)
    {
        const fs::path session = root / ("session" + std::to_string(attempt));
        const fs::path exportDir = root / ("export" + std::to_string(attempt));
        fs::create_directories(exportDir);
        const Captured run = capture(
            "SESSION_DIR=" + quoted(session.string()) + " PLUGIN_NAME='VYR 7391 V2' EXPORT_DIR="
            + quoted(exportDir.string()) + " SECONDS=" + std::to_string(kSeconds) + " timeout 180 "
            + kLua + " " + quoted(VYR_ARDOUR_NOTES_LUA) + " </dev/null");
        log += "--- attempt " + std::to_string(attempt) + "\n" + run.out;
        if (run.out.find("PLUGIN VYR 7391 V2 true") == std::string::npos
            || run.out.find("MIDI true") == std::string::npos
            || run.out.find("EXPORT true") == std::string::npos)
            continue;
        vsthost::AudioData wav;
        std::string error;
        if (!vsthost::readWav((exportDir / "out.wav").string(), wav, error)
            || wav.channels.size() != 2)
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
} // namespace
