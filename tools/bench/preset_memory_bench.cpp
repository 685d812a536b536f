// Presets in memory for MIDI program changes: for trees of 100, 1,000 and
// 10,000 presets (banks of eight sub-banks of 125 presets), the time the
// worker takes to read the tree into memory, and to read it again when no
// file changed (the files are then known by their bytes), and the memory it
// holds, once with the tracking curves every preset shares (the defaults)
// and once with curves of each preset's own; then, on an instance over the first
// tree, the audio thread's cost of a program change from memory (mean and
// worst processEvents call) and the heap allocations made in it (any makes
// it exit with 1).
//
// Run by hand (it writes the trees under a temporary root):
//   build/tools/preset_memory_bench [PRESETS...]
#include "AllocationCount.h"
#include "BenchTree.h"
#include "CCPFileIO.h"
#include "PatchText.h"
#include "PluginEntry.h"
#include "PluginSpecific.h"
#include "PresetSnapshot.h"
#include "PresetTree.h"
#include "Vyr7391v.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {
namespace fs = std::filesystem;

constexpr int kProgramChanges = 2000;

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void measureMemory(PluginSpecific& specific, const fs::path& data, int presets, bool ownCurves)
{
    benchtree::write(specific, data, presets, ownCurves);
    PresetTree tree(&specific);
    std::recursive_mutex lock;
    const std::atomic<bool> cancel{false};
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<PresetSnapshot> snapshot = PresetSnapshot::build(tree, lock, cancel);
    const double seconds = secondsSince(start);
    if (snapshot == nullptr)
    {
        std::fprintf(stderr, "the tree changed while it was read\n");
        std::exit(2);
    }
    // Read again after one preset changed (a save, which changes the tree):
    // the other files are known by their bytes and not parsed.
    {
        ParamProgramme changed{};
        changed.setToDefaultV1();
        std::unique_ptr<CCPFileIO> file(tree.OuvrirFichierMultiPatchEcriture(0, 0, 0));
        if (file == nullptr)
            std::exit(2);
        vyr::writePatchText(*file, changed, {"b", "s", "p"}, nullptr);
        file->Close();
    }
    const auto again = std::chrono::steady_clock::now();
    const std::unique_ptr<PresetSnapshot> reread =
        PresetSnapshot::build(tree, lock, cancel, {snapshot.get()}, PresetSnapshot::Scope());
    const double rereadSeconds = secondsSince(again);
    const std::size_t bytes = snapshot->memoryBytes();
    std::printf("%6d presets, %-11s read in %6.3f s, again in %6.3f s; %9.1f KiB in memory (%5zu bytes a "
                "preset; %zu records, %zu curve sets)\n",
                presets, ownCurves ? "own curves" : "same curves", seconds, rereadSeconds,
                static_cast<double>(bytes) / 1024.0, bytes / static_cast<std::size_t>(presets), snapshot->recordCount(),
                snapshot->curveSetCount());
    if (reread == nullptr || reread->recordCount() != snapshot->recordCount())
        std::exit(2);
    tree.ClearAll();
}

void measureProgramChange(PluginSpecific& specific, const fs::path& data, int presets)
{
    benchtree::write(specific, data, presets, false);
    auto plugin = std::make_unique<CVyr7391v>(quietHost, &vyr7391vGui());
    plugin->setSampleRate(44100.0f);
    plugin->resume();
    const auto start = std::chrono::steady_clock::now();
    while (plugin->getTestParameter("presetsInMemory") != 1.0f)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::printf("instance: presets in memory %.3f s after start-up\n", secondsSince(start));

    std::vector<float> left(512), right(512);
    float* out[2] = {left.data(), right.data()};
    plugin->processReplacing(nullptr, out, 512);
    unsigned char bytes[3] = {0xC0, 0, 0};
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof event;
    struct
    {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[2];
    } list{1, 0, {reinterpret_cast<VstEvent*>(&event), nullptr}};
    double total = 0.0, worst = 0.0;
    for (int n = 0; n < kProgramChanges; ++n)
    {
        bytes[1] = static_cast<unsigned char>(n % std::min(presets, 128));
        std::copy(bytes, bytes + 3, event.midiData);
        const auto t0 = std::chrono::steady_clock::now();
        benchalloc::count(true);
        plugin->processEvents(reinterpret_cast<VstEvents*>(&list));
        benchalloc::count(false);
        const double s = secondsSince(t0);
        total += s;
        worst = std::max(worst, s);
        plugin->processReplacing(nullptr, out, 512);
    }
    std::printf("program change from memory: mean %.1f us, worst %.1f us per processEvents call; %.0f deferred, "
                "%.0f silent calls, %ld heap allocations\n",
                1e6 * total / kProgramChanges, 1e6 * worst, plugin->getTestParameter("deferredLoads"),
                plugin->getTestParameter("silentCalls"), benchalloc::counted());
}
}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {100, 1000, 10000};

    char root[] = "/tmp/vyr-preset-bench-XXXXXX";
    if (mkdtemp(root) == nullptr)
        return 2;
    setenv("VYR7391_ROOT", root, 1);
    setenv("HOME", root, 1);
    PluginSpecific specific(PluginSpecific::kProductName, PluginSpecific::kShortName);
    const fs::path data(PluginDataDirectory::getPath(PluginSpecific::kProductName).getFullPathName().toStdString());

    for (int presets : sizes)
        for (bool ownCurves : {false, true})
            measureMemory(specific, data, presets, ownCurves);
    measureProgramChange(specific, data, sizes.front());
    fs::remove_all(root);
    return benchalloc::counted() == 0 ? 0 : 1;
}
