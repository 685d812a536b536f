// The patches of the reference renders: hand-made patches for the common
// signal paths and the effects, and seeded patches that set every switch of
// the instrument to each of its positions across the set, with random
// levels and cables. Played through the plug-in's binary interface.
#pragma once

#include "ParameterTable.h"
#include "SmfReader.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace sound {
/// Tolerance of a patch against its reference: bit-exact, or the RMS of the
/// difference at most this many dB below the reference's own RMS.
constexpr double kBitExact = 0.0;
constexpr double kNearlyExact = -100.0;

struct Patch
{
    std::string name;
    double sampleRate = 44100.0;
    double toleranceDb = kBitExact;
    std::vector<std::pair<int, float>> settings;  // in order, after the base settings
};

// Test names print the patch's name.
inline void PrintTo(const Patch& patch, std::ostream* os)
{
    *os << patch.name;
}

constexpr double kRenderSeconds = 3.0;
constexpr int kHostBlock = 512;
/// Windows of the render kept in a reference file (whole renders would make
/// the files large); the whole render is compared by its hash.
constexpr int kWindowFrames = 2048;
constexpr double kWindowStarts[] = {0.05, 0.9, 1.6, 2.4, 2.9};

/// Keyboard trigger, keyboard hold off, poly with 4 voices: the default
/// programme plays every key as it is struck.
inline std::vector<std::pair<int, float>> baseSettings()
{
    return {{126, 1.0f}, {172, 1.0f}, {253, 0.0f}, {254, 3.0f}};
}

/// A chord, a run of short notes, the lowest and highest keys, the mod wheel
/// and the pitch bend, with release tails at the end.
inline std::vector<vsthost::MidiMessage> phrase()
{
    std::vector<vsthost::MidiMessage> m;
    for (int n : {48, 55, 60, 64})
    {
        m.push_back(vsthost::shortMessage(0.0, 0x90, n, 100));
        m.push_back(vsthost::shortMessage(1.0, 0x80, n, 0));
    }
    const int run[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i)
    {
        m.push_back(vsthost::shortMessage(1.0 + 0.25 * i, 0x90, run[i], 60 + 15 * i));
        m.push_back(vsthost::shortMessage(1.2 + 0.25 * i, 0x80, run[i], 0));
    }
    m.push_back(vsthost::shortMessage(1.5, 0xB0, 1, 90));
    m.push_back(vsthost::shortMessage(2.0, 0x90, 36, 127));
    m.push_back(vsthost::shortMessage(2.0, 0xE0, 0, 96));
    m.push_back(vsthost::shortMessage(2.2, 0x90, 96, 80));
    m.push_back(vsthost::shortMessage(2.5, 0x80, 36, 0));
    m.push_back(vsthost::shortMessage(2.5, 0x80, 96, 0));
    vsthost::sortMessages(m);
    return m;
}

class Lcg
{
public:
    explicit Lcg(uint32_t seed)
        : state_(seed)
    {}
    uint32_t next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    float unit() { return static_cast<float>(next() % 1001u) / 1000.0f; }

private:
    uint32_t state_;
};

/// Every switch at position (set + index) modulo its position count, so that
/// five consecutive sets put every switch in every position; continuous
/// controls at random values, and about a quarter of the cables plugged into
/// a random engine output.
inline Patch switchSet(int set)
{
    Patch p;
    p.name = "switches-" + std::to_string(set);
    Lcg rng(static_cast<uint32_t>(7919 * (set + 1)));
    for (int index = 0; index < vyr::kParameterCount; ++index)
    {
        const vyr::ParameterInfo* info = vyr::parameterInfo(index);
        if (info == nullptr || index == 254 || index == 116)
            continue;  // voice count and master level stay as the base sets them
        switch (info->kind)
        {
        case vyr::ParameterKind::Switch:
        {
            const int bands = info->bands;
            const int position = (set + index) % bands;
            p.settings.push_back({index, (static_cast<float>(position) + 0.5f) / static_cast<float>(bands)});
            break;
        }
        case vyr::ParameterKind::Continuous:
            p.settings.push_back({index, rng.unit()});
            break;
        case vyr::ParameterKind::Jack:
            if (rng.next() % 4u == 0u)
                p.settings.push_back({index, static_cast<float>(rng.next() % 63u)});
            break;
        default:
            break;
        }
    }
    return p;
}

