// The parameter setter's engine step and the patch connections, called
// directly: mailbox fields after a module group, and the engine's jacks.
#include "ConversionCurves.h"
#include "HostPlayFixture.h"
#include "Vyr7391vConnections.h"

#include <cmath>
#include <cstring>

namespace hostplay {
namespace {
// Each test constructs its own TestPlugin, so the mailbox and stored values start from the default
// state.
struct Mapping : HostPlay
{
    TestPlugin plugin;
};

TEST_F(Mapping, AnotherRecordReachesNeitherEngineNorEditor)
{
    // A copy of the current programme, so the write goes to a record the plugin is not playing.
    ParamProgramme other = *plugin.getCurrentProgramme();
    // The whole mailbox is compared byte for byte afterwards, so a change to any field fails.
    const ParamVyr7391 before = plugin.fMailbox;
    const int calls = Vyr7391vEditor::of(plugin)->parameterCalls();
    plugin.setParameterEx(36, 0.77f, &other);
    EXPECT_EQ(other.params[vyr::parameterWord(36)], 0.77f);
    EXPECT_EQ(std::memcmp(&before, &plugin.fMailbox, sizeof before), 0);
    EXPECT_EQ(Vyr7391vEditor::of(plugin)->parameterCalls(), calls);
    EXPECT_NE(plugin.stored(36), 0.77f);
}

TEST_F(Mapping, IndexOutsideTheTableOnlyReachesTheEditor)
{
    const ParamVyr7391 before = plugin.fMailbox;
    // 300 lies outside the table. The mailbox stays byte-identical, while the editor still sees
    // the index.
    plugin.setParameter(300, 0.3f);
    EXPECT_EQ(std::memcmp(&before, &plugin.fMailbox, sizeof before), 0);
    EXPECT_EQ(Vyr7391vEditor::of(plugin)->lastParameterIndex(), 300);
}

TEST_F(Mapping, GroupsResendEveryMember)
{
    plugin.setParameter(36, 0.1f);
    plugin.setParameter(38, 0.6f);
    plugin.setParameter(39, 0.3f);
    // Times 0 and 2 are overwritten with -1, so the single write to 37 passes only if the group
    // rewrites members it did not touch. Slot 3 holds the value of 38 as written, 0.6.
    plugin.fMailbox.envelopeTimes[0] = plugin.fMailbox.envelopeTimes[2] = -1.0f;
    plugin.setParameter(37, 0.2f);
    EXPECT_EQ(plugin.fMailbox.envelopeTimes[0], ParamToEnvAttack(0.1f));
    EXPECT_EQ(plugin.fMailbox.envelopeTimes[1], ParamToEnvDecay(0.2f));
    EXPECT_EQ(plugin.fMailbox.envelopeTimes[2], ParamToEnvRelease(0.3f));
    EXPECT_EQ(plugin.fMailbox.envelopeTimes[3], 0.6f);
}

TEST_F(Mapping, TunedFilterAmountSnapsOnlyWithTheNormalledJack)
{
    // -1 leaves the jack normalled. The amount 0.411 then snaps to 0.1111111 in the mailbox and to
    // about 0.41111 in the record, while the editor still receives the 0.411 written.
    plugin.setParameter(198, -1.0f);
    plugin.setParameter(33, 0.411f);
    EXPECT_EQ(plugin.fMailbox.levels[0], 0.1111111f);
    EXPECT_NEAR(plugin.stored(33), 0.41111f, 1e-4f);
    EXPECT_EQ(Vyr7391vEditor::of(plugin)->lastParameterValue(), 0.411f);

    // With a cable from 5 on the jack, the same amount passes through ParamToAmount without
    // snapping, and the record keeps 0.411.
    plugin.setParameter(198, 5.0f);
    plugin.setParameter(33, 0.411f);
    EXPECT_EQ(plugin.stored(33), 0.411f);
    EXPECT_EQ(plugin.fMailbox.levels[0], ParamToAmount(0.411f));

    // Unplugging the jack snaps the amount already stored.
    plugin.setParameter(198, -1.0f);
    EXPECT_EQ(plugin.fMailbox.levels[0], 0.1111111f);
    EXPECT_NEAR(plugin.stored(33), 0.41111f, 1e-4f);
}

TEST_F(Mapping, EffectsDoorSwitchesTheDelayWithItsMix)
{
    struct Case
    {
        float door, mix;
        long flag;
    } cases[] = {{0.0f, 0.8f, 0}, {1.0f, 0.8f, 1}, {1.0f, 0.0f, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "door " << c.door << " mix " << c.mix);
        // The mix is written before the door. The flag is 1 only with the door at 1 and the mix
        // above zero, and the wet level follows the mix in every row.
        plugin.setParameter(91, c.mix);
        plugin.setParameter(263, c.door);
        EXPECT_EQ(plugin.fMailbox.flag, c.flag);
        EXPECT_EQ(plugin.fMailbox.wetLevel, ParamToDryWet(c.mix));
    }
}

TEST_F(Mapping, TempoFieldsFollowEachModulesSyncSwitch)
{
    // Each tempo-capable module: its sync switch, the switch value that
    // syncs it, its rate, and whether the free setting resets the multiplier.
    struct Case
    {
        const char* module;
        int sync;
        float syncedValue;
        int rate;
        bool freeResetsMultiplier;
    } cases[] = {
        {"sample and hold", 142, 0.0f, 57, false}, {"tracking 1", 143, 1.0f, 78, false},
        {"tracking 4", 146, 1.0f, 81, false},      {"LFO", 141, 1.0f, 82, false},
        {"delay", 138, 1.0f, 136, true},           {"sequencer", 165, 1.0f, 108, true},
    };
    // Synced modules must send this 90, and the free setting falls back to 120.
    plugin.fHostTempo = 90.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.module);
        const float rate = 0.8f;
        plugin.setParameter(c.sync, c.syncedValue);
        // Setting 77 before each write shows whether that write recomputed the multiplier, reset
        // it to 1, or left it alone.
        plugin.fMailbox.tempoMultiplier = 77;
        plugin.setParameter(c.rate, rate);
        EXPECT_EQ(plugin.fMailbox.tempoSync, 1);
        EXPECT_EQ(plugin.fMailbox.tempo, 90.0f);
        EXPECT_EQ(plugin.fMailbox.tempoMultiplier, static_cast<long>(ParamToSyncLfo(rate)));

