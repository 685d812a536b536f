// Page faults and CPU time of the audio thread in the first seconds an
// instance plays. For the typical and the heavy patch (32 held notes, chorus,
// delay and reverb on), each render in a process of its own, so that no
// memory an earlier instance touched is handed out again: the instrument
// module is loaded through its entry point by the command-line host's library
// under a temporary root, started at 44.1 kHz (opened, rate and block size
// set, switched on) and renders twice S seconds in 512-frame blocks. Around each block's process
// calls (its MIDI and processReplacing) the rendering thread reads its own
// page faults (getrusage, RUSAGE_THREAD) and CPU time. Per render it prints
// the faults of the first buffer, those of the buffers after it and how many
// of them took any, and the CPU time of the first S seconds against the next
// S seconds of the same instance. Exits with 1 when a buffer after the first
// took a fault.
//
// Run by hand, pinned to a quiet core:
//   taskset -c 3 build/tools/audio_faults_bench [--rounds N] [--seconds S] [--module PATH]
#include "BenchPatches.h"
#include "PluginHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using vsthost::HostedPlugin;

constexpr double kRate = 44100.0;
constexpr VstInt32 kBlock = 512;
constexpr int kLowestNote = 36;
constexpr int kNoteStep = 2;
constexpr int kVelocity = 100;

std::string gModule = VYR_INSTRUMENT_SO;

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

long threadFaults()
{
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return ru.ru_minflt + ru.ru_majflt;
}

/// What one render measured; handed from the child through a pipe.
struct Measured
{
    bool ok = false;
    long firstFaults = 0;   // the first buffer
    long laterFaults = 0;   // every buffer after it, in the first S seconds
    long laterBuffers = 0;  // how many of those took a fault
    long nextFaults = 0;    // the next S seconds
    double firstCpu = 0.0;  // seconds of the thread's CPU in the process calls
    double nextCpu = 0.0;
};

/// Renders `blocks` blocks, the 32 notes struck in the first; `m` collects
/// the faults per buffer (the first one apart when `first`) and the CPU time.
void renderBlocks(HostedPlugin& plugin, long blocks, bool first, long& faults, double& cpu, Measured& m)
{
    AEffect* e = plugin.effect();
    std::vector<std::vector<float>> in(static_cast<size_t>(std::max(0, e->numInputs)),
                                       std::vector<float>(kBlock, 0.0f));
    std::vector<std::vector<float>> out(static_cast<size_t>(std::max(0, e->numOutputs)),
                                        std::vector<float>(kBlock, 0.0f));
    std::vector<float*> inPtr, outPtr;
    for (auto& b : in)
        inPtr.push_back(b.data());
    for (auto& b : out)
        outPtr.push_back(b.data());
    inPtr.push_back(nullptr);
    outPtr.push_back(nullptr);

    std::vector<VstMidiEvent> notes(benchpatches::kVoices);
    std::vector<unsigned char> storage(sizeof(VstEvents) + sizeof(VstEvent*) * notes.size());
    auto* events = reinterpret_cast<VstEvents*>(storage.data());
    events->numEvents = static_cast<VstInt32>(notes.size());
    for (size_t n = 0; n < notes.size(); ++n)
    {
        VstMidiEvent& ev = notes[n];
        ev.type = kVstMidiType;
        ev.byteSize = sizeof ev;
        ev.midiData[0] = static_cast<char>(0x90);
        ev.midiData[1] = static_cast<char>(kLowestNote + kNoteStep * static_cast<int>(n));
        ev.midiData[2] = static_cast<char>(kVelocity);
        events->events[n] = reinterpret_cast<VstEvent*>(&ev);
    }

    for (long b = 0; b < blocks; ++b)
    {
        plugin.host().samplePos = static_cast<double>((first ? b : b + blocks) * kBlock);
        const long f0 = threadFaults();
        const double t0 = threadSeconds();
        if (first && b == 0)
            plugin.dispatch(effProcessEvents, 0, 0, events);
        e->processReplacing(e, inPtr.data(), outPtr.data(), kBlock);
        const double t1 = threadSeconds();
        const long taken = threadFaults() - f0;
        cpu += t1 - t0;
        if (first && b == 0)
        {
            m.firstFaults = taken;
            continue;
        }
        faults += taken;
        if (first && taken > 0)
            ++m.laterBuffers;
    }
}

