// Values that wait for a held read, through the instrument module loaded by
// the command-line host's library: a live host sends a program change whose
// read the loader holds (the test parameter "readsHeld"), then a stream of
// values, one message per call. Every row is played once with the held read
// and once with the presets in memory (no hold); the values leave every
// target where the same messages leave it without a hold: the bend, the mod
// wheel, a mapped controller, the voices' pressure, a parameter a mapped
// controller drives beside its own message, and what RPN and NRPN sequences
// set.
#include "NavFixture.h"
#include "RenderProbe.h"

#include "JackIds.h"
#include "PluginHost.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace navtest;

namespace {
using vsthost::HostedPlugin;

constexpr double kRate = 44100.0;
constexpr int kFrames = 256;
/// After the values acted: long enough for a mapped parameter to glide to
/// its controller's value (about a second).
constexpr double kSettleSeconds = 3.0;
/// The output measured at the end, for the voices' pressure.
constexpr int kLevelCalls = 16;
/// A ratio of two end levels that counts as equal.
constexpr double kLevelTolerance = 0.02;

// The controller map the rows play with, as MIDI learn leaves it: a
// controller on the filter's resonance, one on the mod wheel beside the
// wheel's own controller, one on the bend beside the bend message, and an
// NRPN on oscillator 2's coarse tune.
constexpr int kMappedController = 20, kWheelController = 21, kBendController = 22;
constexpr int kMappedParameter = vyr::kParamFilterResonance;
constexpr int kNrpnMsb = 2, kNrpnLsb = 5;  // NRPN 261
constexpr int kNrpnParameter = vyr::kParamOsc2CoarseTune;
// The amplifier's linear control input (its second jack), fed by pressure.
constexpr int kParamVcaLinearJack = vyr::kParamVcaIn1Jack + 2;

using Message = std::array<unsigned char, 3>;

struct Row
{
    std::string name;
    bool note;                    ///< a key down before the values (the pressure rows)
    std::vector<Message> values;  ///< one a call
    std::vector<int> parameters;  ///< compared at the end
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

/// `count` values alternating between channels 1 and 2, from channel 1.
std::vector<Message> alternating(int status, int controller, int count)
{
    std::vector<Message> midi;
    for (int i = 0; i < count; ++i)
    {
        const auto value = static_cast<unsigned char>(10 + 13 * i);
        const auto s = static_cast<unsigned char>(status | (i % 2));
        midi.push_back(status == 0xE0 ? Message{s, 0, value}
                                      : Message{s, static_cast<unsigned char>(controller), value});
    }
    return midi;
}

std::vector<Row> rows()
{
    using namespace vyr;
    const Message nrpn[] = {{0xB0, 99, kNrpnMsb}, {0xB0, 98, kNrpnLsb}};
    return {
        {"BendEndingOnChannel1", false, alternating(0xE0, 0, 5), {kParamPitchBend}},
        {"BendEndingOnChannel2", false, alternating(0xE0, 0, 6), {kParamPitchBend}},
        {"ModWheelEndingOnChannel1", false, alternating(0xB0, 1, 5), {kParamModWheel}},
        {"ModWheelEndingOnChannel2", false, alternating(0xB0, 1, 6), {kParamModWheel}},
        {"ControllerEndingOnChannel1", false, alternating(0xB0, kMappedController, 5), {kMappedParameter}},
        {"ControllerEndingOnChannel2", false, alternating(0xB0, kMappedController, 6), {kMappedParameter}},
        // Key pressure on the note down and channel pressure set the voice's
        // one pressure.
        {"PolyThenChannelThenPolyPressure", true, {{0xA0, kProbeNote, 100}, {0xD0, 10, 0}, {0xA0, kProbeNote, 50}}, {}},
        {"PolyPressureOnAnotherChannel",
         true,
         {{0xA1, kProbeNote, 100}, {0xD0, 10, 0}, {0xA1, kProbeNote, 50}, {0xD1, 20, 0}, {0xA1, kProbeNote, 60}},
         {}},
        {"ChannelThenPolyThenChannelPressure", true, {{0xD0, 30, 0}, {0xA1, kProbeNote, 110}, {0xD1, 60, 0}}, {}},
        // The mapped controller sets its parameter at once: its value is
        // the one the parameter already glides from.
        {"LearntControllerBesideTheWheel",
         false,
         {{0xB0, 1, 100}, {0xB1, kWheelController, 0}, {0xB0, 1, 50}},
         {kParamModWheel}},
        {"LearntControllerBesideTheBend",
         false,
         {{0xE0, 0, 100}, {0xB1, kBendController, 0}, {0xE0, 0, 20}},
         {kParamPitchBend}},
        // The bend range (RPN 0) and the mapped NRPN, between values of the
        // bend and a mapped controller on the other channel, closed by the
        // null RPN; then data entry that no longer selects anything.
        {"RpnAndNrpnSequences",
         false,
         {{0xB0, 101, 0},
          {0xB0, 100, 0},
          {0xE1, 0, 90},
          {0xB0, 6, 12},
          {0xB0, 38, 0},
          {0xB1, kMappedController, 40},
          nrpn[0],
          nrpn[1],
          {0xB0, 6, 90},
          {0xB1, kMappedController, 70},
          {0xB0, 6, 30},
          {0xE1, 0, 30},
          {0xB0, 101, 127},
          {0xB0, 100, 127},
          {0xB0, 6, 100},
          {0xB1, kMappedController, 90}},
         {kParamCoarseBender, kNrpnParameter, kParamPitchBend, kMappedParameter}},
    };
}

/// Where the values left the instrument.
struct EndState
{
    std::vector<float> parameters;
    double level = 0.0;  // RMS of the last calls
};

class HeldValues : public NavFixture, public ::testing::WithParamInterface<Row>
{
protected:
    void SetUp() override
    {
        NavFixture::SetUp();
        makeTree({{"Alpha", {{"Keys", {"K0", "K1"}}}}});
        // The sine's level follows the voice's pressure.
        ParamProgramme p = sineRecord(0);
        vyr::storeParameter(p, kParamVcaLinearJack, static_cast<float>(vyr::kJackOutAftertouch));
        vyr::storeParameter(p, vyr::kParamVcaAmLinAmount, 1.0f);
        vyr::storeParameter(p, vyr::kParamVcaAmExpAmount, 0.0f);
        for (int k = 0; k < 2; ++k)
        {
            vyr::storeParameter(p, kMarker, markerOf(0, 0, k));
            writePatch(presetDir(0, 0, k), p);
        }
        const std::string map = std::string(R"(<map name="learnt" id="0"><map name="map">)")
            + control("cc", kMappedController, kMappedParameter) + control("cc", kWheelController, vyr::kParamModWheel)
            + control("cc", kBendController, vyr::kParamPitchBend)
            + control("nrpn", 128 + kNrpnMsb * 128 + kNrpnLsb, kNrpnParameter) + "</map></map>";
        writeRaw(data / specific->controlFolder / "learnt.xml", map);
    }