        plugin.fMailbox.tempoMultiplier = 77;
        // 1 - syncedValue flips the switch to free. Sample and hold syncs at 0, and every other
        // module at 1.
        plugin.setParameter(c.sync, 1.0f - c.syncedValue);
        EXPECT_EQ(plugin.fMailbox.tempoSync, 0);
        EXPECT_EQ(plugin.fMailbox.tempo, 120.0f);
        EXPECT_EQ(plugin.fMailbox.tempoMultiplier, c.freeResetsMultiplier ? 1 : 77);
    }
    // The delay's right side takes the band of its own time.
    plugin.setParameter(137, 0.1f);
    // Sync is turned on after 137 is written. The right side then gets ParamToSyncLfo(0.1) cut to
    // a whole number.
    plugin.setParameter(138, 1.0f);
    EXPECT_EQ(plugin.fMailbox.delaySyncRight, static_cast<long>(ParamToSyncLfo(0.1f)));
}

TEST_F(Mapping, VoiceCountAndBandedSwitches)
{
    // The voice count sent is one more than the value written: 7.0 gives 8.
    plugin.setParameter(254, 7.0f);
    EXPECT_EQ(plugin.fMailbox.voiceCount, 8);
    // Switch 253 has three bands, and the mode number falls as the value rises: 0 is poly (2), 0.5
    // is unison (1) and 1 is mono (0).
    plugin.setParameter(253, 0.0f);
    EXPECT_EQ(plugin.fMailbox.voiceMode, 2);  // poly
    plugin.setParameter(253, 0.5f);
    EXPECT_EQ(plugin.fMailbox.voiceMode, 1);  // unison
    plugin.setParameter(253, 1.0f);
    EXPECT_EQ(plugin.fMailbox.voiceMode, 0);  // mono
    // 0.9 is the fifth filter position, engine type 12. The resonance sent with it is the ladder
    // curve of the stored value of 26.
    plugin.setParameter(124, 0.9f);
    EXPECT_EQ(plugin.fMailbox.filterType, 12);
    EXPECT_EQ(plugin.fMailbox.resonance, ParamToResonnanceFiltreLadder(plugin.stored(26)));
    // A stored 0.25 on 114 gives a bend of -0.5.
    plugin.setParameter(114, 0.25f);
    EXPECT_EQ(plugin.fMailbox.bend, -0.5f);
}

TEST_F(Mapping, NavigationPositionsFromTheCachedCounts)
{
    struct Case
    {
        int count;
        float value;
        int bank;
    } cases[] = {{9, 0.5f, 5}, {9, 1.0f, 8}, {9, 0.0f, 0}, {0, 0.7f, 0}, {9, -3.0f, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.value);
        plugin.fBankCount = c.count;
        plugin.setParameter(256, c.value);
        EXPECT_EQ(plugin.fCurrentBank, c.bank);
    }
}

TEST_F(Mapping, ChannelFilterFollowsTheRecord)
{
    // 3.7 becomes channel filter 3.
    plugin.setParameter(264, 3.7f);
    EXPECT_EQ(plugin.fChannelFilter.load(), 3);
}

// ---- patch connections

TEST_F(Mapping, JackValuesCablesNormalledAndDummyPlugs)
{
    // The amount of input 0 is raised above zero first, since an amount at zero unplugs its input.
    plugin.setParameter(3, 0.5f);
    struct Case
    {
        float jack;
        long source;
    } cases[] = {{-1.0f, 54}, {-2.0f, -1}, {20.0f, 20}, {-0.5f, 0}, {-1.0f, 54}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.jack);
        plugin.setParameter(178, c.jack);
        EXPECT_EQ(plugin.source(0), c.source);
    }
}

