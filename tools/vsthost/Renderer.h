// Offline rendering through a hosted plug-in: feeds an input (or silence)
// and timed MIDI messages block by block, with a fixed block size or random
// sizes 1..4096, and collects the output.
//
// Threads: the caller's thread plays the host's audio thread.
#pragma once

#include "PluginHost.h"
#include "SmfReader.h"
#include "WavFile.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vsthost {
struct RenderOptions
{
    double sampleRate = 44100.0;
    VstInt32 blockSize = 512;
    bool randomBlocks = false;  // sizes 1..kMaxRandomBlock
    uint32_t seed = 1;
    double seconds = 2.0;
    const AudioData* input = nullptr;  // null: silence
    std::vector<MidiMessage> midi;     // sorted by time
    /// Hands each block over no earlier than its time from the start of the
    /// render in real time, as a live host does (the default renders as fast
    /// as the plug-in goes, as an offline bounce does).
    bool paced = false;
    /// Called before each block's MIDI with the block's first frame, for host
    /// calls in the middle of a render.
    std::function<void(HostedPlugin&, size_t frame)> beforeBlock;
};

constexpr VstInt32 kMaxRandomBlock = 4096;

struct RenderResult
{
    AudioData output;
    long blocks = 0;
    long eventsSent = 0;
    bool finite = true;
    float peak = 0.0f;
    double rms = 0.0;
};

/// Starts the plug-in (if not started) at the options' rate and largest block
/// size, renders, and leaves it running.
RenderResult render(HostedPlugin& plugin, const RenderOptions& options);

/// Peak, RMS and finiteness of audio (all channels).
void measure(const AudioData& audio, float& peak, double& rms, bool& finite);
}  // namespace vsthost
