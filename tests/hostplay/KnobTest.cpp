// Knob turns against the audio thread, as a host meets them: one thread
// renders 64-frame calls in real time with a note held, a second moves every
// automatable parameter every millisecond, a third reads what the editor and
// the host read. No audio call may come back silent, and the output stays
// finite. Meant for the thread sanitizer too; the run time comes from
// VYR_KNOB_SECONDS (60 s when unset).
#include "HostPlayFixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace hostplay {
namespace {
constexpr int kFrames = 64;
constexpr float kRate = 48000.0f;
constexpr int kHeldNote = 48;
// A host that has not called for this long is not processing as far as the
// plug-in can tell (it times out at 250 ms): a knob turned then may take the
// engine, so the calls after such a stall (a loaded machine), or during one
// that held up the call itself, are not held to the rule for a while: the
// knob thread that took the engine may itself be held up by the machine
// before it lets go.
constexpr auto kHostStall = std::chrono::milliseconds(200);
constexpr auto kExcusedAfterStall = std::chrono::milliseconds(500);

// Under the thread sanitizer (tools/tsan.sh sets VYR_KNOB_RACES_ONLY) the
// run looks for races; its timing is too slow to hold the audio thread to
// real time, so silent calls are counted and printed, not failed.
bool racesOnly()
{
    const char* text = std::getenv("VYR_KNOB_RACES_ONLY");
    return text != nullptr && *text == '1';
}
// Each knob moves within this distance of where the programme left it, so
// that the held note keeps sounding whatever the knobs do.
constexpr float kKnobTravel = 0.08f;

double knobSeconds()
{
    const char* text = std::getenv("VYR_KNOB_SECONDS");
    const double s = text != nullptr ? std::atof(text) : 60.0;
    return s > 0.0 ? s : 60.0;
}

// A sustained voice: keyboard trigger, hold off, poly mode.
void sustainedProgramme(TestPlugin& p)
{
    p.setParameter(vyr::kParamEnvTrigger, 1.0f);
    p.setParameter(vyr::kParamKeyboardHold, 1.0f);
    p.setParameter(vyr::kParamVoiceMode, 0.0f);
    p.setParameter(vyr::kParamVoiceCount, 3.0f);
}

using Knobs = HostPlay;

TEST_F(Knobs, KnobTurnsNeverSilenceTheAudioThread)
{
    auto plugin = hostOpen();
    hold(*plugin);
    plugin->setSampleRate(kRate);
    plugin->resume();
    sustainedProgramme(*plugin);

    float home[vyr::kHostParameterCount];
    for (int i = 0; i < vyr::kHostParameterCount; ++i)
        home[i] = plugin->getParameter(i);

    std::atomic<bool> stop{false};
    std::atomic<long> calls{0}, silentCalls{0}, nonFinite{0}, moves{0}, reads{0}, stalls{0}, gateSilenced{0};

    std::thread audio([&] {
        std::vector<float> left(kFrames), right(kFrames);
        float* out[2] = {left.data(), right.data()};
        MidiList on;
        on.add(0x90, kHeldNote, 100);
        plugin->processEvents(on.list());
        const auto period = std::chrono::duration<double>(kFrames / static_cast<double>(kRate));
        auto next = std::chrono::steady_clock::now();
        auto lastCall = next;
        auto excusedUntil = next;
        while (!stop)
        {
            const auto now = std::chrono::steady_clock::now();
            const auto previousCall = lastCall;
            if (now - lastCall > kHostStall)
            {
                ++stalls;
                excusedUntil = now + kExcusedAfterStall;
            }
            lastCall = now;
            const uint64_t silencedBefore = plugin->silencedCalls();
            plugin->processReplacing(nullptr, out, kFrames);
            if (plugin->silencedCalls() != silencedBefore)
                ++gateSilenced;
            // The thread may also have been left unscheduled between taking
            // the time and the plug-in seeing the call.
            if (std::chrono::steady_clock::now() - previousCall > kHostStall)
                excusedUntil = std::max(excusedUntil, now + kExcusedAfterStall);
            bool silent = true;
            for (int i = 0; i < kFrames; ++i)
            {
                if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                    ++nonFinite;
                silent = silent && left[i] == 0.0f && right[i] == 0.0f;
            }
            // The first calls of the note may still be silent (attack).
            if (calls.load() > 100 && now >= excusedUntil)
                silentCalls += silent ? 1 : 0;
            ++calls;
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    });

    std::thread knobs([&] {
        uint32_t seed = 11;
        auto next = std::chrono::steady_clock::now();
        while (!stop)
        {
            for (int i = 0; i < vyr::kHostParameterCount; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                const float offset = kKnobTravel * (static_cast<float>(seed % 1000u) / 999.0f);
                const float value = std::fmin(1.0f, std::fmax(0.0f, home[i] + offset - kKnobTravel / 2));
                plugin->setParameterAutomated(i, value);
                // The host reads back what it wrote at once.
                if (plugin->getParameter(i) != value)
                    ADD_FAILURE() << "parameter " << i << " did not read back " << value;
                ++moves;
            }
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    });

    std::thread reader([&] {
        char text[vyr::kParameterTextBufferSize];
        while (!stop)
        {
            for (int i = 0; i < vyr::kParameterCount; ++i)
            {
                volatile float v = plugin->getParameter(i);
                (void)v;
                if (i < vyr::kHostParameterCount)
                    plugin->getParameterDisplay(i, text);
                plugin->ParamToValue(i);
            }
            for (int led = 0; led <= 20; ++led)
                plugin->GetEtatLed(led);
            for (long input = 0; input < plugin->GetNbrEntrees(); ++input)
                plugin->GetEtatEntree(input);
            ++reads;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    std::this_thread::sleep_for(std::chrono::duration<double>(knobSeconds()));
    stop = true;
    audio.join();
    knobs.join();
    reader.join();

    std::printf("audio calls: %ld, silent: %ld (engine held by another thread: %ld), host stalls: %ld, "
                "knob moves: %ld, reader rounds: %ld\n",
                calls.load(), silentCalls.load(), gateSilenced.load(), stalls.load(), moves.load(), reads.load());
    EXPECT_GT(calls.load(), 100);
    EXPECT_GT(moves.load(), 0);
    if (!racesOnly())
    {
        EXPECT_EQ(silentCalls.load(), 0);
    }
    EXPECT_EQ(nonFinite.load(), 0);
}
}  // namespace
}  // namespace hostplay
