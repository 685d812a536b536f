// Soak: the instrument module loaded by the command-line host's library over
// a preset fixture, used as a busy session uses it, all at once: an audio
// thread plays random MIDI (notes, controllers, bend, aftertouch, program
// changes and bank selects) in random block sizes; a knob thread turns host
// parameters; a preset thread loads presets through the test interface and
// restores chunks with other cables; an instance thread loads and closes
// further instances of the module. Every sample stays finite and within the
// rails, nothing crashes, and after all notes off the instrument falls
// silent. VYR_SOAK_SECONDS sets the busy time (default 3 s).
#include "../navigation/NavFixture.h"

#include "MidiList.h"
#include "PluginHost.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {
using vsthost::HostedPlugin;

/// The engine's rails.
constexpr float kRail = 100.0f;
constexpr double kRate = 44100.0;
constexpr VstInt32 kMaxBlock = 2048;
/// How long the tail may wait for the loads still left to the loader.
constexpr auto kLoadsLeftLimit = std::chrono::seconds(60);

double soakSeconds()
{
    const char* text = std::getenv("VYR_SOAK_SECONDS");
    const double s = text != nullptr ? std::atof(text) : 3.0;
    return s > 0.0 ? s : 3.0;
}

/// Keys that sound while held and stop when released: keyboard trigger,
/// hold off, poly mode with eight voices.
void playable(ParamProgramme& p)
{
    vyr::storeParameter(p, 126, 1.0f);
    vyr::storeParameter(p, 172, 1.0f);
    vyr::storeParameter(p, 253, 0.0f);
    vyr::storeParameter(p, 254, 7.0f);
}

/// One audio call's events.
using AudioCall = vyrtest::MidiList;

class Soak : public navtest::NavFixture
{
protected:
    void makePlayableTree()
    {
        makeTree({{"Alpha", {{"Keys", {"K0", "K1", "K2"}}, {"Leads", {"L0", "L1"}}}},
                  {"Beta", {{"Bass", {"B0", "B1"}}, {"Pads", {"P0"}}}}});
        int n = 0;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                for (int k = 0; k < (i == 0 ? 3 - j : 2 - j); ++k, ++n)
                {
                    ParamProgramme p = presetRecord(navtest::markerOf(i, j, k));
                    playable(p);
                    // Each preset its own sound: some knobs and a cable.
                    for (int index = 24; index < 36; ++index)
                        vyr::storeParameter(p, index, static_cast<float>((index * 7 + n * 13) % 100) / 100.0f);
                    vyr::storeParameter(p, 178 + n % 10, static_cast<float>(n * 5 % 63));
                    writePatch(presetDir(i, j, k), p);
                }
    }
};

