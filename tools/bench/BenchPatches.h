// The instrument patches the benchmarks play through the plug-in, as host
// parameter settings (index, value) on top of the default programme.
#pragma once

#include <utility>
#include <vector>

namespace benchpatches {
using Settings = std::vector<std::pair<int, float>>;

constexpr int kVoices = 32;

/// Poly mode with every voice (index 253 is the voice mode, 254 holds
/// voices - 1), keyboard trigger, hold off.
inline Settings poly()
{
    return {{253, 0.0f}, {254, static_cast<float>(kVoices - 1)}, {126, 1.0f}, {172, 1.0f}};
}

/// Three oscillators into the low-pass filter and amplifier, LFO vibrato,
/// chorus, delay and reverb on.
inline Settings typical()
{
    Settings s = poly();
    const Settings more = {{124, 0.1f}, {29, 0.8f}, {30, 0.7f}, {31, 0.7f}, {83, 0.3f}, {82, 0.6f},
                           {263, 1.0f}, {86, 0.3f}, {87, 0.5f}, {88, 0.4f}, {91, 0.3f}, {136, 0.35f},
                           {137, 0.3f}, {89, 0.5f}, {90, 0.5f}, {49, 0.5f}, {50, 0.5f}};
    s.insert(s.end(), more.begin(), more.end());
    return s;
}

/// As typical, three oscillators an octave up at the top of their coarse
/// tuning, the four-pole filter at full resonance fed by the ring modulator,
/// the sequencer on.
inline Settings heavy()
{
    Settings s = typical();
    const Settings more = {{2, 1.0f},  {10, 1.0f}, {18, 1.0f}, {124, 0.9f}, {26, 1.0f},
                           {28, 1.0f}, {52, 1.0f}, {53, 1.0f}, {168, 1.0f}, {109, 0.4f}};
    s.insert(s.end(), more.begin(), more.end());
    return s;
}
}  // namespace benchpatches
