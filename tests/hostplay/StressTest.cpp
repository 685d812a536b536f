// Concurrency stress: one thread plays MIDI and renders like a host's audio
// thread while others change parameters, save and restore chunks, play the
// on-screen keyboard, take the sound map's lock and create and delete other
// instances. Only a chunk restore or the sound map's lock may cost the audio
// thread a call; parameter changes, tracking-curve writes, chunk saves and
// keys never do. A second test plays program changes and bank selects over
// a preset tree that the editor's thread changes meanwhile, so that the
// presets in memory are read again and again: only the editor's loads and
// saves, and a load left to the loader thread while the presets are read
// again, may cost a call. Meant for the thread sanitizer; the run time comes
// from VYR_STRESS_SECONDS (2 s when unset).
#include "HostPlayFixture.h"
#include "../navigation/NavFixture.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace hostplay {
namespace {
// A host that has not called for this long (a loaded machine that left the
// audio thread unscheduled) is not processing as far as the plug-in can
// tell, so another thread's parameter change may take the engine; calls
// after such a stall are not held to the skip rule for a while, since the
// thread that took the engine may itself be held up before it lets go.
constexpr auto kHostStall = std::chrono::milliseconds(200);
constexpr auto kExcusedAfterStall = std::chrono::milliseconds(500);

double stressSeconds()
{
    const char* text = std::getenv("VYR_STRESS_SECONDS");
    const double s = text != nullptr ? std::atof(text) : 2.0;
    return s > 0.0 ? s : 2.0;
}

using Stress = HostPlay;

TEST_F(Stress, AudioThreadAgainstParameterChunkAndInstanceThreads)
{
    auto plugin = hostOpen();
    hold(*plugin);
    plugin->setSampleRate(48000.0f);
    plugin->resume();

    std::atomic<bool> stop{false};
    std::atomic<long> rendered{0}, silentCalls{0}, nonFinite{0};
    // Whole-programme operations begun and ended by the chunk thread, and
    // the audio calls skipped while none of them was under way.
    std::atomic<long> opsBegun{0}, opsEnded{0}, skippedOutsideOps{0}, skipped{0};

    std::thread audio([&] {
        uint32_t seed = 1;
        std::vector<float> left(512), right(512);
        float* out[2] = {left.data(), right.data()};
        int note = 40;
        // The plug-in is not processing until its first call: the first
        // calls are excused like those after a stall.
        auto lastCall = std::chrono::steady_clock::now() - 2 * kHostStall;
        auto excusedUntil = lastCall;
        while (!stop)
        {
            seed = seed * 1664525u + 1013904223u;
            const int frames = 1 + static_cast<int>(seed % 512u);
            MidiList midi;
            midi.add(0x90, note, 100, static_cast<int>(seed % 600u));
            midi.add(0x80, note - 7, 0, 3);
            midi.add(0xE0, seed & 0x7F, (seed >> 7) & 0x7F);
            midi.add(0xB0, 1, (seed >> 3) & 0x7F);
            midi.add(0xB0, 64, (seed >> 5) & 0x7F);
            midi.add(0xD0, (seed >> 9) & 0x7F, 0);
            if (seed % 97u == 0)
                midi.add(0xB0, 123, 0);
            note = note >= 80 ? 40 : note + 1;
            plugin->processEvents(midi.list());
            const auto now = std::chrono::steady_clock::now();
            const auto previousCall = lastCall;
            if (now - lastCall > kHostStall)
                excusedUntil = now + kExcusedAfterStall;
            lastCall = now;
            const long endedBefore = opsEnded.load();
            const uint64_t silencedBefore = plugin->silencedCalls();
            plugin->processReplacing(nullptr, out, frames);
            // The thread may also have been left unscheduled between taking
            // the time and the plug-in seeing the call.
            const bool stalledInCall = std::chrono::steady_clock::now() - previousCall > kHostStall;
            if (plugin->silencedCalls() != silencedBefore)
            {
                ++skipped;
                // No operation begun by the end of the call that had not
                // ended before it: nothing allowed it.
                if (opsBegun.load() == endedBefore && now >= excusedUntil && !stalledInCall)
                    ++skippedOutsideOps;
            }
            bool silent = true;
            for (int i = 0; i < frames; ++i)
            {
                if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                    ++nonFinite;
                silent = silent && left[i] == 0.0f;
            }
            silentCalls += silent ? 1 : 0;
            ++rendered;
        }
    });

    std::thread parameters([&] {
        uint32_t seed = 7;
        std::vector<float> curve(kTrackingCurvePoints);
        while (!stop)
        {
            seed = seed * 1664525u + 1013904223u;
            if (seed % 16u == 1u)
            {
                // The curve editor's write: points, then the engine's reload.
                for (std::size_t j = 0; j < curve.size(); ++j)
                    curve[j] = static_cast<float>((seed >> 8) % 200u) / 100.0f - 1.0f;
                plugin->SetCurve(static_cast<long>((seed >> 4) % 4u), curve.data());
            }
            const int index = static_cast<int>(seed % 256u);
            if (index >= 178 && index <= 252)
                plugin->setParameter(index, static_cast<float>(seed % 70u) - 2.0f);
            else
                plugin->setParameterAutomated(index, static_cast<float>(seed % 1000u) / 999.0f);
            if (seed % 8u == 0)
                std::this_thread::yield();
        }
    });

    std::thread chunks([&] {
        while (!stop)
        {
            void* data = nullptr;
            const VstInt32 size = plugin->getChunk(&data, false);
            std::vector<char> copy(static_cast<const char*>(data), static_cast<const char*>(data) + size);
            ++opsBegun;
            EXPECT_EQ(plugin->setChunk(copy.data(), size, false), 0);
            ++opsEnded;
            plugin->TraitEvenement(72, 64, 0);
            plugin->TraitEvenement(72, 0, 0);
            ++opsBegun;
            plugin->lockCount.fetch_add(1);
            plugin->setParameterEx(40, 0.5f, nullptr);
            plugin->lockCount.fetch_sub(1);
            ++opsEnded;
            // A host restores chunks now and then, not without pause.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });

    std::thread instances([&] {
        while (!stop)
        {
            auto other = hostOpen();
            other->setParameter(36, 0.3f);
            float* none[2] = {nullptr, nullptr};
            other->processReplacing(nullptr, none, 64);
        }
    });

    std::this_thread::sleep_for(std::chrono::duration<double>(stressSeconds()));
    stop = true;
    audio.join();
    parameters.join();
    chunks.join();
    instances.join();

    std::printf("audio calls: %ld, silent: %ld, skipped: %ld (outside chunk restores and "
                "the sound map's lock: %ld), chunk restores and locks: %ld\n",
                rendered.load(), silentCalls.load(), skipped.load(), skippedOutsideOps.load(), opsEnded.load());
    EXPECT_GT(rendered.load(), 0);
    EXPECT_LT(silentCalls.load(), rendered.load());
    EXPECT_EQ(skippedOutsideOps.load(), 0);
    EXPECT_EQ(nonFinite.load(), 0);
    plugin.reset();
    EXPECT_EQ(CVyr7391v::instanceCount(), 0);
    EXPECT_EQ(CVyr7391v::ptree, nullptr);
}

using TreeStress = navtest::NavFixture;

TEST_F(TreeStress, ProgramChangesAgainstTreeEditsAndSaves)
{
    makeStandardTree();
    auto plugin = hostOpen<navtest::NavPlugin>();
    hold(*plugin);
    plugin->setSampleRate(48000.0f);
    plugin->resume();
    plugin->SetIndicePreset(0, 0, 0);

    std::atomic<bool> stop{false};
    std::atomic<long> rendered{0}, nonFinite{0}, skipped{0}, skippedOutsideOps{0}, changes{0};
    std::atomic<long> opsBegun{0}, opsEnded{0};

    std::thread audio([&] {
        uint32_t seed = 3;
        std::vector<float> left(512), right(512);
        float* out[2] = {left.data(), right.data()};
        auto lastCall = std::chrono::steady_clock::now() - 2 * kHostStall;
        auto excusedUntil = lastCall;
        while (!stop)
        {
            seed = seed * 1664525u + 1013904223u;
            const int frames = 1 + static_cast<int>(seed % 512u);
            MidiList midi;
            switch (seed >> 28)
            {
            case 0:
            case 1:
                midi.add(0xB0, 0, 1 + static_cast<int>(seed >> 8) % 3);  // bank select
                midi.add(0xC0, static_cast<int>(seed >> 12) % 4, 0);
                ++changes;
                break;
            case 2:
                midi.add(0xB0, 32, 1 + static_cast<int>(seed >> 8) % 2);  // sub-bank select
                midi.add(0xC0, static_cast<int>(seed >> 12) % 4, 0);
                ++changes;
                break;
            case 3:
            case 4:
                midi.add(0xC0, static_cast<int>(seed >> 12) % 4, 0);
                ++changes;
                break;
            default:
                break;
            }
            midi.add(0x90, 48 + static_cast<int>(seed >> 16) % 24, 100, static_cast<int>(seed % 400u));
            midi.add(0x80, 48 + static_cast<int>(seed >> 20) % 24, 0, 3);
            const auto now = std::chrono::steady_clock::now();
            const auto previousCall = lastCall;
            if (now - lastCall > kHostStall)
                excusedUntil = now + kExcusedAfterStall;
            lastCall = now;
            const long endedBefore = opsEnded.load();
            const uint64_t silencedBefore = plugin->silencedCalls();
            plugin->processEvents(midi.list());
            plugin->processReplacing(nullptr, out, frames);
            const bool stalledInCall = std::chrono::steady_clock::now() - previousCall > kHostStall;
            if (plugin->silencedCalls() != silencedBefore)
            {
                ++skipped;
                // No editor operation under way: only a load left to the
                // loader thread may have taken the engine.
                if (opsBegun.load() == endedBefore && now >= excusedUntil && !stalledInCall)
                    ++skippedOutsideOps;
            }
            for (int i = 0; i < frames; ++i)
                if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                    ++nonFinite;
            ++rendered;
        }
    });

    // The editor: saves, renames, creates and deletes presets (each change
    // of the tree has the presets read again), loads presets and reads the
    // names; now and then it holds the presets back from memory, as while a
    // changed tree is read.
    std::thread editor([&] {
        uint32_t seed = 11;
        char bank[1024], sub[1024], preset[1024];
        while (!stop)
        {
            seed = seed * 1664525u + 1013904223u;
            ++opsBegun;
            switch (seed >> 29)
            {
            case 0:
                plugin->WriteModularParameter();
                break;
            case 1:
                plugin->EcritureNomInstrument((seed & 256u) != 0 ? "Q1" : "P1", 0, 0, 1);
                break;
            case 2:
                plugin->NewInstrument(0, 0);
                plugin->SupprimeRepertoireInstrument(0, 0, static_cast<long>(plugin->GetNbrInstrument(0, 0)) - 1);
                break;
            case 3:
                plugin->SetIndiceInstrument(static_cast<long>(seed >> 8) % 3);
                break;
            case 4:
                plugin->setTestParameter("presetsInMemory", (seed & 512u) != 0 ? 1.0f : 0.0f);
                break;
            default:
                plugin->GetNouveauxNoms(bank, sub, preset);
                break;
            }
            ++opsEnded;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        plugin->setTestParameter("presetsInMemory", 1.0f);
    });

    std::this_thread::sleep_for(std::chrono::duration<double>(stressSeconds()));
    stop = true;
    audio.join();
    editor.join();

    const float deferred = plugin->getTestParameter("deferredLoads");
    std::printf("audio calls: %ld with %ld program changes or selects, skipped: %ld (outside editor operations: "
                "%ld), editor operations: %ld, loads left to the loader thread: %.0f\n",
                rendered.load(), changes.load(), skipped.load(), skippedOutsideOps.load(), opsEnded.load(), deferred);
    EXPECT_GT(rendered.load(), 0);
    // Each load left to the loader thread may cost one call.
    EXPECT_LE(static_cast<float>(skippedOutsideOps.load()), deferred);
    EXPECT_EQ(nonFinite.load(), 0);
    plugin.reset();
    EXPECT_EQ(CVyr7391v::instanceCount(), 0);
}
}  // namespace
}  // namespace hostplay
