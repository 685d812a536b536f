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

struct ArdourCase
{
    const char* label;
    const char* module;
    const char* pluginName;
    const char* mode;      // "bus" or "midi" (see ardour_export.lua)
    double minRms;
    float minPeak;
    float maxPeak;
    int impulses;          // -1: not counted; else samples of channel 0 above 0.5
};

void PrintTo(const ArdourCase& c, std::ostream* os)
{
    *os << c.label;
}

const ArdourCase kCases[] = {
    {"instrument", VYR_INSTRUMENT_SO, "VYR 7391 V2", "midi", 0.0, 0.0f, 1.0f, -1},
    {"effect", VYR_EFFECT_SO, "VYR 7391 V2 Efx", "bus", 0.0, 0.0f, 1.0f, -1},
    // Control: the Dummy sine passes through a third-party equaliser.
    {"control", "/usr/lib/vst/3BandEQ-vst.so", "3 Band EQ", "bus", 0.01, 0.05f, 1.0f, -1},
    // Control: six note-ons in three seconds, each an impulse of 100/127.
    {"probe", VYR_PROBE_SO, "Probe", "midi", 0.0, 0.75f, 0.8f, 6},
};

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

bool haveArdour()
{
    return capture(std::string("command -v ") + kLua).status == 0 && fs::exists(kScanner);
}

class ArdourExport : public ::testing::TestWithParam<ArdourCase>
{
};
} // namespace

TEST_P(ArdourExport, LoadsAndRenders)
{
    const ArdourCase& c = GetParam();
#ifdef VYR_SANITIZED
    GTEST_SKIP() << "an instrumented module cannot load into an uninstrumented host";
#endif
    if (!haveArdour())
        GTEST_SKIP() << "ardour is not installed (tools/setup.sh --with-hosts)";
    if (!fs::exists(c.module))
        GTEST_SKIP() << c.module << " is not installed";

    // Everything Ardour reads or writes lives in this test's temporary root.
    const fs::path root = fs::path(std::getenv("VYR7391_ROOT")) / "ardour" / c.label;
    const fs::path config = root / "config", cache = root / "cache", plugins = root / "lxvst";
    fs::create_directories(config / "ardour7" / "scripts");
    fs::copy_file(VYR_ARDOUR_NOTES, config / "ardour7" / "scripts" / "vyr_test_notes.lua",
                  fs::copy_options::overwrite_existing);
    fs::create_directories(cache);
    fs::create_directories(plugins);
    std::ofstream(config / "ardour7" / "config")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
           "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n  </Config>\n</Ardour>\n";
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("LXVST_PATH", plugins.c_str(), 1);
    setenv("VST_PATH", plugins.c_str(), 1);

    // The scanner treats a module modified in the last moments as stale.
    const fs::path module = plugins / fs::path(c.module).filename();
    fs::copy_file(c.module, module, fs::copy_options::overwrite_existing);
    fs::last_write_time(module, fs::file_time_type::clock::now() - std::chrono::minutes(2));
    const Captured scan = capture(std::string("LD_LIBRARY_PATH=/usr/lib/ardour7 ") + kScanner + " -f "
                                  + quoted(fs::absolute(module).string()));
    ASSERT_NE(scan.out.find(std::string("Found Plugin")), std::string::npos) << scan.out;

    std::string log;
    for (int attempt = 1; attempt <= kAttempts; ++attempt)
    {
        const fs::path session = root / ("session" + std::to_string(attempt));
        const fs::path exportDir = root / ("export" + std::to_string(attempt));
        fs::create_directories(exportDir);
        const Captured run = capture("SESSION_DIR=" + quoted(session.string()) + " PLUGIN_NAME="
                                     + quoted(c.pluginName) + " EXPORT_DIR=" + quoted(exportDir.string())
                                     + " SECONDS=" + std::to_string(kSeconds) + " MODE=" + c.mode + " timeout 180 " + kLua
                                     + " " + quoted(VYR_ARDOUR_LUA) + " </dev/null");
        log += "--- attempt " + std::to_string(attempt) + "\n" + run.out;
        const bool exported = run.out.find("EXPORT true") != std::string::npos;
        const bool active = run.out.find(std::string("PLUGIN ") + c.pluginName + " true") != std::string::npos;
        vsthost::AudioData wav;
        std::string error;
        if (!exported || !active || !vsthost::readWav((exportDir / "out.wav").string(), wav, error))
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
        log += "level out of range: peak " + std::to_string(peak) + " rms " + std::to_string(rms)
               + " impulses " + std::to_string(impulses) + "\n";
    }
    FAIL() << "no attempt passed\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Builds, ArdourExport, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ArdourCase>& i) {
                             return std::string(i.param.label);
                         });
