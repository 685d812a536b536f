// Several instances share one loaded module: each must keep its own state.
// Two instances of each build run interleaved, block by block, at different
// sample rates with different notes; each must render exactly what it
// renders alone.
#include "PluginHost.h"
#include "Renderer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vsthost;

namespace {
// The rate sets both the sample rate and the length, one second of samples. note is the MIDI key
// that is played.
struct Voice
{
    double rate;
    int note;
};

/// Renders 1 s of one note through the instance in 256-sample blocks,
/// one block per call, so that calls of several instances can interleave.
class Stepper
{
public:
    // start runs before the buffers are sized, so numInputs and numOutputs are read from the
    // started effect. A negative input count is clamped to 0.
    Stepper(HostedPlugin& p, const Voice& v)
        : plugin(p)
        , voice(v)
    {
        plugin.start(v.rate, kBlock);
        const int outs = plugin.effect()->numOutputs;
        out.assign(static_cast<size_t>(outs), std::vector<float>(kBlock));
        in.assign(static_cast<size_t>(std::max(0, plugin.effect()->numInputs)), std::vector<float>(kBlock));
        for (auto& b : out)
            outPtr.push_back(b.data());
        for (auto& b : in)
            inPtr.push_back(b.data());
        result.assign(static_cast<size_t>(outs), {});
        // One second of audio: total equals the sample rate in frames.
        total = static_cast<size_t>(v.rate);
    }

    bool step()
    {
        if (pos >= total)
            return false;
        // The last block is shorter. At 44100 Hz, 172 full blocks cover 44032 samples, which
        // leaves 68.
        const auto n = static_cast<VstInt32>(std::min<size_t>(kBlock, total - pos));
        // A note-on goes out in the first block, and a note-off in the first block that ends past
        // the halfway point. At 44100 Hz that is the block starting at 22016, since 22016 + 256 >
        // 22050.
        if (pos == 0 || (pos + static_cast<size_t>(n) > total / 2 && !released))
        {
            VstMidiEvent ev{};
            ev.type = kVstMidiType;
            ev.byteSize = sizeof ev;
            ev.midiData[0] = static_cast<char>(pos == 0 ? 0x90 : 0x80);
            ev.midiData[1] = static_cast<char>(voice.note);
            ev.midiData[2] = 100;
            // Stays false after the note-on and becomes true after the note-off, so each event is
            // sent once.
            released = pos != 0;
            // A local struct with two event slots, used as the event list for effProcessEvents:
            // one real event followed by a null pointer.
            struct
            {
                VstInt32 numEvents;
                VstIntPtr reserved;
                VstEvent* events[2];
            } list{1, 0, {reinterpret_cast<VstEvent*>(&ev), nullptr}};
            plugin.dispatch(effProcessEvents, 0, 0, &list);
        }
        // The host's sample position is set before each block, so time queries match this
        // instance's own position.
        plugin.host().samplePos = static_cast<double>(pos);
        AEffect* e = plugin.effect();
        e->processReplacing(e, inPtr.data(), outPtr.data(), n);
        for (size_t c = 0; c < out.size(); ++c)
            result[c].insert(result[c].end(), out[c].begin(), out[c].begin() + n);
        pos += static_cast<size_t>(n);
        return true;
    }

    // The collected output per channel, compared by the test after all steps are done.
    std::vector<std::vector<float>> result;

private:
    static constexpr VstInt32 kBlock = 256;
    HostedPlugin& plugin;
    Voice voice;
    std::vector<std::vector<float>> out, in;
    std::vector<float*> outPtr, inPtr;
    size_t pos = 0, total = 0;
    bool released = false;
};

std::unique_ptr<HostedPlugin> load(const char* path)
{
    std::string error;
    auto p = HostedPlugin::load(path, error);
    EXPECT_NE(p, nullptr) << error;
    return p;
}

// Returns an empty result if loading fails; the test treats an empty result as a failure.
std::vector<std::vector<float>> alone(const char* path, const Voice& v)
{
    auto p = load(path);
    if (!p)
        return {};
    Stepper s(*p, v);
    while (s.step())
    {}
    return s.result;
}
}  // namespace

TEST(PluginInstances, InterleavedInstancesRenderAsAlone)
{
    const Voice a{44100.0, 60}, b{48000.0, 67};
    for (const char* path : {VYR_INSTRUMENT_SO, VYR_EFFECT_SO})
    {
        SCOPED_TRACE(path);
        const auto aloneA = alone(path, a);
        const auto aloneB = alone(path, b);
        // Both solo renders must exist before they can be compared with the interleaved ones.
        ASSERT_FALSE(aloneA.empty() || aloneB.empty());
        // The two voices sound different, so crosstalk would show.
        EXPECT_NE(std::vector<float>(aloneA[0].begin(), aloneA[0].begin() + 20000),
                  std::vector<float>(aloneB[0].begin(), aloneB[0].begin() + 20000));
        auto pa = load(path);
        auto pb = load(path);
        ASSERT_TRUE(pa && pb);
        // Each instance gets its own Stepper, so their positions and buffers stay apart.
        Stepper sa(*pa, a), sb(*pb, b);
        bool more = true;
        // Both instances are stepped in every round. B runs longer at 48000 Hz and goes on alone
        // after A is done.
        while (more)
        {
            const bool ma = sa.step();
            const bool mb = sb.step();
            more = ma || mb;
        }
        // Exact equality: any sharing of state between the instances would change a sample.
        EXPECT_TRUE(sa.result == aloneA) << "instance A was disturbed by instance B";
        EXPECT_TRUE(sb.result == aloneB) << "instance B was disturbed by instance A";
    }
}