TEST_F(Mapping, AmountAtZeroUnplugsItsInput)
{
    // The cable from 20 reaches input 0 only while amount 3 is above zero, and 0.01 is already
    // enough.
    plugin.setParameter(178, 20.0f);
    plugin.setParameter(3, 0.0f);
    EXPECT_EQ(plugin.source(0), -1);
    plugin.setParameter(3, 0.01f);
    EXPECT_EQ(plugin.source(0), 20);
}

TEST_F(Mapping, InputWithoutNormalledSourceStaysFree)
{
    // Input 4 has no normalled source, so -1 on 182 leaves it at -1 rather than at some other
    // source.
    plugin.setParameter(7, 0.5f);
    plugin.setParameter(182, 12.0f);
    EXPECT_EQ(plugin.source(4), 12);
    plugin.setParameter(182, -1.0f);
    EXPECT_EQ(plugin.source(4), -1);
}

TEST_F(Mapping, EnvelopeTriggerRouting)
{
    // With the sample-and-hold trigger, jack 202 feeds inputs 26 and 27 together: a cable gives
    // its source, -2 gives none, and -1 gives 28.
    plugin.setParameter(126, 0.0f);  // sample-and-hold trigger
    plugin.setParameter(201, -1.0f);
    plugin.setParameter(202, 7.0f);
    EXPECT_EQ(plugin.source(26), 7);
    EXPECT_EQ(plugin.source(27), 7);
    plugin.setParameter(202, -2.0f);
    EXPECT_EQ(plugin.source(26), -1);
    EXPECT_EQ(plugin.source(27), -1);
    plugin.setParameter(202, -1.0f);
    EXPECT_EQ(plugin.source(26), 28);
    EXPECT_EQ(plugin.source(27), 28);

    // With the keyboard trigger, both inputs take 57 whatever 202 holds. Only a cable on 201
    // replaces input 26.
    plugin.setParameter(126, 1.0f);  // keyboard trigger
    plugin.setParameter(202, 7.0f);
    EXPECT_EQ(plugin.source(27), 57);
    EXPECT_EQ(plugin.source(26), 57);
    plugin.setParameter(201, 3.0f);
    EXPECT_EQ(plugin.source(26), 3);
}

TEST_F(Mapping, SwitchClockNeedsACableOnASignalInput)
{
    // Input 46 takes the cable on 222 only while 221 carries a cable into input 45.
    plugin.setParameter(220, -1.0f);
    plugin.setParameter(221, -1.0f);
    plugin.setParameter(222, 5.0f);
    EXPECT_EQ(plugin.source(46), -1);
    plugin.setParameter(221, 3.0f);
    EXPECT_EQ(plugin.source(45), 3);
    EXPECT_EQ(plugin.source(46), 5);
    plugin.setParameter(221, -1.0f);
    EXPECT_EQ(plugin.source(46), -1);
}

TEST_F(Mapping, SyncSwitchAndKeyboardRepeatMakeTheirOwnCables)
{
    // The sync switch alone connects input 5 to 9. Switch 255 connects 69 to 42 at 0 and at 1, but
    // not at 0.5.
    plugin.setParameter(119, 1.0f);
    EXPECT_EQ(plugin.source(5), 9);
    plugin.setParameter(119, 0.0f);
    EXPECT_EQ(plugin.source(5), -1);

    plugin.setParameter(255, 0.0f);
    EXPECT_EQ(plugin.source(69), 42);
    plugin.setParameter(255, 0.5f);
    EXPECT_EQ(plugin.source(69), -1);
    plugin.setParameter(255, 1.0f);
    EXPECT_EQ(plugin.source(69), 42);
}

TEST_F(Mapping, LfoUse)
{
    EXPECT_FALSE(plugin.isLfoUsed());
    // A cable from 42 leaves the LFO unused, while one from 39 marks it used.
    plugin.setParameter(240, 42.0f);
    EXPECT_FALSE(plugin.isLfoUsed());
    plugin.setParameter(240, 39.0f);
    EXPECT_TRUE(plugin.isLfoUsed());
}

TEST_F(Mapping, WholeProgrammeLeavesTheNormalledConnections)
{
    // Every amount up: each jack-driven input of the default programme then
    // has exactly its normalled source.
    for (int index : {3,  4,  5,  6,  7,  11, 12, 13, 14, 15, 19, 20, 21, 22, 23, 28, 29,
                      30, 31, 32, 33, 34, 35, 42, 43, 44, 45, 46, 47, 51, 52, 53, 56, 83})
        plugin.setParameter(index, 0.5f);
    // setProgram(0) comes after the amounts. Each listed input is compared with its entry in
    // sTableDefautConnection.
    plugin.setProgram(0);
    const long inputs[] = {0,  1,  2,  3,  6,  7,  8,  9,  10, 12, 13, 14, 15, 16, 18, 19, 20,
                           21, 22, 23, 24, 25, 28, 29, 30, 31, 33, 34, 37, 39, 40, 41, 42};
    for (long input : inputs)
    {
        SCOPED_TRACE(input);
        EXPECT_EQ(plugin.source(input), sTableDefautConnection[input]);
    }
}
}  // namespace
}  // namespace hostplay
