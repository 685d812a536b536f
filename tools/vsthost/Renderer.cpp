#include "Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace vsthost {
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
    const VstInt32 maxBlock = options.randomBlocks ? kMaxRandomBlock : std::max(1, options.blockSize);
    plugin.start(options.sampleRate, maxBlock);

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
    std::vector<unsigned char> eventsStorage(sizeof(VstEvents) + sizeof(VstEvent*) * (options.midi.size() + 2));
    auto* events = reinterpret_cast<VstEvents*>(eventsStorage.data());

    std::mt19937 rng(options.seed);
    std::uniform_int_distribution<VstInt32> sizes(1, kMaxRandomBlock);
    const bool replacing = (e->flags & effFlagsCanReplacing) != 0 && e->processReplacing != nullptr;
    size_t nextMidi = 0;
    size_t pos = 0;
    const auto started = std::chrono::steady_clock::now();
    while (pos < total)
    {
        const VstInt32 want = options.randomBlocks ? sizes(rng) : maxBlock;
        const auto n = static_cast<VstInt32>(std::min<size_t>(static_cast<size_t>(want), total - pos));
        if (options.paced)
            std::this_thread::sleep_until(
                started
                + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(static_cast<double>(pos) / options.sampleRate)));
        if (options.beforeBlock)
            options.beforeBlock(plugin, pos);

        // MIDI due in this block.
        int count = 0;
        while (nextMidi < options.midi.size())
        {
            const MidiMessage& m = options.midi[nextMidi];
            const auto at = static_cast<size_t>(std::max(0.0, std::floor(m.seconds * options.sampleRate)));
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
        if (count > 0)
        {
            events->numEvents = count;
            events->reserved = 0;
            plugin.dispatch(effProcessEvents, 0, 0, events);
            result.eventsSent += count;
        }

        for (int c = 0; c < numIn; ++c)
        {
            float* dst = inBuf[static_cast<size_t>(c)].data();
            if (options.input != nullptr && !options.input->channels.empty())
            {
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

        plugin.host().samplePos = static_cast<double>(pos);
        plugin.host().inProcess = true;
        if (replacing)
            e->processReplacing(e, inPtr.data(), outPtr.data(), n);
        else
            e->process(e, inPtr.data(), outPtr.data(), n);
        plugin.host().inProcess = false;

        for (int c = 0; c < numOut; ++c)
        {
            auto& dst = result.output.channels[static_cast<size_t>(c)];
            dst.insert(dst.end(), outBuf[static_cast<size_t>(c)].begin(), outBuf[static_cast<size_t>(c)].begin() + n);
        }
        pos += static_cast<size_t>(n);
        ++result.blocks;
    }
    measure(result.output, result.peak, result.rms, result.finite);
    return result;
}
}  // namespace vsthost