TEST_F(Soak, BusySessionStaysBoundedAndEndsSilent)
{
    makePlayableTree();
    std::string error;
    auto plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->start(kRate, kMaxBlock);
    const std::vector<uint8_t> startChunk = plugin->getChunk();
    ASSERT_EQ(startChunk.size(), sizeof(ParamProgramme));

    std::atomic<bool> stop{false};
    std::atomic<long> events{0}, calls{0}, knobTurns{0}, loads{0}, restores{0}, instances{0};
    std::atomic<long> badSamples{0}, soundingCalls{0}, soundingFrames{0};

    std::thread audio([&] {
        std::mt19937 random(7);
        std::vector<float> left(kMaxBlock), right(kMaxBlock);
        float* out[2] = {left.data(), right.data()};
        while (!stop)
        {
            const int block = std::uniform_int_distribution<int>(1, kMaxBlock)(random);
            AudioCall call;
            const int count = std::uniform_int_distribution<int>(0, 8)(random);
            for (int e = 0; e < count; ++e)
            {
                const int frame = std::uniform_int_distribution<int>(0, block - 1)(random);
                const int d1 = std::uniform_int_distribution<int>(0, 127)(random);
                const int d2 = std::uniform_int_distribution<int>(0, 127)(random);
                switch (std::uniform_int_distribution<int>(0, 9)(random))
                {
                case 0:
                case 1:
                case 2:
                    call.add(0x90, 36 + d1 % 60, 1 + d2 % 127, frame);
                    break;
                case 3:
                case 4:
                    call.add(0x80, 36 + d1 % 60, 0, frame);
                    break;
                case 5:
                    call.add(0xE0, d1, d2, frame);
                    break;
                case 6:
                    call.add(0xB0, 1 + d1 % 100, d2, frame);
                    break;
                case 7:
                    call.add(0xD0, d1, 0, frame);
                    break;
                default:
                    // Program change or bank select, now and then: each
                    // costs a load.
                    if (d2 < 2)
                        call.add(d2 == 0 ? 0xC0 : 0xB0, d2 == 0 ? d1 % 4 : 0, d1 % 4, frame);
                    break;
                }
            }
            events += static_cast<long>(call.events.size());
            plugin->dispatch(effProcessEvents, 0, 0, call.list());
            plugin->effect()->processReplacing(plugin->effect(), nullptr, out, block);
            ++calls;
            bool sounding = false;
            for (int i = 0; i < block; ++i)
            {
                if (!(std::fabs(left[i]) <= kRail) || !(std::fabs(right[i]) <= kRail))
                    ++badSamples;
                sounding = sounding || left[i] != 0.0f;
            }
            if (sounding)
            {
                ++soundingCalls;
                soundingFrames += block;
            }
        }
    });

    std::thread knobs([&] {
        std::mt19937 random(11);
        while (!stop)
        {
            const int index = std::uniform_int_distribution<int>(0, 117)(random);
            plugin->effect()->setParameter(plugin->effect(), index,
                                           std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
            ++knobTurns;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    std::thread presets([&] {
        std::mt19937 random(13);
        ParamProgramme chunk{};
        std::memcpy(&chunk, startChunk.data(), sizeof chunk);
        // Every third round restores a chunk, the first one included, so a
        // slow (sanitizer) build still restores within a short run.
        int round = 0;
        while (!stop)
        {
            if (round++ % 3 == 0)
            {
                // Another cable into another input, through a chunk restore.
                playable(chunk);
                const int jack = std::uniform_int_distribution<int>(178, 252)(random);
                if (jack != 207 && jack != 208)
                    vyr::storeParameter(chunk, jack,
                                        static_cast<float>(std::uniform_int_distribution<int>(-2, 62)(random)));
                std::vector<uint8_t> bytes(sizeof chunk);
                std::memcpy(bytes.data(), &chunk, sizeof chunk);
                plugin->dispatch(effSetChunk, 1, static_cast<VstIntPtr>(bytes.size()), bytes.data());
                ++restores;
            }
            else
            {
                int id = -1;
                const int steps = std::uniform_int_distribution<int>(1, 9)(random);
                for (int s = 0; s < steps; ++s)
                {
                    const int next = static_cast<int>(
                        plugin->dispatch(effVendorSpecific, vstFourCC('T', 'e', 'm', 'X'), id, nullptr, 12.0f));
                    id = next == -1 ? static_cast<int>(
                             plugin->dispatch(effVendorSpecific, vstFourCC('T', 'e', 'm', 'X'), -1, nullptr, 12.0f))
                                    : next;
                }
                plugin->dispatch(effVendorSpecific, vstFourCC('T', 'e', 'm', 'X'), id, nullptr, 13.0f);
                ++loads;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    std::thread others([&] {
        while (!stop)
        {
            std::string otherError;
            auto other = HostedPlugin::load(VYR_INSTRUMENT_SO, otherError);
            if (other != nullptr)
            {
                other->start(kRate, 256);
                ++instances;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    std::this_thread::sleep_for(std::chrono::duration<double>(soakSeconds()));
    stop = true;
    audio.join();
    knobs.join();
    presets.join();
    others.join();

    EXPECT_EQ(badSamples.load(), 0);
    EXPECT_GT(soundingCalls.load(), 0);
    EXPECT_GT(loads.load(), 0);
    EXPECT_GT(restores.load(), 0);
    EXPECT_GT(instances.load(), 0);

    // All notes off: the instrument falls silent once the release ends.
    ParamProgramme last{};
    std::memcpy(&last, startChunk.data(), sizeof last);
    playable(last);
    std::vector<uint8_t> bytes(sizeof last);
    std::memcpy(bytes.data(), &last, sizeof last);
    ASSERT_EQ(plugin->setChunk(bytes), 0);
    std::vector<float> left(512), right(512);
    float* out[2] = {left.data(), right.data()};
    AudioCall offAll;
    for (int channel = 0; channel < 16; ++channel)
        offAll.add(0xB0 | channel, 123, 0, 0);
    plugin->dispatch(effProcessEvents, 0, 0, offAll.list());
    // The host answers "real time": the MIDI after a load left to the loader
    // thread waits for it in wall-clock time, as in a live host.
    const auto until = std::chrono::steady_clock::now() + kLoadsLeftLimit;
    auto held = [&plugin] {
        const auto bits = static_cast<uint32_t>(plugin->dispatch(effVendorSpecific, vstFourCC('T', 'e', 'm', 'X'), 0,
                                                                 const_cast<char*>("heldEvents"), 10.0f));
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    while (held() != 0.0f && std::chrono::steady_clock::now() < until)
    {
        plugin->effect()->processReplacing(plugin->effect(), nullptr, out, 512);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(held(), 0.0f) << "MIDI still waits for a load";
    float tail = 0.0f;
    const int tailCalls = static_cast<int>(4.0 * kRate / 512);
    for (int c = 0; c < tailCalls; ++c)
    {
        plugin->effect()->processReplacing(plugin->effect(), nullptr, out, 512);
        if (c >= tailCalls - static_cast<int>(0.5 * kRate / 512))
            for (int i = 0; i < 512; ++i)
                tail = std::max({tail, std::fabs(left[i]), std::fabs(right[i])});
    }
    EXPECT_LT(tail, 1e-3f) << "a note sticks after all notes off";

    // Audio calls made while a load or restore held the engine return at
    // once with silence; the sounding ones are the rendered audio.
    std::printf("soak: %.1f s, %ld audio calls (%ld sounding, %.1f s of sounding audio), %ld MIDI events, "
                "%ld knob turns, %ld preset loads, %ld chunk restores, %ld instances\n",
                soakSeconds(), calls.load(), soundingCalls.load(), static_cast<double>(soundingFrames.load()) / kRate,
                events.load(), knobTurns.load(), loads.load(), restores.load(), instances.load());
}
}  // namespace