inline std::vector<Patch> referencePatches()
{
    std::vector<Patch> patches;
    patches.push_back({"default", 44100.0, kBitExact, {}});
    // Three oscillators into the filter and amplifier, LFO vibrato; one
    // patch per filter type.
    const float filterTypes[] = {0.1f, 0.3f, 0.5f, 0.7f, 0.9f};
    for (int t = 0; t < 5; ++t)
    {
        Patch p{"three-osc-filter-" + std::to_string(t), 44100.0, kBitExact, {}};
        p.settings = {{124, filterTypes[t]},
                      {29, 0.8f},
                      {30, 0.7f},
                      {31, 0.7f},
                      {26, 0.6f},
                      {25, 0.45f},
                      {83, 0.3f},
                      {82, 0.6f},
                      {36, 0.2f},
                      {37, 0.4f},
                      {38, 0.7f},
                      {39, 0.3f},
                      {9, 0.52f},
                      {17, 0.48f},
                      {120, 0.3f}};
        patches.push_back(p);
    }
    // Heavy: three oscillators an octave up at the top of their coarse
    // tuning, the four-pole filter at full resonance fed by the ring
    // modulator, the sequencer running.
    patches.push_back({"heavy",
                       44100.0,
                       kBitExact,
                       {{2, 1.0f},
                        {10, 1.0f},
                        {18, 1.0f},
                        {124, 0.9f},
                        {26, 1.0f},
                        {28, 1.0f},
                        {52, 1.0f},
                        {53, 1.0f},
                        {30, 0.6f},
                        {31, 0.6f},
                        {168, 1.0f},
                        {109, 0.4f}}});
    // Noise, sample and hold, follower, switch, voltage processor and
    // tracking generator wired into the voice path.
    patches.push_back(
        {"modulators", 48000.0, kBitExact, {{55, 0.8f}, {54, 0.3f},   {32, 0.6f},   {56, 0.7f},   {57, 0.6f},
                                            {33, 0.5f}, {198, 29.0f}, {51, 0.5f},   {215, 15.0f}, {216, 25.0f},
                                            {52, 0.6f}, {220, 1.0f},  {221, 27.0f}, {223, 30.0f}, {58, 0.6f},
                                            {70, 0.8f}, {235, 54.0f}, {184, 35.0f}, {12, 0.5f},   {85, 0.5f}}});
    // The output stage: panner input, output mixer levels, direct outputs.
    patches.push_back(
        {"output-stage", 96000.0, kBitExact, {{46, 0.6f}, {47, 0.7f}, {48, 0.2f}, {116, 0.7f}, {212, 18.0f}}});
    // Effects: chorus; delay free and synchronised; reverb sends; all together.
    patches.push_back({"chorus", 44100.0, kBitExact, {{263, 1.0f}, {86, 0.4f}, {87, 0.8f}, {88, 0.5f}}});
    patches.push_back({"delay-free",
                       44100.0,
                       kBitExact,
                       {{263, 1.0f}, {91, 0.5f}, {136, 0.3f}, {137, 0.45f}, {89, 0.6f}, {90, 0.4f}}});
    patches.push_back({"delay-synced",
                       48000.0,
                       kBitExact,
                       {{263, 1.0f}, {91, 0.4f}, {138, 1.0f}, {136, 0.4f}, {137, 0.6f}, {89, 0.7f}, {90, 0.7f}}});
    patches.push_back({"reverb", 44100.0, kBitExact, {{49, 0.6f}, {50, 0.4f}}});
    patches.push_back({"all-effects",
                       44100.0,
                       kBitExact,
                       {{263, 1.0f},
                        {86, 0.3f},
                        {87, 0.5f},
                        {88, 0.4f},
                        {91, 0.3f},
                        {136, 0.35f},
                        {137, 0.3f},
                        {89, 0.5f},
                        {90, 0.5f},
                        {49, 0.5f},
                        {50, 0.5f},
                        {83, 0.2f}}});
    for (int set = 0; set < 5; ++set)
        patches.push_back(switchSet(set));
    return patches;
}
}  // namespace sound
