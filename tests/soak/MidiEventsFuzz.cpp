// libFuzzer target: any bytes as a stream of MIDI events and audio calls
// into one plug-in instance. Every byte of an event is the fuzzer's (data
// bytes above 127 included), offsets may lie beyond the buffer, and block
// sizes vary; the output must stay finite and within the engine's rails, and
// nothing may read or write outside its buffers.
#include "PluginEntry.h"
#include "Vyr7391v.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

/// The engine's rails.
constexpr float kRail = 100.0f;
/// Largest block an input may ask for.
constexpr int kMaxBlock = 1024;
/// Events one processEvents call carries at most.
constexpr int kMaxEvents = 64;
/// Bytes per operation of the input.
constexpr size_t kOperationBytes = 5;

VstTimeInfo gTime{};

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterGetTime)
        return reinterpret_cast<VstIntPtr>(&gTime);
    return 0;
}

CVyr7391v* gPlugin = nullptr;
std::vector<float> gLeft(kMaxBlock), gRight(kMaxBlock);

void Fail(const char* what)
{
    std::fprintf(stderr, "MIDI events fuzz: %s\n", what);
    std::abort();
}

void Render(int frames)
{
    float* out[2] = {gLeft.data(), gRight.data()};
    gPlugin->processReplacing(nullptr, out, frames);
    for (int i = 0; i < frames; ++i)
        if (!(std::fabs(gLeft[i]) <= kRail) || !(std::fabs(gRight[i]) <= kRail))
            Fail("an output sample beyond the rails or not a number");
}

void Send(std::vector<VstMidiEvent>& events)
{
    std::vector<char> storage(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = static_cast<VstInt32>(events.size());
    for (size_t i = 0; i < events.size(); ++i)
        list->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
    gPlugin->processEvents(list);
    events.clear();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (std::getenv("VYR7391_ROOT") == nullptr)
    {
        std::string root = (fs::temp_directory_path() / "vyr-fuzz-XXXXXX").string();
        if (mkdtemp(root.data()) == nullptr)
            return 1;
        setenv("VYR7391_ROOT", root.c_str(), 1);
        setenv("HOME", root.c_str(), 1);
    }
    gTime.sampleRate = 44100.0;
    gTime.tempo = 120.0;
    gTime.flags = kVstTempoValid | kVstTransportPlaying;
    gPlugin = new CVyr7391v(hostCallback, &vyr7391vGui());
    // The fuzzer ends the process with exit(): the instance goes first, as
    // the last one it stops the process-wide workers before their objects go.
    std::atexit([] {
        delete gPlugin;
        gPlugin = nullptr;
    });
    gPlugin->setSampleRate(44100.0f);
    gPlugin->setBlockSize(kMaxBlock);
    gPlugin->resume();
    // Notes sound on every key: keyboard trigger, hold off, four voices.
    gPlugin->setParameter(126, 1.0f);
    gPlugin->setParameter(172, 1.0f);
    gPlugin->setParameter(253, 0.0f);
    gPlugin->setParameter(254, 3.0f);

    if (const char* dir = std::getenv("VYR_FUZZ_SEED_DIR"))
    {
        // A chord with bend and controllers, then an audio call.
        const uint8_t seed[] = {0x90, 60, 100, 0,  1, 0x90, 64,  90, 10, 1, 0xE0, 0,   90, 20, 1,
                                0xB0, 1,  64,  30, 1, 0xF0, 0,   2,  0,  0, 0x80, 60,  0,  0,  1,
                                0xC0, 3,  0,   0,  1, 0xB0, 123, 0,  5,  1, 0xF0, 255, 0,  0,  0};
        if (FILE* f = std::fopen((fs::path(dir) / "seed-chord").c_str(), "wb"))
        {
            std::fwrite(seed, 1, sizeof seed, f);
            std::fclose(f);
        }
    }
    return 0;
}

// Each operation is five bytes. First byte 0xF0 or above: an audio call of
// 1 + (second + 256 × third) mod 1024 frames after the events gathered so
// far are sent. Otherwise a MIDI event: the first three bytes as they are,
// the fourth its offset, the fifth (bit 0) whether it waits for more events
// in the same list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<VstMidiEvent> events;
    for (size_t at = 0; at + kOperationBytes <= size; at += kOperationBytes)
    {
        const uint8_t* op = data + at;
        if (op[0] >= 0xF0)
        {
            Send(events);
            Render(1 + (op[1] + 256 * op[2]) % kMaxBlock);
            continue;
        }
        VstMidiEvent e{};
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        e.deltaFrames = op[3];
        e.midiData[0] = static_cast<char>(op[0]);
        e.midiData[1] = static_cast<char>(op[1]);
        e.midiData[2] = static_cast<char>(op[2]);
        events.push_back(e);
        if ((op[4] & 1) == 0 || events.size() >= kMaxEvents)
            Send(events);
    }
    Send(events);
    Render(64);
    // Every note ends before the next input.
    VstMidiEvent off{};
    off.type = kVstMidiType;
    off.byteSize = sizeof(VstMidiEvent);
    for (int channel = 0; channel < 16; ++channel)
    {
        off.midiData[0] = static_cast<char>(0xB0 | channel);
        off.midiData[1] = 123;
        events.push_back(off);
    }
    Send(events);
    Render(64);
    return 0;
}
