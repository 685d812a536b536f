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
    /// The block size the host declares (effSetBlockSize); 0: blockSize.
    VstInt32 declaredBlock = 0;
    /// A paced host's sound device, on a clock of its own: it takes periods
    /// of `callsPerPeriod` blocks and holds `cushion` of them, so the host
    /// renders a period as soon as the device has room for it (a cushion of
    /// one: when the period before it starts to play). Its clock runs `ppm`
    /// millionths faster than the machine's; at `stallAt` seconds of its
    /// time the host stops for `stallSeconds` and then catches up.
    struct Device
    {
        int callsPerPeriod = 1;
        int cushion = 1;
        double ppm = 0.0;
        double stallAt = -1.0, stallSeconds = 0.0;
    } device;
    /// Called before each block's MIDI with the block's first frame, for host
    /// calls in the middle of a render.
    std::function<void(HostedPlugin&, size_t frame)> beforeBlock;
    /// When set, the MIDI waits for the first block at whose first frame
    /// `cue` answers true, and its times count from there (cueFrame).
    std::function<bool(size_t frame)> cue;
    /// Ends the render before the block at `frame` when it answers true
    /// (`seconds` is then the longest it renders).
    std::function<bool(size_t frame)> endWhen;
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
    /// The longest call (processEvents and process of one block), in
    /// seconds, and the calls that took longer than their block plays.
    double longestCall = 0.0;
    long callsOverBlock = 0;
    /// A paced host's periods ready after the device needed them (a period
    /// is needed `cushion` periods after the host may render it), and the
    /// latest of them, in seconds.
    long underruns = 0;
    double worstUnderrun = 0.0;
    /// The frame the MIDI's times count from (RenderOptions::cue).
    size_t cueFrame = 0;
};

/// Starts the plug-in (if not started) at the options' rate and largest block
/// size, renders, and leaves it running.
RenderResult render(HostedPlugin& plugin, const RenderOptions& options);

/// Peak, RMS and finiteness of audio (all channels).
void measure(const AudioData& audio, float& peak, double& rms, bool& finite);
}  // namespace vsthost
