// Note ring, voice allocation, gates and triggers, portamento and keyboard voltages.
#include "EngineFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {
constexpr long kTrigger = 0, kGate = 1, kKeyboard1 = 2, kKeyboard4 = 3, kVelocity = 5;
}

class KeyboardTest : public EngineTest
{
protected:
    void Mode(long voiceMode)
    {
        mailbox.voiceMode = voiceMode;
        Code(19);
    }
    void Voices(long count, long repeat = 0)
    {
        mailbox.voiceCount = count;
        mailbox.flag = repeat;
        Code(48);
    }
    std::vector<long> Notes(long voices)
    {
        std::vector<long> n;
        for (long v = 0; v < voices; ++v)
            n.push_back(engine->GetNoteVoix(v));
        return n;
    }
    std::vector<long> Keys(long voices)
    {
        std::vector<long> k;
        for (long v = 0; v < voices; ++v)
            k.push_back(engine->GetToucheVoix(v));
        return k;
    }
    float Gate(long voice) { return Peek(kGate, voice)->data[0]; }
    const float* Trigger(long voice) { return Peek(kTrigger, voice)->data; }
};

using ::testing::ElementsAre;

TEST_F(KeyboardTest, PolyRotatesStealsAndGivesBack)
{
    NoteOn(60);
    NoteOn(64);
    NoteOn(67);
    Render(1);
    EXPECT_THAT(Notes(3), ElementsAre(67, 60, 64));
    EXPECT_THAT(Keys(3), ElementsAre(1, 1, 1));

    NoteOn(72);  // all voices busy: the voice after the last one is stolen with a retrigger
    Render(1);
    EXPECT_THAT(Notes(3), ElementsAre(67, 72, 64));
    EXPECT_EQ(engine->GetToucheVoix(1), 1);  // retrigger consumed by the block

    NoteOff(72);  // voice 1 goes back to the held note that has no voice
    Render(1);
    EXPECT_THAT(Notes(3), ElementsAre(67, 60, 64));

    NoteOff(64);
    Render(1);
    EXPECT_THAT(Notes(3), ElementsAre(67, 60, -64));
    EXPECT_THAT(Keys(3), ElementsAre(1, 1, 0));
}

TEST_F(KeyboardTest, MonoKeepsTheLowestNote)
{
    Mode(0);
    EXPECT_EQ(engine->GetNombreVoix(), 1);
    NoteOn(60);
    NoteOn(64);  // higher: 60 keeps sounding
    Render(1);
    EXPECT_EQ(engine->GetNoteVoix(0), 60);
    NoteOff(60);  // the voice moves to 64 without a retrigger
    Render(1);
    EXPECT_EQ(engine->GetNoteVoix(0), 64);
    EXPECT_EQ(Gate(0), 1.0f);
    NoteOn(55);  // lower: takes over with a retrigger, the gate drops for one block
    Render(1);
    EXPECT_EQ(engine->GetNoteVoix(0), 55);
    EXPECT_EQ(Gate(0), 0.0f);
    Render(1);
    EXPECT_EQ(Gate(0), 1.0f);
}

TEST_F(KeyboardTest, MonoLegatoTakesOverWithoutRetrigger)
{
    Mode(0);
    mailbox.legato = 1;
    Code(21);
    NoteOn(60);
    Render(2);
    NoteOn(55);
    Render(1);
    EXPECT_EQ(engine->GetNoteVoix(0), 55);
    EXPECT_EQ(Gate(0), 1.0f);
}

TEST_F(KeyboardTest, MonoWithNothingSoundingTakesNote127)
{
    Mode(0);
    NoteOn(127);
    Render(1);
    EXPECT_EQ(engine->GetNoteVoix(0), 127);
}

