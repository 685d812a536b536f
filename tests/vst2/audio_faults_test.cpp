// Once an instance has played its first buffer, the audio thread takes no
// page fault: the chorus's and the delay's lines (megabytes at their longest
// delays) become resident when they are sized, at the instance's start and
// at a host's rate change, not when the effects first write them. Each case
// runs in a process of its own, so that every line is fresh memory rather
// than memory an earlier instance touched, and renders longer than the
// delay's longest line with chorus and delay on, counting the rendering
// thread's page faults around each process call (a count of the thread's
// own, which other load on the machine does not change).
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace vsthost;

namespace {
constexpr VstInt32 kBlock = 512;
constexpr double kFirstSeconds = 1.0;
constexpr double kPlaySeconds = 3.5;  // the delay's lines hold 3.01 s
constexpr double kToneHz = 220.0;
constexpr float kToneLevel = 0.3f;

/// Chorus and delay on at the effects door, with long delay times.
const std::vector<std::pair<VstInt32, float>> kEffectsOn = {
    {263, 1.0f}, {86, 0.3f}, {87, 0.5f}, {88, 0.4f}, {91, 0.3f}, {136, 1.0f}, {137, 1.0f}, {89, 0.5f}, {90, 0.5f}};

struct Case
{
    const char* label;
    const char* module;
    double firstRate;  // the rate the instance starts and plays its first second at
    double laterRate;  // the rate the host then sets before it plays on
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.label;
}

long threadFaults()
{
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return ru.ru_minflt + ru.ru_majflt;
}

/// What the child reports through its pipe.
struct Counted
{
    bool played = false;    // the module loaded and played its first buffer
    long buffers = 0;       // after the first
    long faults = 0;        // in the process calls of those buffers
    long faultBuffers = 0;  // how many of them took any
    double peak = 0.0;      // of the output, to see that the effects ran
};

/// Plays `seconds` at the rate the instance was started at, in kBlock-frame
/// buffers, a note and an input tone from the start, and adds the faults of
/// every buffer to `c`, but for the instance's very first (`first`), where
/// code and stack come in.
void play(HostedPlugin& plugin, double seconds, bool first, Counted& c)
{
    const double rate = plugin.host().sampleRate;
    AEffect* e = plugin.effect();
    std::vector<std::vector<float>> in(static_cast<size_t>(std::max(0, e->numInputs)), std::vector<float>(kBlock));
    std::vector<std::vector<float>> out(static_cast<size_t>(std::max(0, e->numOutputs)), std::vector<float>(kBlock));
    std::vector<float*> inPtr, outPtr;
    for (auto& b : in)
        inPtr.push_back(b.data());
    for (auto& b : out)
        outPtr.push_back(b.data());
    inPtr.push_back(nullptr);
    outPtr.push_back(nullptr);
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof note;
    note.midiData[0] = static_cast<char>(0x90);
    note.midiData[1] = 60;
    note.midiData[2] = 100;
    VstEvents events{1, 0, {reinterpret_cast<VstEvent*>(&note), nullptr}};

    const auto blocks = static_cast<long>(std::ceil(seconds * rate / kBlock));
    for (long b = 0; b < blocks; ++b)
    {
        for (auto& ch : in)
            for (VstInt32 i = 0; i < kBlock; ++i)
                ch[static_cast<size_t>(i)] = kToneLevel
                    * static_cast<float>(std::sin(2.0 * M_PI * kToneHz * static_cast<double>(b * kBlock + i) / rate));
        plugin.host().samplePos = static_cast<double>(b * kBlock);
        const long before = threadFaults();
        if (b == 0)
            plugin.dispatch(effProcessEvents, 0, 0, &events);
        e->processReplacing(e, inPtr.data(), outPtr.data(), kBlock);
        const long taken = threadFaults() - before;
        for (const auto& ch : out)
            for (float s : ch)
                c.peak = std::max(c.peak, static_cast<double>(std::fabs(s)));
        if (first && b == 0)
        {
            c.played = true;
            continue;
        }
        ++c.buffers;
        c.faults += taken;
        c.faultBuffers += taken > 0 ? 1 : 0;
    }
}

Counted runCase(const Case& k)
{
    Counted c;
    std::string error;
    auto plugin = HostedPlugin::load(k.module, error);
    if (plugin == nullptr)
        return c;
    plugin->start(k.firstRate, kBlock);
    for (const auto& [index, value] : kEffectsOn)
        plugin->setParameter(index, value);
    play(*plugin, kFirstSeconds, true, c);
    plugin->start(k.laterRate, kBlock);
    play(*plugin, kPlaySeconds, false, c);
    return c;
}

/// Runs the case in a child process and hands back what it counted.
Counted inChild(const Case& k)
{
    Counted c;
    int fds[2];
    if (pipe(fds) != 0)
        return c;
    const pid_t child = fork();
    if (child == 0)
    {
        close(fds[0]);
        const Counted r = runCase(k);
        const bool written = write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
        _exit(written ? 0 : 2);
    }
    close(fds[1]);
    if (child > 0)
    {
        if (read(fds[0], &c, sizeof c) != static_cast<ssize_t>(sizeof c))
            c = Counted{};
        int status = 0;
        waitpid(child, &status, 0);
    }
    close(fds[0]);
    return c;
}

class AudioThreadFaults : public ::testing::TestWithParam<Case>
{};

TEST_P(AudioThreadFaults, NoneAfterTheFirstBuffer)
{
    const Case& k = GetParam();
    const Counted c = inChild(k);
    ASSERT_TRUE(c.played) << "the module did not load or play";
    EXPECT_GT(c.buffers, 0);
    EXPECT_GT(c.peak, 0.0) << "the instance played nothing";
    EXPECT_EQ(c.faults, 0) << c.faultBuffers << " of " << c.buffers << " buffers took page faults";
}

const Case kCases[] = {
    {"Instrument44k", VYR_INSTRUMENT_SO, 44100.0, 44100.0},
    {"InstrumentRate44kThen96k", VYR_INSTRUMENT_SO, 44100.0, 96000.0},
    {"InstrumentRate192kThen44k", VYR_INSTRUMENT_SO, 192000.0, 44100.0},
    {"Effect48k", VYR_EFFECT_SO, 48000.0, 48000.0},
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.label;
}

INSTANTIATE_TEST_SUITE_P(Builds, AudioThreadFaults, ::testing::ValuesIn(kCases), caseName);
}  // namespace
