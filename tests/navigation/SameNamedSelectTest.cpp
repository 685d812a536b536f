// Banks and sub-banks that share a name, through the instrument module
// loaded by the command-line host's library: a bank or sub-bank select of
// the second of two same-named ones, by MIDI or by the host's select
// parameters, and the program change after it plays from that one, from
// memory and through the loader thread alike.
#include "NavFixture.h"
#include "RenderProbe.h"

#include "PluginHost.h"
#include "Renderer.h"

#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace navtest;

namespace {
using vsthost::HostedPlugin;
using vsthost::shortMessage;

/// Banks Bb, Dd, Dd (folders 0, 1, 2) and the All bank; the second Dd holds
/// the sub-banks S0, S1, S1.
constexpr int kSecondDd = 2;
constexpr int kBanks = 4;
constexpr int kSecondS1 = 2;
constexpr int kSubBanks = 3;

enum class By
{
    midi,
    hostParameter,
};

struct SameNameRow
{
    const char* label;
    bool subBank;  ///< a sub-bank select in the second Dd, else a bank select from Bb
    By by;
};

void PrintTo(const SameNameRow& row, std::ostream* os)
{
    *os << row.label;
}

class SameNamedSelect : public NavFixture, public ::testing::WithParamInterface<std::tuple<SameNameRow, bool>>
{
protected:
    static float markerNow(HostedPlugin& plugin)
    {
        const std::vector<uint8_t> bytes = plugin.getChunk();
        ParamProgramme p{};
        if (bytes.size() != sizeof p)
            return -1.0f;
        std::memcpy(&p, bytes.data(), sizeof p);
        return vyr::readParameter(p, kMarker);
    }

    static void play(HostedPlugin& plugin, std::vector<vsthost::MidiMessage> midi)
    {
        vsthost::RenderOptions options;
        options.seconds = 0.02;
        options.midi = std::move(midi);
        vsthost::render(plugin, options);
    }

    /// Plays on until the programme is no more `before` and nothing waits.
    static float markerAfterChange(HostedPlugin& plugin, float before)
    {
        eventually([&] {
            play(plugin, {});
            return markerNow(plugin) != before && testParameter(plugin, "heldEvents") == 0.0f;
        });
        return markerNow(plugin);
    }
};

TEST_P(SameNamedSelect, TheSecondOfTwoSameNamedPlays)
{
    const SameNameRow& row = std::get<0>(GetParam());
    const bool inMemory = std::get<1>(GetParam());
    makeTree({{"Bb", {{"S", {"p0", "p1"}}}},
              {"Dd", {{"S", {"p0", "p1"}}}},
              {"Dd", {{"S0", {"p0", "p1"}}, {"S1", {"p0", "p1"}}, {"S1", {"p0", "p1"}}}}});
    std::string error;
    auto plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->start(44100.0, 512);
    ASSERT_TRUE(eventually([&] { return testParameter(*plugin, "presetsInMemory") == 1.0f; }));
    play(*plugin, {});
    ASSERT_EQ(markerNow(*plugin), markerOf(0, 0, 0));
    if (row.subBank)
    {
        // In the second Dd, at S0 (the test interface's load by id).
        ASSERT_EQ(temx(*plugin, 13.0f, (kSecondDd + 1) * 1000000 + 1001), 0);
        ASSERT_EQ(markerNow(*plugin), markerOf(kSecondDd, 0, 0));
    }
    const float before = markerNow(*plugin);
    if (!inMemory)
        setTestParameter(*plugin, "presetsInMemory", 0.0f);

    const int index = row.subBank ? vyr::kParamSelectSubBank : vyr::kParamSelectBank;
    const int item = row.subBank ? kSecondS1 : kSecondDd;
    const float word = static_cast<float>(item) / static_cast<float>(row.subBank ? kSubBanks : kBanks);
    if (row.by == By::midi)
        play(*plugin, {shortMessage(0.0, 0xB0, row.subBank ? 32 : 0, item + 1)});
    else
        plugin->setParameter(index, word);
    play(*plugin, {});
    play(*plugin, {shortMessage(0.0, 0xC0, 1, 0)});
    const float played = markerAfterChange(*plugin, before);
    const float words = plugin->getParameter(index);
    setTestParameter(*plugin, "presetsInMemory", 1.0f);
    const float expected = row.subBank ? markerOf(kSecondDd, kSecondS1, 1) : markerOf(kSecondDd, 0, 1);
    EXPECT_EQ(played, expected) << "plays " << played << " for " << expected;
    EXPECT_FLOAT_EQ(words, word);
}

INSTANTIATE_TEST_SUITE_P(Rows, SameNamedSelect,
                         ::testing::Combine(::testing::Values(SameNameRow{"BankByMidi", false, By::midi},
                                                              SameNameRow{"BankByTheHost", false, By::hostParameter},
                                                              SameNameRow{"SubBankByMidi", true, By::midi},
                                                              SameNameRow{"SubBankByTheHost", true, By::hostParameter}),
                                            ::testing::Bool()),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).label)
                                 + (std::get<1>(row.param) ? "FromMemory" : "ThroughTheLoader");
                         });
}  // namespace