TEST_F(KeyboardTest, UnisonPutsEveryVoiceOnTheNote)
{
    Voices(4);
    Mode(1);
    NoteOn(62);
    Render(1);
    EXPECT_THAT(Notes(4), ElementsAre(62, 62, 62, 62));
    NoteOn(50);
    Render(1);
    EXPECT_THAT(Notes(4), ElementsAre(50, 50, 50, 50));
    NoteOff(50);
    Render(1);
    EXPECT_THAT(Notes(4), ElementsAre(62, 62, 62, 62));
    NoteOff(62);
    Render(1);
    EXPECT_THAT(Notes(4), ElementsAre(-62, -62, -62, -62));
    EXPECT_THAT(Keys(4), ElementsAre(0, 0, 0, 0));
}

TEST_F(KeyboardTest, RepeatedNoteOnRetriggersWithoutHoldingTwice)
{
    NoteOn(60);
    Render(2);
    NoteOn(60);
    Render(1);
    EXPECT_EQ(Gate(1), 0.0f);  // low for one block
    Render(1);
    EXPECT_EQ(Gate(1), 1.0f);
    NoteOff(60);  // one note-off releases it: it was held once
    Render(1);
    EXPECT_EQ(engine->GetNoteVoix(1), -60);
    EXPECT_EQ(Gate(1), 0.0f);
}

TEST_F(KeyboardTest, AllNotesOffAndNoteOffOfZero)
{
    NoteOn(21);
    NoteOn(64);
    Render(1);
    NoteOff(0);  // note 0 releases note 21
    Render(1);
    EXPECT_EQ(engine->GetNoteVoix(1), -21);
    NoteOff(-1);
    Render(1);
    EXPECT_THAT(Notes(3), ElementsAre(-1, -21, -64));
    EXPECT_THAT(Keys(3), ElementsAre(0, 0, 0));
}

// A note-off's note is clamped like a note-on's: note 1 releases note 21
// and is no all-notes-off, a negative note never becomes a note-on, and a
// note above 127 releases note 127. The other held note keeps sounding.
TEST_F(KeyboardTest, NoteOffOutsideTheKeyboardReleasesTheEndNote)
{
    struct Case
    {
        long offNote;
        long released;  // the held note it must release
    };
    for (const Case c : {Case{1, 21}, Case{5, 21}, Case{-2, 21}, Case{-100, 21}, Case{200, 127}})
    {
        SCOPED_TRACE(c.offNote);
        NoteOff(-1);
        NoteOn(c.released);
        NoteOn(64);
        Render(1);
        NoteOff(c.offNote);
        Render(1);
        const std::vector<long> notes = Notes(3);
        EXPECT_THAT(notes, ::testing::Contains(-c.released));
        EXPECT_THAT(notes, ::testing::Contains(64));
        EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](long n) { return n > 0; }), 1);
    }
}

TEST_F(KeyboardTest, RetriggerGateAndTriggerLengths)
{
    NoteOn(60);
    Render(1);
    // First block of the note: gate up with a 10-sample pulse.
    EXPECT_EQ(Gate(1), 1.0f);
    const float* t = Trigger(1);
    for (long i = 0; i < vyr::kBlockLength; ++i)
        EXPECT_EQ(t[i], i < vyr::kTriggerPulse ? 1.0f : 0.0f) << "sample " << i;
    Render(1);
    EXPECT_EQ(Trigger(1)[0], 0.0f);
    NoteOn(60);
    Render(1);
    EXPECT_EQ(Gate(1), 0.0f);
    EXPECT_EQ(Trigger(1)[0], 0.0f);
    Render(1);
    EXPECT_EQ(Gate(1), 1.0f);
    EXPECT_EQ(Trigger(1)[0], 1.0f);
    EXPECT_EQ(Trigger(1)[vyr::kTriggerPulse], 0.0f);
    EXPECT_EQ(engine->GetToucheEnfoncee(1), 1);
}

