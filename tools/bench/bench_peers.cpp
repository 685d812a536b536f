// Renders the same load through the command-line host's library on our
// instrument (several patches) and on peer synthesizers from Debian
// packages, interleaved over several rounds, and prints each one's median
// real-time factor (audio seconds per CPU second of the rendering thread) and its ratio to
// ours in 32-voice poly. A program to run by hand (pinned to one core by
// tools/bench/run_bench.sh), not a test:
//   bench_peers [--rounds N] OUR_PLUGIN.so [PEER.so ...]
// Without peers on the command line it tries the known Debian paths and
// skips those that are not installed.
#include "BenchPatches.h"
#include "PluginHost.h"
#include "Renderer.h"

#include <algorithm>
#include <ctime>
#include <cstring>
#include <utility>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {
constexpr double kSeconds = 10.0;
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr int kNotes = benchpatches::kVoices;

const char* const kPeers[] = {
    "/usr/lib/vst/amsynth_vst.so", "/usr/lib/vst/Nekobi-vst.so",      "/usr/lib/vst/Kars-vst.so",
    "/usr/lib/vst/ZynAddSubFX.so", "/usr/lib/vst/ZynAddSubFX-vst.so", "/usr/lib/lxvst/ZynAddSubFX.so",
};

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

struct Result
{
    std::string name;
    double rtf = 0.0;
    double rms = 0.0;
    bool ok = false;
};

using benchpatches::Settings;

struct Entry
{
    std::string name;
    std::string path;
    Settings settings;
    std::vector<double> rtf;
    double rms = 0.0;
    bool ok = true;
};

Result measure(const std::string& path, const Settings& settings)
{
    Result r;
    std::string error;
    auto plugin = vsthost::HostedPlugin::load(path, error);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return r;
    }
    plugin->start(kRate, kBlock);
    for (const auto& [index, value] : settings)
        plugin->setParameter(index, value);
    vsthost::RenderOptions options;
    options.sampleRate = kRate;
    options.blockSize = kBlock;
    options.seconds = kSeconds;
    // 32 notes held for the whole render, struck together.
    for (int n = 0; n < kNotes; ++n)
    {
        vsthost::MidiMessage on;
        on.seconds = 0.0;
        on.bytes[0] = 0x90;
        on.bytes[1] = static_cast<uint8_t>(36 + n * 2);
        on.bytes[2] = 100;
        on.size = 3;
        options.midi.push_back(on);
    }
    // CPU time of this thread, which does all the rendering: a busy shared
    // machine that takes the core away now and then does not count.
    const double start = threadSeconds();
    const vsthost::RenderResult result = vsthost::render(*plugin, options);
    const double cpu = threadSeconds() - start;
    r.rtf = cpu > 0.0 ? kSeconds / cpu : 0.0;
    r.rms = result.rms;
    r.ok = result.finite;
    return r;
}
}  // namespace

int main(int argc, char** argv)
{
    int rounds = 3;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0)
        {
            std::printf("usage: bench_peers [--rounds N] OUR_PLUGIN.so [PEER.so ...]\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (argv[i][0] == '-')
        {
            std::fprintf(stderr, "bench_peers: unknown argument '%s'\n", argv[i]);
            return 2;
        }
        else
            paths.emplace_back(argv[i]);
    }
    if (paths.empty())
    {
        std::fprintf(stderr, "usage: bench_peers [--rounds N] OUR_PLUGIN.so [PEER.so ...]\n");
        return 1;
    }
    if (paths.size() == 1)
        for (const char* p : kPeers)
            if (exists(p))
                paths.emplace_back(p);

    std::vector<Entry> entries = {
        {"ours, default programme (mono)", paths[0], {}, {}, 0.0, true},
        {"ours, 32 voices poly", paths[0], benchpatches::poly(), {}, 0.0, true},
        {"ours, 32 voices typical + effects", paths[0], benchpatches::typical(), {}, 0.0, true},
        {"ours, heavy patch", paths[0], benchpatches::heavy(), {}, 0.0, true},
    };
    for (size_t i = 1; i < paths.size(); ++i)
        entries.push_back({paths[i].substr(paths[i].find_last_of('/') + 1), paths[i], {}, {}, 0.0, true});

    std::printf("load: %d held notes, %.0f s at %.0f Hz, %d-frame blocks, %d interleaved rounds\n", kNotes, kSeconds,
                kRate, kBlock, rounds);
    for (int round = 0; round < rounds; ++round)
        for (Entry& e : entries)
        {
            const Result r = measure(e.path, e.settings);
            e.rtf.push_back(r.rtf);
            e.rms = r.rms;
            e.ok = e.ok && r.ok;
        }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double ours = median(entries[1].rtf);
    std::printf("%-36s %14s %14s %10s\n", "plug-in", "real-time x", "vs ours poly", "rms");
    for (const Entry& e : entries)
    {
        const double m = median(e.rtf);
        if (m <= 0.0)
        {
            std::printf("%-36s %14s\n", e.name.c_str(), "failed");
            continue;
        }
        std::printf("%-36s %14.1f %14.2f %10.4f%s\n", e.name.c_str(), m, ours > 0.0 ? m / ours : 0.0, e.rms,
                    e.ok ? "" : "  (non-finite output)");
    }
    return 0;
}
