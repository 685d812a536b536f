// MIDI and audio processing called directly: the channel filter, controllers,
// RPN/NRPN, tempo re-sends, the event queue and the audio thread's early
// returns.
#include "HostPlayFixture.h"

#include <array>
#include <chrono>
#include <functional>
#include <cstring>
#include <juce_core/juce_core.h>
#include <mutex>
#include <thread>
#include <vector>

namespace hostplay {
namespace {
struct Process : HostPlay
{
    void SetUp() override
    {
        HostPlay::SetUp();
        hold(plugin);
        plugin.setSampleRate(44100.0f);
        plugin.resume();
    }
    void send(MidiList& midi) { plugin.processEvents(midi.list()); }
    void send(int status, int d1, int d2, int frame = 0)
    {
        MidiList midi;
        midi.add(status, d1, d2, frame);
        send(midi);
    }
    /// Renders, as a live host does, until `done` holds (60 s at most).
    bool renderUntil(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            plugin.renderFrames(512);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    /// A bank select left to the loader thread (the presets held back from
    /// memory), and a note that waits for it: the list is held until the
    /// loader is done.
    void holdTheList()
    {
        plugin.setTestParameter("presetsInMemory", 0.0f);
        plugin.fBankCount = 9;
        MidiList midi;
        midi.add(0xB0, 0, plugin.stored(256) == 0.0f ? 3 : 1);
        midi.add(0x90, 60, 100);
        send(midi);
        plugin.setTestParameter("presetsInMemory", 1.0f);
    }
    /// Whether some voice of the engine holds a key down.
    bool anyKeyDown()
    {
        for (long v = 0; v < plugin.engine().GetNombreVoix(); ++v)
            if (plugin.engine().GetToucheVoix(v) == 1)
                return true;
        return false;
    }
    TestPlugin plugin;
};

TEST_F(Process, ChannelFilter)
{
    struct Case
    {
        float channel;
        int64_t queued;
    } cases[] = {{2.0f, 2}, {0.0f, 4}, {1.0f, 2}, {16.0f, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.channel);
        plugin.setParameter(264, c.channel);
        MidiList midi;
        for (int ch : {0, 1, 0, 1})
            midi.add(0x90 | ch, 60, 100);
        send(midi);
        EXPECT_EQ(plugin.queuedMidi(), c.queued);
        plugin.renderFrames(64);
        EXPECT_EQ(plugin.queuedMidi(), 0);
    }
}

TEST_F(Process, PitchBendModWheelAndDataBytesMasked)
{
    struct Case
    {
        int status, d1, d2, index;
        float value;
    } cases[] = {
        {0xE0, 0, 64, 114, 0.5f},
        {0xE0, 127, 127, 114, 16383.0f / 16384.0f},
        {0xE0, 0xFF, 0xFF, 114, 16383.0f / 16384.0f},  // bytes with the top bit set
        {0xE0, 0, 0, 114, 0.0f},
        {0xB0, 1, 64, 115, 64.0f * (1.0f / 127.0f)},
        {0xB0, 1, 0xC0, 115, 64.0f * (1.0f / 127.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.status << " " << c.d1 << " " << c.d2);
        send(c.status, c.d1, c.d2);
        EXPECT_EQ(plugin.stored(c.index), c.value);
    }
    // Neither the wheel nor the bend is reported to the host.
    EXPECT_TRUE(automated().empty());
}

TEST_F(Process, RpnSetsTheBendRange)
{
    struct Case
    {
        int entry;
        float range;
    } cases[] = {{24, 0.5f}, {80, 1.0f}, {120, 1.0f}, {0, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        MidiList midi;
        midi.add(0xB0, 101, 0);
        midi.add(0xB0, 100, 0);
        midi.add(0xB0, 6, c.entry);
        send(midi);
        EXPECT_EQ(plugin.stored(177), c.range);
    }
    // An NRPN data entry does not touch the bend range.
    MidiList midi;
    midi.add(0xB0, 99, 1);
    midi.add(0xB0, 98, 5);
    midi.add(0xB0, 6, 24);
    send(midi);
    EXPECT_EQ(plugin.stored(177), 0.0f);
}

TEST_F(Process, ControllersAndNrpnsReachTheControllerMaps)
{
    // Each control drives its own parameter in a fresh configuration; the
    // value it brings becomes that parameter's smoothing target.
    ControlMapClient& client = plugin.fControlManager.client;
    client.create("routing");
    struct Case
    {
        std::vector<std::array<int, 2>> controllers;
        ControlMapClient::Type type;
        int number, value, parameter;
    } cases[] = {
        {{{99, 1}, {98, 5}, {6, 64}}, ControlMapInterface::kTypeNRPN, 261, 64, 10},
        {{{120, 3}}, ControlMapInterface::kTypeCC, 120, 3, 11},
        {{{121, 0}}, ControlMapInterface::kTypeCC, 121, 0, 12},
        {{{1, 100}}, ControlMapInterface::kTypeCC, 1, 100, 13},
        {{{74, 0xFF}}, ControlMapInterface::kTypeCC, 74, 127, 14},
    };
    for (const Case& c : cases)
        client.assign(c.type, c.number, c.parameter);
    // Controls the MIDI handling keeps for itself.
    const int kept[][2] = {{64, 20}, {0, 21}, {101, 22}};
    for (const auto& k : kept)
        client.assign(ControlMapInterface::kTypeCC, k[0], k[1]);

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.number);
        MidiList midi;
        for (const auto& cc : c.controllers)
            midi.add(0xB0, cc[0], cc[1]);
        send(midi);
        ControlMapSmoothingState::Entry entry;
        ASSERT_TRUE(client.getSmoothingEntry(c.parameter, entry));
        EXPECT_TRUE(entry.active);
        EXPECT_EQ(entry.target, static_cast<float>(c.value) * (1.0f / 127.0f));
    }
    // Bank selects, sustain and RPN/NRPN controllers do not reach the maps.
    MidiList midi;
    midi.add(0xB0, 64, 127);
    midi.add(0xB0, 0, 1);
    midi.add(0xB0, 101, 0);
    send(midi);
    for (const auto& k : kept)
    {
        ControlMapSmoothingState::Entry entry;
        ASSERT_TRUE(client.getSmoothingEntry(k[1], entry));
        EXPECT_FALSE(entry.active) << "controller " << k[0];
    }
    client.remove();
}

TEST_F(Process, NotesGoThroughTheQueueAndAllNotesOffReleasesEveryNote)
{
    Vyr7391vEditor& editor = *Vyr7391vEditor::of(plugin);
    send(0x90, 64, 100, 10);
    EXPECT_EQ(plugin.queuedMidi(), 1);
    plugin.renderFrames(64);
    EXPECT_EQ(editor.lastNote(), 64);
    EXPECT_TRUE(editor.lastNoteOn());
    send(0xB0, 123, 0);
    plugin.renderFrames(64);
    EXPECT_EQ(editor.lastNote(), -1);
    EXPECT_FALSE(editor.lastNoteOn());
    // Controllers 120, 121 are not all-notes-off.
    send(0xB0, 121, 0);
    EXPECT_EQ(plugin.queuedMidi(), 0);
}

TEST_F(Process, OffsetsBeyondTheBufferAreDeliveredInIt)
{
    send(0x90, 70, 100, 5000);
    plugin.renderFrames(512);
    EXPECT_EQ(plugin.queuedMidi(), 0);
    EXPECT_EQ(Vyr7391vEditor::of(plugin)->lastNote(), 70);
}

TEST_F(Process, AFullListDropsNoRelease)
{
    MidiList midi;
    for (int i = 0; i < MidiHandOff::kSlots + 100; ++i)
        midi.add(0x90, 30 + (i % 60), 100);
    midi.add(0x80, 77, 0);
    send(midi);
    // The note-ons beyond the list are dropped; the release after them is
    // kept aside.
    EXPECT_EQ(plugin.queuedMidi(), MidiHandOff::kSlots + 1);
    for (int call = 0; call < 100 && plugin.queuedMidi() > 0; ++call)
        plugin.renderFrames(512);
    EXPECT_EQ(plugin.queuedMidi(), 0);
    // It is still delivered, last.
    EXPECT_EQ(Vyr7391vEditor::of(plugin)->lastNote(), 77);
    EXPECT_FALSE(Vyr7391vEditor::of(plugin)->lastNoteOn());
}

// An overflow of the MIDI list is written to the log, once, by the loader
// thread (the audio thread writes nothing).
TEST_F(Process, AnOverflowIsLoggedOnce)
{
    struct Capture : juce::Logger
    {
        void logMessage(const juce::String& message) override
        {
            const std::lock_guard<std::mutex> guard(lock);
            lines += message.contains("note-ons were dropped") ? 1 : 0;
        }
        int count()
        {
            const std::lock_guard<std::mutex> guard(lock);
            return lines;
        }
        std::mutex lock;
        int lines = 0;
    } capture;
    juce::Logger::setCurrentLogger(&capture);
    struct Restore
    {
        ~Restore() { juce::Logger::setCurrentLogger(nullptr); }
    } restore;
    auto overflow = [this] {
        MidiList midi;
        for (int i = 0; i < MidiHandOff::kSlots + 100; ++i)
            midi.add(0x90, 30 + (i % 60), 100);
        send(midi);
    };
    overflow();
    ASSERT_TRUE(renderUntil([&capture] { return capture.count() > 0; }));
    ASSERT_TRUE(renderUntil([this] { return plugin.queuedMidi() == 0; }));
    // Another overflow, then a selection the loader carries out: its pass
    // looks at the overflows before it counts the selection done, which the
    // MIDI after the selection waits for.
    overflow();
    ASSERT_TRUE(renderUntil([this] { return plugin.queuedMidi() == 0; }));
    holdTheList();
    ASSERT_TRUE(renderUntil([this] { return plugin.queuedMidi() == 0; }));
    EXPECT_EQ(capture.count(), 1);
}

// NRPN writes past the end of a held list are kept, each one, in order.
TEST_F(Process, NrpnWritesPastAFullListAreKept)
{
    ControlMapClient& client = plugin.fControlManager.client;
    client.create("routing");
    // NRPN 1/5 and 1/6 (numbers 261 and 262 as the maps count them).
    struct Write
    {
        int lsb, value, parameter;
    } const writes[] = {{5, 64, 10}, {6, 100, 11}};
    for (const Write& w : writes)
        client.assign(ControlMapInterface::kTypeNRPN, 256 + w.lsb, w.parameter);
    holdTheList();
    MidiList midi;
    for (int i = 0; i < MidiHandOff::kSlots; ++i)
        midi.add(0xB0, 20, i & 0x7F);
    for (const Write& w : writes)
    {
        midi.add(0xB0, 99, 1);
        midi.add(0xB0, 98, w.lsb);
        midi.add(0xB0, 6, w.value);
    }
    send(midi);
    ASSERT_TRUE(renderUntil([this] { return plugin.queuedMidi() == 0; }));
    for (const Write& w : writes)
    {
        SCOPED_TRACE(w.lsb);
        ControlMapSmoothingState::Entry entry;
        ASSERT_TRUE(client.getSmoothingEntry(w.parameter, entry));
        EXPECT_TRUE(entry.active);
        EXPECT_EQ(entry.target, static_cast<float>(w.value) * (1.0f / 127.0f));
    }
    client.remove();
}

// A host whose calls come far apart (buffers of 1.5 s) still processes
// between them: an on-screen key waits for its next call instead of taking
// the engine, which the call would then find taken.
TEST_F(Process, AHostWithLongBuffersStillProcessesBetweenItsCalls)
{
    constexpr int kLongCall = 65536;  // 1.49 s at 44.1 kHz
    plugin.renderFrames(kLongCall);
    // Past the shortest idle time, far within one such call.
    std::this_thread::sleep_for(std::chrono::nanoseconds(MidiHandOff::kIdleAfterNs) + std::chrono::milliseconds(50));
    EXPECT_TRUE(plugin.processing());
    Vyr7391vEditor& editor = *Vyr7391vEditor::of(plugin);
    std::thread([this] { plugin.TraitEvenement(64, 100, 0); }).join();
    EXPECT_NE(editor.lastNote(), 64) << "the key took the engine between two calls";
    plugin.renderFrames(512);
    EXPECT_EQ(editor.lastNote(), 64);
}

TEST_F(Process, AFullEngineRingKeepsTheRestQueued)
{
    // Fill the engine's note ring from the on-screen keyboard.
    for (int i = 0; i < 400; ++i)
        plugin.TraitEvenement(40 + i % 40, 100, 0);
    send(0x90, 90, 100);
    plugin.renderFrames(0);  // no engine block: the ring stays full
    EXPECT_EQ(plugin.queuedMidi(), 1);
    EXPECT_NE(Vyr7391vEditor::of(plugin)->lastNote(), 90);
    plugin.renderFrames(512);
    EXPECT_EQ(plugin.queuedMidi(), 0);
    EXPECT_EQ(Vyr7391vEditor::of(plugin)->lastNote(), 90);

    // A key released on the on-screen keyboard while the ring is full is
    // not lost either.
    for (int i = 0; i < 400; ++i)
        plugin.TraitEvenement(40 + i % 40, 100, 0);
    plugin.TraitEvenement(45, 0, 0);
    EXPECT_TRUE(Vyr7391vEditor::of(plugin)->lastNoteOn());
    plugin.renderFrames(512);
    EXPECT_EQ(Vyr7391vEditor::of(plugin)->lastNote(), 45);
    EXPECT_FALSE(Vyr7391vEditor::of(plugin)->lastNoteOn());
}

TEST_F(Process, SelectsWithoutCountsDoNothing)
{
    plugin.fBankCount = plugin.fSubBankCount = plugin.fPresetCount = 0;
    const float bank = plugin.stored(256), sub = plugin.stored(257), preset = plugin.stored(258);
    send(0xB0, 0, 3);
    send(0xB0, 32, 3);
    send(0xC0, 4, 0);
    EXPECT_EQ(plugin.stored(256), bank);
    EXPECT_EQ(plugin.stored(257), sub);
    EXPECT_EQ(plugin.stored(258), preset);
    EXPECT_FALSE(plugin.fProgramChangePending);
}

TEST_F(Process, BankSelectValues)
{
    // With the presets in memory each select is carried out at once (none
    // waits for the loader thread). The tree lock keeps the loader thread
    // and the bank autoloader's tree notices from resetting the counts and
    // position this test sets.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (plugin.getTestParameter("presetsInMemory") != 1.0f && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(plugin.getTestParameter("presetsInMemory"), 1.0f);
    const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
    plugin.fBankCount = 9;
    struct Case
    {
        int value, bank;
    } cases[] = {{3, 2}, {0, 0}, {1, 0}, {9, 8}, {20, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        send(0xB0, 0, c.value);
        EXPECT_EQ(plugin.fCurrentBank, c.bank);
        EXPECT_FALSE(plugin.fProgramChangePending);
    }
}

TEST_F(Process, ProgramChangeToTheCurrentPresetWaitsForASelect)
{
    plugin.fPresetCount = 4;
    plugin.fSubBankCount = 3;
    plugin.setParameter(258, 0.25f);
    plugin.setParameter(5, 0.123f);
    send(0xC0, 1, 0);  // already current: nothing loaded, the flag stays
    EXPECT_TRUE(plugin.fProgramChangePending);
    EXPECT_EQ(plugin.stored(5), 0.123f);
    send(0xB0, 32, 3);  // the select asks the loader for a load at the new indices
    EXPECT_FALSE(plugin.fProgramChangePending);
    EXPECT_EQ(plugin.stored(257), 2.0f / 3.0f);
}

TEST_F(Process, HostTempoIsClampedAndResent)
{
    plugin.setParameter(146, 1.0f);  // tracking generator 4 follows the tempo
    const int calls = Vyr7391vEditor::of(plugin)->parameterCalls();
    struct Case
    {
        double hostTempo;
        float expected;
        bool resent;
    } cases[] = {
        {400.0, 350.0f, true}, {400.0, 350.0f, true}, {90.0, 90.0f, true}, {90.0, 90.0f, false}, {0.5, 1.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hostTempo);
        testHost().time.tempo = c.hostTempo;
        plugin.fMailbox.tempo = -1.0f;
        plugin.renderFrames(64);
        EXPECT_EQ(plugin.fHostTempo, c.expected);
        EXPECT_EQ(plugin.fMailbox.tempo, c.resent ? c.expected : -1.0f);
    }
    // Without a valid tempo nothing is re-sent.
    testHost().time.flags = 0;
    testHost().time.tempo = 200.0;
    plugin.renderFrames(64);
    EXPECT_EQ(plugin.fHostTempo, 1.0);
    EXPECT_EQ(Vyr7391vEditor::of(plugin)->parameterCalls(), calls);
}

// Holds the engine gate on another thread until released.
struct GateHolder
{
    explicit GateHolder(CVyr7391v& plugin)
        : thread([this, &plugin] {
            plugin.engineGate().enter();
            held = true;
            while (!release)
                std::this_thread::yield();
            plugin.engineGate().leave();
        })
    {
        while (!held)
            std::this_thread::yield();
    }
    ~GateHolder()
    {
        release = true;
        thread.join();
    }
    std::atomic<bool> held{false}, release{false};
    std::thread thread;
};

TEST_F(Process, AudioThreadNeverWaitsAndLosesNothing)
{
    plugin.renderFrames(64);  // this thread is the audio thread from now on
    {
        GateHolder holder(plugin);
        send(0x90, 66, 100);              // kept for the next entry
        send(0xE0, 0, 32);                // bend 0.25, kept too
        plugin.setParameter(40, 0.375f);  // host automation on the audio thread
        plugin.renderFrames(256);
        for (float v : plugin.left)
            ASSERT_EQ(v, 0.0f);
        for (float v : plugin.right)
            ASSERT_EQ(v, 0.0f);
    }
    // The record holds the value at once; the engine gets it at the next
    // entry.
    EXPECT_EQ(plugin.stored(40), 0.375f);
    plugin.renderFrames(256);
    EXPECT_EQ(plugin.stored(40), 0.375f);
    EXPECT_EQ(plugin.stored(114), 0.25f);
    EXPECT_EQ(Vyr7391vEditor::of(plugin)->lastNote(), 66);
    EXPECT_TRUE(Vyr7391vEditor::of(plugin)->lastNoteOn());
}

TEST_F(Process, ChangesFromAnotherThreadReachTheEngineAtTheNextCallInArrivalOrder)
{
    // While the host processes, a change from another thread is read back
    // at once and reaches the engine at the start of the next audio call,
    // ending where the same changes made in place end (a fresh instance that
    // is not processing applies them at once).
    struct Change
    {
        int index;
        float value;
    };
    struct Case
    {
        const char* name;
        std::vector<Change> changes;
        long input;
    } cases[] = {
        {"plug a cable", {{214, 3.0f}}, 38},
        {"plug, then unplug to the normalled source", {{214, 3.0f}, {214, vyr::kCableNotConnected}}, 38},
        {"plug, then a dummy plug", {{223, 12.0f}, {223, vyr::kCableDummyPlug}}, 47},
        {"sync on, off, on", {{119, 1.0f}, {119, 0.0f}, {119, 1.0f}}, 5},
        {"sync on, then off", {{119, 1.0f}, {119, 0.0f}}, 5},
        {"keyboard trigger, then a cable, then sample-and-hold",
         {{vyr::kParamEnvTrigger, 1.0f}, {201, 7.0f}, {vyr::kParamEnvTrigger, 0.0f}},
         26},
    };
    plugin.renderFrames(64);  // this thread is the audio thread from now on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestPlugin reference;
        for (const Change& change : c.changes)
            reference.setParameter(change.index, change.value);

        // Building the reference takes a while: call the audio thread again so
        // the host still counts as processing when the changes arrive.
        plugin.renderFrames(64);
        const long before = plugin.source(c.input);
        std::thread host([&] {
            for (const Change& change : c.changes)
            {
                plugin.setParameter(change.index, change.value);
                EXPECT_EQ(plugin.getParameter(change.index), change.value);
            }
        });
        host.join();
        EXPECT_EQ(plugin.source(c.input), before) << "the engine changed off the audio thread";
        plugin.renderFrames(64);
        EXPECT_EQ(plugin.source(c.input), reference.source(c.input));
    }
}

TEST_F(Process, ChangesApplyAtOnceWhileTheHostIsNotProcessing)
{
    plugin.renderFrames(64);
    plugin.suspend();  // switched off
    std::thread host([&] { plugin.setParameter(214, 5.0f); });
    host.join();
    EXPECT_EQ(plugin.source(38), 5);
}

TEST_F(Process, ABusyGateCostsOneBlockButNoNotes)
{
    // A knob turned in the editor holds the engine for a moment; an audio
    // call that meets it outputs silence, and the notes held go on sounding.
    send(0x90, 60, 100);
    plugin.renderFrames(2048);
    ASSERT_TRUE(anyKeyDown());
    {
        GateHolder holder(plugin);
        plugin.renderFrames(256);
    }
    plugin.renderFrames(2048);
    EXPECT_TRUE(anyKeyDown());
    bool sound = false;
    for (float v : plugin.left)
        sound = sound || v != 0.0f;
    EXPECT_TRUE(sound);
}

TEST_F(Process, ReleasesSurviveAFullListWhileTheGateIsHeld)
{
    plugin.renderFrames(64);  // this thread is the audio thread from now on
    struct Case
    {
        const char* release;
        int status, d1;
    } cases[] = {{"note off", 0x80, 60}, {"note on, velocity 0", 0x90, 60}, {"all notes off", 0xB0, 123}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.release);
        send(0x90, 60, 100);
        plugin.renderFrames(2048);
        ASSERT_TRUE(anyKeyDown());
        {
            // More events than the MIDI list holds arrive while another
            // thread holds the engine; the release at the end is not lost.
            GateHolder holder(plugin);
            MidiList midi;
            for (int i = 0; i < MidiHandOff::kSlots + 10; ++i)
                midi.add(0xB0, 7, i & 0x7F);
            midi.add(c.status, c.d1, 0);
            send(midi);
        }
        plugin.renderFrames(4096);
        EXPECT_FALSE(anyKeyDown());
    }
}

TEST_F(Process, ProgrammeCallsOnTheAudioThreadWaitForTheGate)
{
    // A host that makes every call on one thread restores a chunk there
    // while the editor's thread holds the engine: the restore waits for the
    // gate rather than writing the programme under the holder's feet.
    ParamProgramme chunk = *plugin.getCurrentProgramme();
    std::strcpy(chunk.name, "restored");
    std::atomic<int> step{0};
    std::thread audio;
    {
        GateHolder holder(plugin);
        audio = std::thread([&] {
            plugin.renderFrames(64);  // this thread is the audio thread
            step = 1;
            EXPECT_EQ(plugin.setChunk(&chunk, sizeof chunk, false), 0);
            plugin.setProgramName(const_cast<char*>("renamed"));
            step = 2;
        });
        while (step == 0)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(step, 1);
        EXPECT_STREQ(plugin.getCurrentProgramme()->name, "defaut");
    }
    audio.join();
    EXPECT_STREQ(plugin.getCurrentProgramme()->name, "renamed");
}

TEST_F(Process, SoundMapLockSilencesAndTheNextCallResets)
{
    send(0x90, 60, 127);
    plugin.renderFrames(2048);
    plugin.lockCount = 1;
    plugin.renderFrames(512);
    for (float v : plugin.left)
        ASSERT_EQ(v, 0.0f);
    plugin.lockCount = 0;
    // The interrupted call resets the engine: every voice is released.
    plugin.renderFrames(2048);
    for (long v = 0; v < plugin.engine().GetNombreVoix(); ++v)
        EXPECT_NE(plugin.engine().GetToucheVoix(v), 1) << v;
}

// Free slots of the engine's note ring, found by filling it (the notes
// play at the next block).
int ringRoom(TestPlugin& plugin)
{
    ParamVyr7391 m{};
    m.note = 60;
    m.velocity = 100;
    m.flag = 3;
    int room = 0;
    while (room < 1000 && plugin.engine().Parametrage(&m, 0) == 0)
        ++room;
    return room;
}

TEST_F(Process, SoundMapLockLeavesTheEngineAloneOnEveryCall)
{
    plugin.renderFrames(64);
    const int empty = ringRoom(plugin);
    plugin.renderFrames(64);  // drains the ring
    ASSERT_EQ(ringRoom(plugin), empty);
    plugin.renderFrames(64);

    // Several locked calls in a row: none of them resets the engine, so its
    // note ring receives no all-notes-off while the lock is held.
    plugin.lockCount = 1;
    for (int i = 0; i < 3; ++i)
        plugin.renderFrames(64);
    EXPECT_EQ(ringRoom(plugin), empty);
    plugin.lockCount = 0;
}

TEST_F(Process, AccumulatingFormAddsAndLeavesBuffersAloneWhenLocked)
{
    send(0x90, 60, 100);
    // Into zeros, the sum is the rendered audio itself.
    std::vector<float> left(4096, 0.0f), right(4096, 0.0f);
    float* out[2] = {left.data(), right.data()};
    plugin.process(nullptr, out, 4096);
    bool changed = false;
    for (float v : left)
        changed = changed || v != 0.0f;
    EXPECT_TRUE(changed);

    plugin.lockCount = 1;
    std::fill(left.begin(), left.end(), 0.5f);
    plugin.process(nullptr, out, 4096);
    for (float v : left)
        ASSERT_EQ(v, 0.5f);
    plugin.lockCount = 0;
    // A negative count renders nothing and touches nothing.
    plugin.process(nullptr, out, -5);
    EXPECT_EQ(left[0], 0.5f);
}

TEST_F(Process, RenderedAudioIsFiniteWithoutOutputs)
{
    // Null buffers are left alone, and the call still finishes.
    plugin.processReplacing(nullptr, nullptr, 64);
    float* none[2] = {nullptr, nullptr};
    plugin.processReplacing(nullptr, none, 64);
    send(0x90, 60, 100);
    plugin.renderFrames(4096);
    bool sound = false;
    for (float v : plugin.left)
    {
        ASSERT_TRUE(std::isfinite(v));
        sound = sound || v != 0.0f;
    }
    EXPECT_TRUE(sound);
}
}  // namespace
}  // namespace hostplay
