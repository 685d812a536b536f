// A seeded, single-threaded player that changes random parameters and patch
// cables of a plug-in instance between audio calls full of MIDI, the way the
// concurrency stress test does from two threads, and reports the first
// audio call that hands back a sample that is not a finite number.
#pragma once

#include "../hostplay/HostPlayFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace nanhunt {
struct Change
{
    int index;
    float value;
};

/// One step of a run: parameter changes made before one audio call.
struct Step
{
    std::vector<Change> changes;
    int frames;
    uint32_t midiSeed;
    bool chunk = false;  // a chunk round trip and an on-screen key before the call
};

class Lcg
{
public:
    explicit Lcg(uint32_t seed)
        : state_(seed)
    {}
    uint32_t next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }

private:
    uint32_t state_;
};

/// A random parameter change: jack indices get an engine output, -1 or -2;
/// every other index 0..255 a value 0..1.
inline Change randomChange(Lcg& rng)
{
    const uint32_t s = rng.next();
    const int index = static_cast<int>(s % 256u);
    if (index >= 178 && index <= 252)
        return {index, static_cast<float>((s >> 8) % 70u) - 2.0f};
    return {index, static_cast<float>((s >> 8) % 1000u) / 999.0f};
}

/// The stress test's MIDI for one audio call.
inline void addMidi(hostplay::MidiList& midi, uint32_t seed, int note)
{
    midi.add(0x90, note, 100, static_cast<int>(seed % 600u));
    midi.add(0x80, note - 7, 0, 3);
    midi.add(0xE0, seed & 0x7F, (seed >> 7) & 0x7F);
    midi.add(0xB0, 1, (seed >> 3) & 0x7F);
    midi.add(0xB0, 64, (seed >> 5) & 0x7F);
    midi.add(0xD0, (seed >> 9) & 0x7F, 0);
    if (seed % 97u == 0)
        midi.add(0xB0, 123, 0);
}

/// Builds a run of `steps` audio calls with up to `maxChanges` changes before each.
inline std::vector<Step> makeRun(uint32_t seed, int steps, int maxChanges)
{
    Lcg rng(seed);
    std::vector<Step> run(static_cast<size_t>(steps));
    for (Step& s : run)
    {
        const int n = maxChanges > 0 ? static_cast<int>(rng.next() % static_cast<uint32_t>(maxChanges + 1)) : 0;
        for (int k = 0; k < n; ++k)
            s.changes.push_back(randomChange(rng));
        s.frames = 1 + static_cast<int>(rng.next() % 512u);
        s.midiSeed = rng.next();
        s.chunk = s.midiSeed % 16u == 5u;
    }
    return run;
}

/// What the stress test's chunk thread does between audio calls.
inline void chunkRoundTrip(hostplay::TestPlugin& plugin)
{
    void* data = nullptr;
    const VstInt32 size = plugin.getChunk(&data, false);
    std::vector<char> copy(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    plugin.setChunk(copy.data(), size, false);
    plugin.TraitEvenement(72, 64, 0);
    plugin.TraitEvenement(72, 0, 0);
}

struct Outcome
{
    long firstBadStep = -1;  // -1: every sample finite
    long badSamples = 0;
    long audibleSamples = 0;  // finite samples above -80 dB
    long samples = 0;
};

/// The sample rate of the runs: 48 kHz, or VYR_NANHUNT_RATE.
inline float runRate()
{
    const char* env = std::getenv("VYR_NANHUNT_RATE");
    return env != nullptr ? static_cast<float>(std::atof(env)) : 48000.0f;
}

/// Plays `run` into a fresh instance at runRate(). With `stopAtFirst`, stops
/// at the first audio call with a non-finite sample.
inline Outcome play(const std::vector<Step>& run, bool stopAtFirst = true)
{
    hostplay::TestPlugin plugin;
    plugin.setSampleRate(runRate());
    plugin.resume();
    std::vector<float> left(512), right(512);
    float* out[2] = {left.data(), right.data()};
    Outcome o;
    int note = 40;
    for (size_t k = 0; k < run.size(); ++k)
    {
        const Step& s = run[k];
        for (const Change& c : s.changes)
            plugin.setParameterAutomated(c.index, c.value);
        if (s.chunk)
            chunkRoundTrip(plugin);
        hostplay::MidiList midi;
        addMidi(midi, s.midiSeed, note);
        note = note >= 80 ? 40 : note + 1;
        plugin.processEvents(midi.list());
        plugin.processReplacing(nullptr, out, s.frames);
        long bad = 0;
        for (int i = 0; i < s.frames; ++i)
            bad += (std::isfinite(left[static_cast<size_t>(i)]) ? 0 : 1)
                + (std::isfinite(right[static_cast<size_t>(i)]) ? 0 : 1);
        for (int i = 0; i < s.frames; ++i)
            o.audibleSamples += std::fabs(left[static_cast<size_t>(i)]) > 1e-4f ? 1 : 0;
        o.samples += s.frames;
        if (bad > 0 && o.firstBadStep < 0)
            o.firstBadStep = static_cast<long>(k);
        o.badSamples += bad;
        if (bad > 0 && stopAtFirst)
            break;
    }
    return o;
}
}  // namespace nanhunt

