// Program changes in a live host while another process edits the preset
// folders: the instrument module, loaded through its entry point by the
// command-line host's library and paced by its sound device, plays a
// program change with a note every quarter of a second while the peer
// program inserts banks before the one played and renames others past it,
// and this process takes each change in. Every note starts on time and
// plays its preset of the bank the bank select chose, wherever that bank
// moved. VYR_DURING_EDITS_SECONDS plays longer (by hand, beside busy loops).
#include "NavFixture.h"
#include "PipedProcess.h"
#include "RenderProbe.h"

#include "PluginHost.h"
#include "Renderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace navtest;

namespace {
using vsthost::HostedPlugin;
using vsthost::shortMessage;

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
/// Banks B0..B3 of one sub-bank of kPrograms presets; preset k of bank b
/// plays (k + 3 b) % 12 semitones above the probe note.
constexpr int kBanks = 4, kPrograms = 8;
constexpr int kPitchCycle = 12, kBankPitchStep = 3;
int pitchOf(int bank, int program)
{
    return (program + kBankPitchStep * bank) % kPitchCycle;
}
/// The bank the select chooses (its value is the bank's number + 1).
constexpr int kPlayedBank = 2;
/// A program change with a note this often, each note this long.
constexpr double kChangeEvery = 0.25, kNoteSeconds = 0.15;
/// How late a note may start: the presets are in memory, so only the
/// engine's block and the measurement's edge count.
constexpr double kLateLimit = 0.05;
/// Seconds of playing unless VYR_DURING_EDITS_SECONDS says.
constexpr double kDefaultSeconds = 6.0;
/// The peer edits this often.
constexpr auto kEditEvery = std::chrono::milliseconds(700);
constexpr int kAnswerMs = 60000;
constexpr float kSounding = 1e-3f;

class ProgramChangesDuringEdits : public NavFixture
{
protected:
    void SetUp() override
    {
        NavFixture::SetUp();
        for (int b = 0; b < kBanks; ++b)
        {
            const fs::path bank = data / "save" / ("P" + std::to_string(b));
            writeRaw(bank / "NomPreset", "B" + std::to_string(b));
            writeRaw(bank / "B0" / "NomBanque", "S");
            for (int k = 0; k < kPrograms; ++k)
            {
                writeRaw(presetDir(b, 0, k) / "NomInstrument", "p" + std::to_string(k));
                writePatch(presetDir(b, 0, k), sineRecord(pitchOf(b, k)));
            }
        }
    }
};

// The peer inserts a bank before the played one, renames the bank before it
// past it and back, again and again; this process follows each change about
// a second after it. Meanwhile a bank select chose B2, and program changes
// with notes come every quarter of a second.
TEST_F(ProgramChangesDuringEdits, EveryNoteIsOnTimeWithItsPreset)
{
    const char* secondsText = std::getenv("VYR_DURING_EDITS_SECONDS");
    const double seconds = secondsText != nullptr ? std::max(1.0, std::atof(secondsText)) : kDefaultSeconds;
    std::string error;
    auto plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->host().processLevel = kVstProcessLevelRealtime;
    plugin->start(kRate, kBlock);
    ASSERT_TRUE(eventually([&] { return testParameter(*plugin, "presetsInMemory") == 1.0f; }));

    vyrtest::PipedProcess peer({VYR_STORE_PEER});
    ASSERT_TRUE(peer.waitForLine("ready", kAnswerMs)) << "the peer did not start";
    std::atomic<bool> playing{true};
    std::atomic<int> edits{0}, failedEdits{0};
    std::thread editor([&] {
        for (int n = 0; playing.load(); ++n)
        {
            const std::string tag = std::to_string(n);
            const std::string command = n % 3 == 0 ? "create-bank A" + tag + " S p0"
                : n % 3 == 1                       ? "rename-bank B1 Z" + tag
                                                   : "rename-bank Z" + std::to_string(n - 1) + " B1";
            const std::string answer = peer.ask(command, "ok", kAnswerMs);
            ++(answer.empty() || answer == " 0" ? edits : failedEdits);
            std::this_thread::sleep_for(kEditEvery);
        }
    });
    struct Stop
    {
        std::atomic<bool>& playing;
        std::thread& editor;
        ~Stop()
        {
            playing = false;
            editor.join();
        }
    } stop{playing, editor};

    vsthost::RenderOptions options;
    options.sampleRate = kRate;
    options.blockSize = kBlock;
    options.paced = true;
    options.seconds = seconds + kChangeEvery;
    options.midi.push_back(shortMessage(0.0, 0xB0, 0, kPlayedBank + 1));
    std::vector<double> onsets;
    for (double at = kChangeEvery; at + kChangeEvery <= seconds; at += kChangeEvery)
    {
        const int program = static_cast<int>(onsets.size()) % kPrograms;
        options.midi.push_back(shortMessage(at, 0xC0, program, 0));
        options.midi.push_back(shortMessage(at, 0x90, kProbeNote, 100));
        options.midi.push_back(shortMessage(at + kNoteSeconds, 0x80, kProbeNote, 0));
        onsets.push_back(at);
    }
    const std::vector<float> left = vsthost::render(*plugin, options).output.channels.at(0);
    playing = false;
    EXPECT_EQ(testParameter(*plugin, "audioWaits"), 0.0f);

    std::ostringstream wrong;
    int wrongCount = 0;
    double latest = 0.0;
    for (size_t i = 0; i < onsets.size(); ++i)
    {
        const int program = static_cast<int>(i) % kPrograms;
        const auto from = static_cast<size_t>(onsets[i] * kRate);
        size_t onset = from;
        while (onset < left.size() && std::fabs(left[onset]) < kSounding)
            ++onset;
        const auto measuredFrom = onset + static_cast<size_t>(kAttackSeconds * kRate);
        const auto measuredTo = from + static_cast<size_t>(kNoteSeconds * kRate);
        const double late = static_cast<double>(onset - from) / kRate;
        latest = std::max(latest, late);
        double cents = 0.0;
        bool sounds = late <= kLateLimit && measuredTo > measuredFrom && measuredTo <= left.size();
        if (sounds)
        {
            const std::vector<float> part(left.begin() + static_cast<long>(measuredFrom),
                                          left.begin() + static_cast<long>(measuredTo));
            const vyrtest::Fundamental f = vyrtest::measureFundamental(part, kRate);
            cents = vyrtest::cents(f.hz, 440.0 * std::pow(2.0, pitchOf(kPlayedBank, program) / 12.0));
            sounds = f.steady > 0 && std::fabs(cents) <= kCentsLimit;
        }
        if (!sounds)
        {
            wrong << "\n  note at " << onsets[i] << " s (program " << program << "): late by " << late << " s, off by "
                  << cents << " cents";
            ++wrongCount;
        }
    }
    std::printf("[ during edits ] %zu program changes, %d edits of the other process (%d refused), %g loads left to "
                "the loader, latest note %.1f ms\n",
                onsets.size(), edits.load(), failedEdits.load(), testParameter(*plugin, "deferredLoads"),
                latest * 1000.0);
    EXPECT_GT(edits.load(), 0);
    EXPECT_EQ(wrongCount, 0) << wrong.str();
}
}  // namespace
