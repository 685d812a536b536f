/*
 * Drives a hosted plug-in block by block on the caller's thread. render starts it and sizes
 * per-channel buffers to the largest block. For each block it may wait for a simulated sound
 * device, runs beforeBlock, gathers the MIDI due in the block into one VstEvents list, fills the
 * inputs from the given audio or silence, calls the plug-in's process function and appends its
 * output. Call times and, when paced, lateness against the device clock go into the RenderResult,
 * and measure then sums up the collected output.
 */
#include "Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace vsthost {
// Non-finite samples clear finite but are left out of both peak and RMS, so one NaN does not hide
// the level of the rest; RMS is over every finite sample of all channels together, and 0 when
// there are none.
void measure(const AudioData& audio, float& peak, double& rms, bool& finite)
{
    peak = 0.0f;
    finite = true;
    double sum = 0.0;
    size_t count = 0;
    for (const auto& ch : audio.channels)
        for (float s : ch)
        {
            if (!std::isfinite(s))
            {
                finite = false;
                continue;
            }
            peak = std::max(peak, std::fabs(s));
            sum += static_cast<double>(s) * s;
            ++count;
        }
    rms = count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

RenderResult render(HostedPlugin& plugin, const RenderOptions& options)
{
    AEffect* e = plugin.effect();
    // With random sizes the buffers must hold the largest possible draw, kMaxRandomBlock; a fixed
    // size below 1 is raised to 1.
    const VstInt32 maxBlock = options.randomBlocks ? kMaxRandomBlock : std::max(1, options.blockSize);
    // declaredBlock lets the host announce a block size other than the one it then uses.
    plugin.start(options.sampleRate, options.declaredBlock > 0 ? options.declaredBlock : maxBlock);

    // Total frames, rounded down: 2 s at 44100 Hz gives 88200; a negative length gives 0.
    const auto total = static_cast<size_t>(std::max(0.0, options.seconds * options.sampleRate));
    const int numIn = std::max(0, e->numInputs);
    const int numOut = std::max(0, e->numOutputs);
    std::vector<std::vector<float>> inBuf(static_cast<size_t>(numIn), std::vector<float>(maxBlock));
    std::vector<std::vector<float>> outBuf(static_cast<size_t>(numOut), std::vector<float>(maxBlock));
    std::vector<float*> inPtr, outPtr;
    for (auto& b : inBuf)
        inPtr.push_back(b.data());
    for (auto& b : outBuf)
        outPtr.push_back(b.data());
    // Some plug-ins index one past their declared pins: keep room.
    inPtr.push_back(nullptr);
    outPtr.push_back(nullptr);

    RenderResult result;
    result.output.sampleRate = options.sampleRate;
    result.output.channels.assign(static_cast<size_t>(numOut), std::vector<float>());
    for (auto& ch : result.output.channels)
        ch.reserve(total);

    // Event storage for one block: never more than the messages given.
    std::vector<VstMidiEvent> midiEvents(options.midi.size() + 1);
    // Room for a pointer to every message plus spare slots, so events[count] stays inside the
    // storage even when every message falls in one block.
    std::vector<unsigned char> eventsStorage(sizeof(VstEvents) + sizeof(VstEvent*) * (options.midi.size() + 2));
    auto* events = reinterpret_cast<VstEvents*>(eventsStorage.data());

    // The device's clock: seconds of its time since the render started.
    using Clock = std::chrono::steady_clock;
    const RenderOptions::Device& device = options.device;
    // A device clock that runs ppm millionths fast: at ppm 100, deviceRate is 1.0001, so wallAt
    // turns 1 device second into about 0.9999 machine seconds, and deviceNow scales the other way.
    const double deviceRate = 1.0 + device.ppm * 1e-6;
    const auto started = Clock::now();
    auto wallAt = [&started, deviceRate](double deviceSeconds) {
        return started
            + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(deviceSeconds / deviceRate));
    };
    auto deviceNow = [&started, deviceRate] {
        return std::chrono::duration<double>(Clock::now() - started).count() * deviceRate;
    };
    const int callsPerPeriod = std::max(1, device.callsPerPeriod);
    const int cushion = std::max(1, device.cushion);
    // One period in seconds, counted in maxBlock frames per call: 512 frames times 2 calls at
    // 44100 Hz is about 23.2 ms.
    const double periodSeconds = static_cast<double>(maxBlock) * callsPerPeriod / options.sampleRate;
    bool stalled = false;

    std::mt19937 rng(options.seed);
    std::uniform_int_distribution<VstInt32> sizes(1, kMaxRandomBlock);
    // processReplacing is used only when both the flag and the pointer allow it; otherwise the
    // accumulating process is called, which is why the outputs are zeroed before each call.
    const bool replacing = (e->flags & effFlagsCanReplacing) != 0 && e->processReplacing != nullptr;
    size_t nextMidi = 0;
    size_t pos = 0;
    long call = 0;
    // Without a cue the MIDI counts from frame 0 straight away.
    bool cued = !options.cue;
    while (pos < total && !(options.endWhen && options.endWhen(pos)))
    {
        const VstInt32 want = options.randomBlocks ? sizes(rng) : maxBlock;
        // The last block is cut to the frames left: 88200 frames in blocks of 512 give 172 full
        // blocks and one of 136.
        const auto n = static_cast<VstInt32>(std::min<size_t>(static_cast<size_t>(want), total - pos));
        const long period = call / callsPerPeriod;
        if (options.paced && call % callsPerPeriod == 0)
        {
            // The device has room for this period once the one `cushion`
            // periods before it has played.
            const double mayRender = static_cast<double>(period - cushion + 1) * periodSeconds;
            // The stall happens once, at the first period whose render time reaches stallAt.
            if (!stalled && device.stallAt >= 0.0 && mayRender >= device.stallAt)
            {
                stalled = true;
                std::this_thread::sleep_for(std::chrono::duration<double>(device.stallSeconds));
            }
            // Waiting for a time already past returns at once, so after the stall the host renders
            // back to back until it catches up; with a cushion of 2, period 0 has a negative time
            // and never waits.
            std::this_thread::sleep_until(wallAt(mayRender));
        }
        if (options.beforeBlock)
            options.beforeBlock(plugin, pos);

        // MIDI due in this block.
        if (!cued && options.cue(pos))
        {
            // The cue is asked only at block starts until it answers true, so cueFrame is always a
            // block's first frame.
            cued = true;
            result.cueFrame = pos;
        }
        int count = 0;
        while (cued && nextMidi < options.midi.size())
        {
            const MidiMessage& m = options.midi[nextMidi];
            // Frame from the cue, rounded down: 0.5 s at 44100 Hz after a cue at 0 is frame 22050,
            // which in the block starting at 22016 gets deltaFrames 34. The scan stops at the
            // first message past this block, so the list must be in time order.
            const auto at =
                result.cueFrame + static_cast<size_t>(std::max(0.0, std::floor(m.seconds * options.sampleRate)));
            if (at >= pos + static_cast<size_t>(n))
                break;
            VstMidiEvent& ev = midiEvents[static_cast<size_t>(count)];
            ev = VstMidiEvent{};
            ev.type = kVstMidiType;
            ev.byteSize = sizeof(VstMidiEvent);
            ev.deltaFrames = static_cast<VstInt32>(at > pos ? at - pos : 0);
            ev.flags = kVstMidiEventIsRealtime;
            for (int i = 0; i < 3; ++i)
                ev.midiData[i] = static_cast<char>(m.bytes[i]);
            events->events[count] = reinterpret_cast<VstEvent*>(&ev);
            ++count;
            ++nextMidi;
        }

        for (int c = 0; c < numIn; ++c)
        {
            float* dst = inBuf[static_cast<size_t>(c)].data();
            if (options.input != nullptr && !options.input->channels.empty())
            {
                // Input pins past the given channels repeat the last one, so a mono file feeds
                // both pins of a stereo plug-in; frames past the file's end are silence.
                const auto& src =
                    options.input
                        ->channels[std::min<size_t>(static_cast<size_t>(c), options.input->channels.size() - 1)];
                for (VstInt32 i = 0; i < n; ++i)
                    dst[i] = pos + static_cast<size_t>(i) < src.size() ? src[pos + static_cast<size_t>(i)] : 0.0f;
            }
            else
                std::fill(dst, dst + n, 0.0f);
        }
        for (auto& b : outBuf)
            std::fill(b.begin(), b.begin() + n, 0.0f);

        const auto callStart = Clock::now();
        // Events are sent only when the block has some, and before the block's process call so
        // that they apply to it.
        if (count > 0)
        {
            events->numEvents = count;
            events->reserved = 0;
            plugin.dispatch(effProcessEvents, 0, 0, events);
            result.eventsSent += count;
        }
        // The block's first frame is stored as the host's transport position, and inProcess is set
        // only for the length of the audio call.
        plugin.host().samplePos = static_cast<double>(pos);
        plugin.host().inProcess = true;
        if (replacing)
            e->processReplacing(e, inPtr.data(), outPtr.data(), n);
        else
            e->process(e, inPtr.data(), outPtr.data(), n);
        plugin.host().inProcess = false;
        const double took = std::chrono::duration<double>(Clock::now() - callStart).count();
        result.longestCall = std::max(result.longestCall, took);
        // A call is over budget when it takes longer than its block plays: 512 frames at 44100 Hz
        // allow about 11.6 ms.
        if (took > static_cast<double>(n) / options.sampleRate)
            ++result.callsOverBlock;

        for (int c = 0; c < numOut; ++c)
        {
            auto& dst = result.output.channels[static_cast<size_t>(c)];
            dst.insert(dst.end(), outBuf[static_cast<size_t>(c)].begin(), outBuf[static_cast<size_t>(c)].begin() + n);
        }
        pos += static_cast<size_t>(n);
        ++result.blocks;
        ++call;
        // Checked after each period's last call, and after a final period that ends short.
        if (options.paced && (call % callsPerPeriod == 0 || pos >= total))
        {
            // The device plays this period `cushion` periods after the host
            // may render it.
            const double late = deviceNow() - static_cast<double>(period + 1) * periodSeconds;
            // late is how far the device clock has run past the end of this period, (period + 1)
            // periods from the start.
            if (late > 0.0)
            {
                ++result.underruns;
                result.worstUnderrun = std::max(result.worstUnderrun, late);
            }
        }
    }
    measure(result.output, result.peak, result.rms, result.finite);
    return result;
}
}  // namespace vsthost