namespace nanhunt {
/// The changes of a run with their step numbers, flattened.
struct PlacedChange
{
    long step;
    Change change;
};

inline std::vector<PlacedChange> flatten(const std::vector<Step>& run)
{
    std::vector<PlacedChange> all;
    for (size_t k = 0; k < run.size(); ++k)
        for (const Change& c : run[k].changes)
            all.push_back({static_cast<long>(k), c});
    return all;
}

inline std::vector<Step> withChanges(std::vector<Step> run, const std::vector<PlacedChange>& all)
{
    for (Step& s : run)
        s.changes.clear();
    for (const PlacedChange& p : all)
        run[static_cast<size_t>(p.step)].changes.push_back(p.change);
    return run;
}

/// Removes changes while the run still fails (delta debugging), and cuts
/// the run after its first failing audio call.
inline std::vector<Step> minimise(std::vector<Step> run)
{
    Outcome o = play(run);
    if (o.firstBadStep < 0)
        return run;
    run.resize(static_cast<size_t>(o.firstBadStep + 1));
    std::vector<PlacedChange> all = flatten(run);
    size_t chunks = 2;
    while (all.size() >= 1)
    {
        const size_t size = (all.size() + chunks - 1) / chunks;
        bool reduced = false;
        for (size_t start = 0; start < all.size(); start += size)
        {
            std::vector<PlacedChange> rest(all.begin(), all.begin() + static_cast<long>(start));
            rest.insert(rest.end(), all.begin() + static_cast<long>(std::min(all.size(), start + size)), all.end());
            const Outcome r = play(withChanges(run, rest));
            if (r.firstBadStep >= 0)
            {
                all = rest;
                run.resize(static_cast<size_t>(r.firstBadStep + 1));
                std::vector<PlacedChange> kept;
                for (const PlacedChange& p : all)
                    if (p.step <= r.firstBadStep)
                        kept.push_back(p);
                all = kept;
                chunks = chunks > 2 ? chunks - 1 : 2;
                reduced = true;
                break;
            }
        }
        if (!reduced)
        {
            if (size <= 1)
                break;
            chunks = std::min(all.size(), chunks * 2);
        }
    }
    return withChanges(run, all);
}
}  // namespace nanhunt

namespace nanhunt {
/// The parameter changes of `run` up to step `upTo`, one a line.
inline std::string describe(const std::vector<Step>& run, long upTo)
{
    std::string text;
    char line[64];
    for (long k = 0; k <= upTo && k < static_cast<long>(run.size()); ++k)
        for (const Change& c : run[static_cast<size_t>(k)].changes)
        {
            std::snprintf(line, sizeof line, "step %ld: %d=%g\n", k, c.index, c.value);
            text += line;
        }
    return text;
}
}  // namespace nanhunt