Measured renderOnce(const benchpatches::Settings& patch, double seconds)
{
    Measured m;
    std::string error;
    auto plugin = HostedPlugin::load(gModule, error);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "cannot load %s: %s\n", gModule.c_str(), error.c_str());
        return m;
    }
    plugin->start(kRate, kBlock);
    for (const auto& [index, value] : patch)
        plugin->setParameter(index, value);
    const auto blocks = static_cast<long>(seconds * kRate / kBlock);
    renderBlocks(*plugin, blocks, true, m.laterFaults, m.firstCpu, m);
    renderBlocks(*plugin, blocks, false, m.nextFaults, m.nextCpu, m);
    m.ok = true;
    return m;
}

/// One render in a child process of its own.
Measured inChild(const benchpatches::Settings& patch, double seconds)
{
    Measured m;
    int fds[2];
    if (pipe(fds) != 0)
        return m;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
    {
        close(fds[0]);
        const Measured r = renderOnce(patch, seconds);
        const bool written = write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
        std::_Exit(written ? 0 : 2);
    }
    close(fds[1]);
    if (child > 0)
    {
        if (read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m))
            m.ok = false;
        int status = 0;
        waitpid(child, &status, 0);
    }
    close(fds[0]);
    return m;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void usage(FILE* out)
{
    std::fprintf(out,
                 "usage: audio_faults_bench [--rounds N] [--seconds S] [--module PATH]\n"
                 "  --rounds N     renders per patch, each in a process of its own (default 5)\n"
                 "  --seconds S    seconds of the first render and of the next (default 3.5)\n"
                 "  --module PATH  the instrument module (default: this build's)\n"
                 "Pin it to one quiet core: taskset -c 3 audio_faults_bench\n");
}
}  // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    double seconds = 3.5;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h")
        {
            usage(stdout);
            return 0;
        }
        if (a == "--rounds" && hasValue)
            rounds = std::atoi(argv[++i]);
        else if (a == "--seconds" && hasValue)
            seconds = std::atof(argv[++i]);
        else if (a == "--module" && hasValue)
            gModule = argv[++i];
        else
        {
            std::fprintf(stderr, "audio_faults_bench: unknown or incomplete argument '%s'\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    if (rounds < 1 || !(seconds * kRate >= 2.0 * kBlock))
    {
        usage(stderr);
        return 2;
    }

    namespace fs = std::filesystem;
    std::string root = (fs::temp_directory_path() / "vyr-faults-XXXXXX").string();
    if (mkdtemp(root.data()) == nullptr)
        return 2;
    setenv("VYR7391_ROOT", root.c_str(), 1);
    setenv("HOME", root.c_str(), 1);

    std::printf("%d renders per patch, each in a new process: %.1f s, then %.1f s more, %d-frame blocks at %.0f Hz\n\n",
                rounds, seconds, seconds, kBlock, kRate);
    std::printf("%-8s  %5s  %12s  %22s  %10s  %12s  %12s\n", "patch", "round", "first buffer",
                "later buffers (with any)", "next", "CPU first ms", "CPU next ms");
    int status = 0;
    const std::pair<const char*, benchpatches::Settings> patches[] = {{"typical", benchpatches::typical()},
                                                                      {"heavy", benchpatches::heavy()}};
    for (const auto& [name, patch] : patches)
    {
        std::vector<double> first, next;
        for (int r = 0; r < rounds; ++r)
        {
            const Measured m = inChild(patch, seconds);
            if (!m.ok)
            {
                std::printf("%-8s  %5d  render failed\n", name, r + 1);
                status = 1;
                continue;
            }
            std::printf("%-8s  %5d  %12ld  %15ld (%4ld)  %10ld  %12.1f  %12.1f\n", name, r + 1, m.firstFaults,
                        m.laterFaults, m.laterBuffers, m.nextFaults, m.firstCpu * 1e3, m.nextCpu * 1e3);
            first.push_back(m.firstCpu);
            next.push_back(m.nextCpu);
            if (m.laterFaults + m.nextFaults > 0)
                status = 1;
        }
        const double f = median(first), n = median(next);
        std::printf("%-8s  median CPU: first %.1f ms, next %.1f ms (first %+.1f %%)\n", name, f * 1e3, n * 1e3,
                    n > 0.0 ? 100.0 * (f / n - 1.0) : 0.0);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return status;
}
