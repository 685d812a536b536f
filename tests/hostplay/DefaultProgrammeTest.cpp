// The freshly built plug-in playing its default programme: which clock
// triggers the envelopes, whether a released key falls silent, and the
// switches that make the instrument follow the keys.
#include "HostPlayFixture.h"

#include <cmath>
#include <utility>
#include <vector>

namespace hostplay {
namespace {
constexpr int kRate = 44100;
constexpr int kCall = 441;  // 10 ms per audio call

struct Window
{
    double from, to;  // seconds
    bool sounding;
};

struct Case
{
    const char* name;
    std::vector<std::pair<int, float>> settings;
    double keyDown, keyUp;  // one key (note 60), seconds
    std::vector<Window> windows;
};

struct DefaultProgramme : HostPlay
{
    /// A fresh plug-in with the case's settings over its default programme:
    /// `seconds` of the left channel, the key (note 60) pressed and released
    /// at the start of the 10 ms audio call that holds each time.
    std::vector<float> play(const Case& c, double seconds)
    {
        TestPlugin plugin;
        hold(plugin);
        plugin.setSampleRate(static_cast<float>(kRate));
        plugin.resume();
        for (const auto& [index, value] : c.settings)
            plugin.setParameter(index, value);
        auto key = [&plugin](int status, int velocity) {
            MidiList midi;
            midi.add(status, 60, velocity);
            plugin.processEvents(midi.list());
        };
        std::vector<float> out;
        const int calls = static_cast<int>(seconds * 100.0);
        for (int n = 0; n < calls; ++n)
        {
            if (n == static_cast<int>(c.keyDown * 100.0 + 0.5))
                key(0x90, 100);
            if (n == static_cast<int>(c.keyUp * 100.0 + 0.5))
                key(0x80, 0);
            plugin.renderFrames(kCall);
            out.insert(out.end(), plugin.left.begin(), plugin.left.end());
        }
        return out;
    }

    static double rms(const std::vector<float>& s, double from, double to)
    {
        const auto a = static_cast<size_t>(from * kRate);
        const auto b = static_cast<size_t>(to * kRate);
        double sum = 0.0;
        for (size_t i = a; i < b; ++i)
            sum += static_cast<double>(s[i]) * s[i];
        return std::sqrt(sum / static_cast<double>(b - a));
    }
};

TEST_F(DefaultProgramme, EnvelopeTriggerAndKeyboardHold)
{
    const Case cases[] = {
        // Both envelopes follow the sample-and-hold clock (a 2 Hz square at
        // 120 beats per minute): the key changes nothing.
        {"defaults",
         {},
         0.05,
         0.15,
         {{0.05, 0.2, false}, {0.3, 0.45, true}, {0.6, 0.7, false}, {0.8, 0.95, true}, {1.1, 1.2, false}}},
        // Keyboard trigger, but the keyboard hold (on by default) keeps the
        // gate open after the key is released.
        {"keyboard trigger", {{126, 1.0f}}, 0.1, 0.3, {{0.0, 0.09, false}, {0.12, 0.28, true}, {0.5, 1.2, true}}},
        // Keyboard trigger with the hold off: the sound follows the key, with
        // no audible attack or release time.
        {"keyboard trigger, hold off",
         {{126, 1.0f}, {172, 1.0f}},
         0.1,
         0.3,
         {{0.0, 0.09, false}, {0.105, 0.11, true}, {0.12, 0.28, true}, {0.32, 1.2, false}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<float> out = play(c, 1.2);
        for (const Window& w : c.windows)
        {
            SCOPED_TRACE(testing::Message() << w.from << " s to " << w.to << " s");
            const double level = rms(out, w.from, w.to);
            if (w.sounding)
                EXPECT_GT(level, 0.005);
            else
                EXPECT_LT(level, 1e-4);
        }
    }
}
}  // namespace
}  // namespace hostplay
