// Renders the same load through the command-line host's library on our
// instrument and on peer synthesizers from Debian packages, and prints each
// one's real-time factor (audio seconds per second of rendering) and its
// ratio to ours. A program to run by hand, not a test:
//   bench_peers OUR_PLUGIN.so [PEER.so ...]
// Without peers on the command line it tries the known Debian paths and
// skips those that are not installed.
#include "PluginHost.h"
#include "Renderer.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
constexpr double kSeconds = 10.0;
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr int kNotes = 32;

const char* const kPeers[] = {
    "/usr/lib/vst/amsynth_vst.so",
    "/usr/lib/vst/Nekobi-vst.so",
    "/usr/lib/vst/Kars-vst.so",
    "/usr/lib/vst/ZynAddSubFX.so",
    "/usr/lib/vst/ZynAddSubFX-vst.so",
    "/usr/lib/lxvst/ZynAddSubFX.so",
};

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

// voices > 0 makes our instrument polyphonic with that many voices (index
// 253 is the voice mode, 254 holds voices - 1).
Result measure(const std::string& path, int voices = 0)
{
    Result r;
    r.name = path.substr(path.find_last_of('/') + 1);
    if (voices > 0)
        r.name += " (" + std::to_string(voices) + " voices, poly)";
    std::string error;
    auto plugin = vsthost::HostedPlugin::load(path, error);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return r;
    }
    plugin->start(kRate, kBlock);
    if (voices > 0)
    {
        plugin->setParameter(253, 0.0f);  // poly
        plugin->setParameter(254, static_cast<float>(voices - 1));
    }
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
    const auto start = std::chrono::steady_clock::now();
    const vsthost::RenderResult result = vsthost::render(*plugin, options);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.rtf = wall > 0.0 ? kSeconds / wall : 0.0;
    r.rms = result.rms;
    r.ok = result.finite;
    return r;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: bench_peers OUR_PLUGIN.so [PEER.so ...]\n");
        return 1;
    }
    std::vector<std::string> paths{argv[1]};
    if (argc > 2)
        paths.insert(paths.end(), argv + 2, argv + argc);
    else
        for (const char* p : kPeers)
            if (exists(p))
                paths.emplace_back(p);

    std::printf("load: %d held notes, %.0f s at %.0f Hz, %d-frame blocks\n", kNotes, kSeconds,
                kRate, kBlock);
    std::printf("%-36s %14s %12s %10s\n", "plug-in", "real-time x", "vs ours", "rms");
    double ours = 0.0;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const Result r = measure(paths[i]);
        if (i == 0)
            ours = r.rtf;
        if (r.rtf <= 0.0)
        {
            std::printf("%-36s %14s\n", r.name.c_str(), "failed");
            continue;
        }
        std::printf("%-36s %14.1f %12.2f %10.4f%s\n", r.name.c_str(), r.rtf,
                    ours > 0.0 ? r.rtf / ours : 0.0, r.rms, r.ok ? "" : "  (non-finite output)");
        if (i == 0)
        {
            // The default programme plays one voice (mono); the same load
            // polyphonic with every voice in use shows the engine's full cost.
            const Result all = measure(paths[0], kNotes);
            std::printf("%-36s %14.1f %12.2f %10.4f\n", all.name.c_str(), all.rtf,
                        ours > 0.0 ? all.rtf / ours : 0.0, all.rms);
        }
    }
    return 0;
}