    static std::string control(const char* type, int number, int parameter)
    {
        return std::string("<control type=\"") + type + "\" id=\"" + std::to_string(number) + "\"><entry param=\""
            + std::to_string(parameter) + "\" min=\"0\" max=\"1\"/></control>";
    }

    /// Plays the row as a live host that calls as fast as it can, with the
    /// program change's read held until the values are sent, or without a
    /// hold.
    EndState play(const Row& row, bool held)
    {
        std::string error;
        std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
        EXPECT_NE(plugin, nullptr) << error;
        if (plugin == nullptr)
            return {};
        plugin->host().processLevel = kVstProcessLevelRealtime;
        plugin->start(kRate, kFrames);
        AEffect* e = plugin->effect();
        std::vector<std::vector<float>> in(static_cast<size_t>(e->numInputs), std::vector<float>(kFrames));
        std::vector<std::vector<float>> out(static_cast<size_t>(e->numOutputs), std::vector<float>(kFrames));
        std::vector<float*> inPtr, outPtr;
        for (auto& b : in)
            inPtr.push_back(b.data());
        for (auto& b : out)
            outPtr.push_back(b.data());
        double sum = 0.0;
        int calls = 0;
        auto call = [&](std::vector<Message> midi) {
            std::vector<VstMidiEvent> events(midi.size());
            std::vector<unsigned char> storage(sizeof(VstEvents) + sizeof(VstEvent*) * (midi.size() + 1));
            auto* list = reinterpret_cast<VstEvents*>(storage.data());
            list->numEvents = static_cast<VstInt32>(midi.size());
            for (size_t i = 0; i < midi.size(); ++i)
            {
                events[i].type = kVstMidiType;
                events[i].byteSize = sizeof(VstMidiEvent);
                events[i].flags = kVstMidiEventIsRealtime;
                for (int b = 0; b < 3; ++b)
                    events[i].midiData[b] = static_cast<char>(midi[i][static_cast<size_t>(b)]);
                list->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
            }
            plugin->dispatch(effProcessEvents, 0, 0, list);
            e->processReplacing(e, inPtr.data(), outPtr.data(), kFrames);
            ++calls;
            sum = 0.0;
            for (float v : out[0])
                sum += static_cast<double>(v) * v;
        };
        if (held)
        {
            setTestParameter(*plugin, "presetsInMemory", 0.0f);
            setTestParameter(*plugin, "readsHeld", 1.0f);
        }
        std::vector<Message> first;
        if (row.note)
            first.push_back({0x90, kProbeNote, 100});
        first.push_back({0xC0, 1, 0});
        call(first);
        for (const Message& m : row.values)
            call({m});
        if (held)
        {
            EXPECT_GT(testParameter(*plugin, "heldEvents"), 0.0f) << "nothing waited for the read";
            setTestParameter(*plugin, "readsHeld", 0.0f);
        }
        EXPECT_TRUE(eventually([&] {
            call({});
            return testParameter(*plugin, "heldEvents") == 0.0f;
        })) << "the values still wait";
        EXPECT_GE(testParameter(*plugin, "deferredLoads"), held ? 1.0f : 0.0f);
        EXPECT_EQ(plugin->getParameter(kMarker), markerOf(0, 0, 1)) << "the program change did not play";
        const int settle = static_cast<int>(kSettleSeconds * kRate) / kFrames;
        EndState end;
        double level = 0.0;
        for (int c = 0; c < settle; ++c)
        {
            call({});
            if (c >= settle - kLevelCalls)
                level += sum;
        }
        end.level = std::sqrt(level / (kLevelCalls * kFrames));
        for (const int parameter : row.parameters)
            end.parameters.push_back(plugin->getParameter(parameter));
        if (held)
            setTestParameter(*plugin, "presetsInMemory", 1.0f);
        return end;
    }
};

TEST_P(HeldValues, EndWhereTheyEndWithoutAHold)
{
    const Row& row = GetParam();
    const EndState free = play(row, false);
    const EndState held = play(row, true);
    ASSERT_EQ(held.parameters.size(), row.parameters.size());
    ASSERT_EQ(free.parameters.size(), row.parameters.size());
    std::cout << "[ " << row.name << " ] without a hold / after a held read:";
    for (size_t i = 0; i < row.parameters.size(); ++i)
    {
        std::cout << " parameter " << row.parameters[i] << " " << free.parameters[i] << " / " << held.parameters[i]
                  << ";";
        EXPECT_FLOAT_EQ(held.parameters[i], free.parameters[i]) << "parameter " << row.parameters[i];
    }
    if (row.note)
    {
        std::cout << " level " << free.level << " / " << held.level;
        ASSERT_GT(free.level, 1e-3) << "the note does not sound";
        EXPECT_NEAR(held.level / free.level, 1.0, kLevelTolerance);
    }
    std::cout << "\n";
}

INSTANTIATE_TEST_SUITE_P(Table, HeldValues, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& i) { return i.param.name; });
}  // namespace