TEST_F(KeyboardTest, LatchedGateIgnoresRetrigger)
{
    mailbox.flag = 1;
    Code(50);  // hold switch
    NoteOn(60);
    Render(2);
    NoteOn(60);
    Render(1);
    EXPECT_EQ(Gate(1), 1.0f);
    EXPECT_EQ(Trigger(1)[0], 0.0f);
    NoteOff(60);
    Render(1);
    EXPECT_EQ(Gate(1), 1.0f);  // held open by the latch
}

// A note that takes a voice whose gate is still open, in the drain that
// released it: after a panic (its envelopes set idle) the gate closes for
// one block and opens again with a trigger, so the envelopes start; a
// plain release and press in one block keeps the gate open, as before.
// With the hold switch on, a panic closes the latched gate too (a note
// after it then retriggers), while a plain release and press leave it
// latched open with no trigger.
TEST_F(KeyboardTest, ANoteOnAnOpenGateAfterAPanicRetriggers)
{
    struct Row
    {
        const char* label;
        bool mono;
        bool hold;
        bool panic;      ///< else a note-off of the held note
        bool noteAgain;  ///< the same note right after it
        float gates[2];
        float trigger;  ///< of the second block
    };
    const Row rows[] = {
        {"poly, one voice, panic", false, false, true, true, {0.0f, 1.0f}, 1.0f},
        {"mono, panic", true, false, true, true, {0.0f, 1.0f}, 1.0f},
        {"poly, one voice, note-off", false, false, false, true, {1.0f, 1.0f}, 0.0f},
        {"mono, note-off", true, false, false, true, {1.0f, 1.0f}, 0.0f},
        {"poly, one voice, hold, panic", false, true, true, true, {0.0f, 1.0f}, 1.0f},
        {"mono, hold, panic", true, true, true, true, {0.0f, 1.0f}, 1.0f},
        {"poly, one voice, hold, panic, no note", false, true, true, false, {0.0f, 0.0f}, 0.0f},
        {"poly, one voice, hold, note-off", false, true, false, true, {1.0f, 1.0f}, 0.0f},
        {"mono, hold, note-off", true, true, false, true, {1.0f, 1.0f}, 0.0f},
        {"poly, one voice, hold, note-off, no note", false, true, false, false, {1.0f, 1.0f}, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        TearDown();  // a fresh engine for each row
        SetUp();
        if (row.mono)
            Mode(0);
        else
            Voices(1);
        mailbox.flag = row.hold ? 1 : 0;
        Code(50);  // hold switch
        NoteOn(60);
        Render(2);
        ASSERT_EQ(Gate(0), 1.0f);
        if (row.panic)
            engine->PanicReStart();
        else
            NoteOff(60);
        if (row.noteAgain)
            NoteOn(60);
        Render(1);
        EXPECT_EQ(Gate(0), row.gates[0]);
        Render(1);
        EXPECT_EQ(Gate(0), row.gates[1]);
        EXPECT_EQ(Trigger(0)[0], row.trigger);
        Render(1);
        EXPECT_EQ(Gate(0), row.gates[1]) << "a block later";
    }
}

TEST_F(KeyboardTest, RepeatModeWithoutClockLeavesGateAlone)
{
    Voices(3, 2);
    NoteOn(60);
    Render(3);
    EXPECT_EQ(Gate(1), 0.0f);
    EXPECT_EQ(engine->GetRepetition(), 2);
}

TEST_F(KeyboardTest, KeyboardVoltagesAndVelocity)
{
    Mode(0);
    NoteOn(72, 63);
    Render(1);
    EXPECT_FLOAT_EQ(Peek(kKeyboard1, 0)->data[0], 12.0f * 0.25f / 12.0f);
    EXPECT_FLOAT_EQ(Peek(kKeyboard4, 0)->data[43], 1.0f);
    EXPECT_FLOAT_EQ(Peek(kVelocity, 0)->data[0], 64.0f / 127.0f);

    // Full bend of a range of 2 semitones: (long)(1/47 * 47 + 1) = 2.
    mailbox.bendRange = 1.0f / 47.0f;
    Code(22);
    mailbox.bend = 1.0f;
    Code(23);
    // The bend takes one 1 ms smoother step per block.
    Render(1);
    EXPECT_NEAR(Peek(kKeyboard4, 0)->data[0], (12.0f + 2.0f * vyr::CoefLissage(1.0, 44100.0)) / 12.0f, 1e-5);
    Render(600);
    EXPECT_NEAR(Peek(kKeyboard4, 0)->data[0], 14.0f / 12.0f, 1e-4);
}

TEST_F(KeyboardTest, PortamentoRateInSemitonesPerBlock)
{
    Voices(1);  // poly with voice 0 only, which always runs
    mailbox.legato = 0;
    mailbox.portamentoOn = 1;
    mailbox.portamentoTime = 1.0f;  // 12.7 semitones per block
    Code(21);
    NoteOn(40);
    Render(1);
    // The reference note (72 after Init) is where the voice starts gliding from.
    EXPECT_FLOAT_EQ(engine->GetHauteurVoix(0), 72.0f - 12.7f);
    Render(1);
    EXPECT_FLOAT_EQ(engine->GetHauteurVoix(0), 72.0f - 25.4f);
    Render(1);
    EXPECT_FLOAT_EQ(engine->GetHauteurVoix(0), 40.0f);

    mailbox.portamentoTime = 0.0f;  // rate 1: no portamento
    Code(21);
    NoteOff(40);
    NoteOn(90);
    Render(1);
    EXPECT_FLOAT_EQ(engine->GetHauteurVoix(0), 90.0f);
}

TEST_F(KeyboardTest, VoiceCountIsClampedAndWaitsInMono)
{
    const struct
    {
        long asked, used;
    } cases[] = {{40, 32}, {32, 32}, {7, 7}, {1, 1}, {0, 1}, {-5, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        Voices(c.asked);
        EXPECT_EQ(engine->GetNombreVoix(), c.used);
    }
    Mode(0);
    Voices(8);
    EXPECT_EQ(engine->GetNombreVoix(), 1);
    Mode(2);
    EXPECT_EQ(engine->GetNombreVoix(), 8);
}

TEST_F(KeyboardTest, ThirtyTwoVoicesAllocateInRotation)
{
    Voices(32);
    for (long n = 0; n < 32; ++n)
        NoteOn(40 + n);
    Render(1);
    for (long n = 0; n < 32; ++n)
        EXPECT_EQ(engine->GetNoteVoix((n + 1) % 32), 40 + n);
}

// Up to 127 events can fall due at one block boundary: none may be lost, and
// a note-off among them must release its note.
TEST_F(KeyboardTest, ManyEventsBetweenTwoBlocksAreAllApplied)
{
    Voices(32);
    for (long pairs : {31L, 62L, 63L})
    {
        SCOPED_TRACE(pairs);
        NoteOff(-1);
        NoteOn(60);
        Render(1);
        for (long n = 0; n < pairs; ++n)
        {
            ASSERT_EQ(NoteOn(61 + n), 0);
            ASSERT_EQ(NoteOff(61 + n), 0);
        }
        ASSERT_EQ(NoteOn(20 + 100), 0);
        ASSERT_EQ(NoteOff(60), 0);  // 2 * pairs + 2 events wait for this block
        Render(1);
        long sounding = 0, note120 = 0;
        for (long v = 0; v < 32; ++v)
        {
            sounding += engine->GetNoteVoix(v) > 0 ? 1 : 0;
            note120 += engine->GetNoteVoix(v) == 120 ? 1 : 0;
        }
        EXPECT_EQ(sounding, 1);
        EXPECT_EQ(note120, 1);
    }
}

// A full ring refuses the event; the caller sends it again after a block.
TEST_F(KeyboardTest, FullRingRefusesAndNothingIsLost)
{
    long accepted = 0;
    while (accepted < 10000 && NoteOn(60 + accepted % 2) == 0)
        ++accepted;
    EXPECT_GE(accepted, 128);
    EXPECT_EQ(NoteOff(60), 1);  // refused, kept by the caller
    Render(1);
    EXPECT_EQ(NoteOff(60), 0);
    EXPECT_EQ(NoteOff(61), 0);
    Render(1);
    for (long v = 0; v < 3; ++v)
        EXPECT_LE(engine->GetNoteVoix(v), 0) << "voice " << v;
}

TEST_F(KeyboardTest, DetuneTableFromSpread)
{
    for (long v = 0; v < 32; ++v)
        EXPECT_NEAR(engine->GetDesaccordVoix(v), 1.0f, 0.00011f);
    mailbox.fine = 1.0f;
    Code(54);
    EXPECT_NEAR(engine->GetDesaccordVoix(31), 1.0f + 31 * 0.03125f * 0.22f, 0.0001f);
}

// The keyboard voltages and the velocity are only recorded while no cable
// reads them: a reader that comes late (here a peek every few blocks) gets
// the history and block of an output that was read all along, through held
// values, a bend that moves them every block, new notes and a voice-count
// change.
TEST_F(KeyboardTest, KeyboardOutputsReadLateHoldWhatAReadOneHolds)
{
    auto always = std::make_unique<CVyr7391>();
    ParamVyr7391 m{};
    m.outputChannelCount = 2;
    ASSERT_EQ(always->Init(&m), 0);
    m.sampleRate = 44100.0f;
    always->Parametrage(&m, 20);
    constexpr long kVoices = 4;
    const long types[] = {kKeyboard1, kKeyboard4, kVelocity};
    const BufferAudio* read[3][kVoices] = {};
    for (long t = 0; t < 3; ++t)
        for (long v = 0; v < kVoices; ++v)
            read[t][v] = always->GetAdrOutput(types[t], v);
    // Every change goes to both engines.
    auto both = [&](const std::function<void(ParamVyr7391&)>& set, long code) {
        set(mailbox);
        Code(code);
        set(m);
        always->Parametrage(&m, code);
    };
    auto note = [&](long n, long velocity) {
        both(
            [&](ParamVyr7391& r) {
                r.flag = velocity > 0 ? 3 : 0;
                r.note = n;
                r.velocity = velocity;
            },
            0);
    };
    auto voices = [&](long count) {
        both(
            [&](ParamVyr7391& r) {
                r.voiceCount = count;
                r.flag = 0;
            },
            48);
    };
    long block = 0;
    auto render = [&](long blocks) {
        for (long b = 0; b < blocks; ++b, ++block)
        {
            Render(1);
            float l[vyr::kBlockLength], r[vyr::kBlockLength];
            for (long done = 0; done < vyr::kBlockLength;)
            {
                long count = vyr::kBlockLength - done, more = 0;
                always->SortieEchantillons(l + done, r + done, &count, &more);
                ASSERT_GT(count, 0);
                done += count;
            }
            if (block % 7 != 3)
                continue;
            for (long t = 0; t < 3; ++t)
                for (long v = 0; v < kVoices; ++v)
                {
                    SCOPED_TRACE(testing::Message() << "block " << block << " type " << types[t] << " voice " << v);
                    const BufferAudio* late = Peek(types[t], v);
                    ASSERT_EQ(std::memcmp(late->data - vyr::kHistoryLength, read[t][v]->data - vyr::kHistoryLength,
                                          sizeof(float) * vyr::kBufferLength),
                              0);
                }
        }
    };
    both([](ParamVyr7391& r) { r.voiceMode = 2; }, 19);
    voices(kVoices);
    note(60, 100);
    note(67, 30);
    render(20);
    both([](ParamVyr7391& r) { r.bendRange = 1.0f / 47.0f; }, 22);
    both([](ParamVyr7391& r) { r.bend = 1.0f; }, 23);
    render(60);
    note(60, 0);
    note(72, 127);
    note(48, 1);
    render(20);
    voices(2);
    render(9);
    voices(kVoices);
    note(84, 90);
    render(30);
    always->Fin();
}
