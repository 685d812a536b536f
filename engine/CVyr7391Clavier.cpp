// Keyboard: the note ring, held notes, voice allocation, gates and triggers,
// portamento and the keyboard voltages.
#include "CVyr7391.h"

#include "MoteurInterne.h"

#include <cstring>

using namespace vyr;

namespace {
/// A gate whose first sample is above this is open.
constexpr float kGateOpen = 0.1f;

long Suivant(long i)
{
    return i + 1 < kNoteRingSize ? i + 1 : 0;
}
}  // namespace

// Stores one event at the write index and advances it; when the next write index would reach the
// read index it returns false and the event is dropped, so the ring holds at most kNoteRingSize -
// 1 pending events.
bool CVyr7391::EcritAnneau(long note, long velocity)
{
    // One slot stays free so that a full ring never looks empty.
    if (Suivant(ringWrite_) == ringRead_)
        return false;
    ringNote_[ringWrite_] = note;
    ringVelocity_[ringWrite_] = velocity;
    ringWrite_ = Suivant(ringWrite_);
    return true;
}

// Replays every queued event in arrival order until the read index catches the write index. A
// positive word is a note on, -1 stops the sequencer and releases everything, and any other word
// is a note off for its negation.
void CVyr7391::VideAnneau()
{
    while (ringRead_ != ringWrite_)
    {
        const long word = ringNote_[ringRead_];
        if (word >= 1)
        {
            // The note is started with the reference taken before any update. Only when more than
            // phraseBlocks_ blocks have passed since the last reference does this note become the
            // new reference and the counter restart.
            const long reference = referenceNote_;
            if (blocksSinceReference_ > phraseBlocks_)
            {
                referenceNote_ = word;
                blocksSinceReference_ = 0;
            }
            NoteOn(word, ringVelocity_[ringRead_], reference);
        }
        else if (word == -1)
        {
            sequenceur_.Parametrage(&paramSequenceur_, CSequenceur::kCodeStop);
            NoteOff(-1);
        }
        else
        {
            long n = -word;
            // The released note is clamped to 21..127: a word of -130 releases 127, -10 releases
            // 21, and a word of 0 also lands here and releases 21.
            n = n < 21 ? 21 : (n > 127 ? 127 : n);
            NoteOff(n);
        }
        // The read index moves only after the event has been handled, so the slot is not reused
        // while it is still being read.
        ringRead_ = Suivant(ringRead_);
    }
}

// The voice travels in paramLfo_, so the field must be set before the restart code is sent.
void CVyr7391::RedemarreLfo(long voice)
{
    paramLfo_.voice = voice;
    lfo_.Parametrage(&paramLfo_, CLfo::kCodeVoiceRestart);
}

void CVyr7391::NoteOn(long a, long velocity, long reference)
{
    // The clamp keeps the value a valid index into tables_.velocite, from 0 to kVelocitySteps - 1.
    const long vel = velocity < 0 ? 0 : (velocity > kVelocitySteps - 1 ? kVelocitySteps - 1 : velocity);
    // Already held: retrigger the first voice that plays it.
    for (long i = 0, seen = 0; i < kHeldNotes && seen < heldCount_; ++i)
    {
        if (heldNotes_[i] < 0)
            continue;
        ++seen;
        if (heldNotes_[i] != a)
            continue;
        for (long v = 0; v < voiceCount_; ++v)
        {
            if (voiceNote_[v] == a)
            {
                EcritTensions(v, static_cast<float>(a));
                // Gate state 2 asks PorteDeclencheur to close the gate for one block and then
                // reopen it with a trigger pulse.
                voiceGate_[v] = 2;
                RedemarreLfo(v);
                break;
            }
        }
        return;
    }
    // The note takes the first free slot. When all kHeldNotes slots are taken it is not recorded,
    // but it still gets a voice below.
    for (long i = 0; i < kHeldNotes; ++i)
    {
        if (heldNotes_[i] < 0)
        {
            heldNotes_[i] = a;
            ++heldCount_;
            break;
        }
    }

    // Mode 1 is round robin. The search starts at the voice after lastVoice_ and wraps, so with 4
    // voices and lastVoice_ 3 it tries 0, 1, 2, 3. A voice whose note is negative counts as free.
    // When none is free, the next voice is stolen with a retrigger and soundingCount_ stays
    // unchanged.
    if (allocationMode_ == 1)
    {
        long chosen = -1;
        long v = lastVoice_;
        for (long k = 0; k < voiceCount_; ++k)
        {
            v = v + 1 < voiceCount_ ? v + 1 : 0;
            if (voiceNote_[v] < 0)
            {
                chosen = v;
                break;
            }
        }
        long gate = 1;
        if (chosen >= 0)
        {
            gate = EtatPremierePorte(chosen);
            ++soundingCount_;
        }
        else
        {
            chosen = lastVoice_ + 1 < voiceCount_ ? lastVoice_ + 1 : 0;
            gate = 2;
        }
        voiceNote_[chosen] = a;
        voiceVelocity_[chosen] = tables_.velocite[vel];
        EcritTensions(chosen, static_cast<float>(a));
        voiceGate_[chosen] = gate;
        RedemarreLfo(chosen);
        // Starting the pitch at the phrase reference lets Portamento glide from that note rather
        // than from the voice's previous pitch.
        if (reference > 0)
            voicePitch_[chosen] = static_cast<float>(reference);
        lastVoice_ = chosen;
        return;
    }

    // Mono and unison: low-note priority over every voice.
    const bool first = soundingCount_ < 1;
    bool take = first;
    if (!first)
    {
        long highest = -1000;
        for (long v = 0; v < voiceCount_; ++v)
            highest = voiceNote_[v] > highest ? voiceNote_[v] : highest;
        take = a < highest;
    }
    if (!take)
        return;
    if (first)
        soundingCount_ = 1;
    for (long v = 0; v < voiceCount_; ++v)
    {
        voiceNote_[v] = a;
        voiceVelocity_[v] = tables_.velocite[vel];
        EcritTensions(v, static_cast<float>(a));
        if (first)
        {
            voiceGate_[v] = EtatPremierePorte(v);
            RedemarreLfo(v);
        }
        else if (legato_ == 0)
        {
            voiceGate_[v] = 2;
            RedemarreLfo(v);
        }
    }
    lastVoice_ = 0;
}

// Returns 1 for a plain gate opening, or 2 to ask PorteDeclencheur for a retrigger.
long CVyr7391::EtatPremierePorte(long v) const
{
    // A voice released in this very drain still has its gate open. When the
    // envelopes were set idle meanwhile (a panic: a programme load, a chunk
    // restore), they only start again at a rising gate: the new note then
    // retriggers, as a held key pressed again does, instead of keeping the
    // open gate with silent envelopes.
    if (envelopesReset_ && outputDesc_[kOutGate][v].data[0] > kGateOpen)
        return 2;
    return 1;
}

void CVyr7391::NoteOff(long a)
{
    // Any negative note releases everything.
    if (a < 0)
    {
        RelacheTout();
        return;
    }
    bool played = false;
    for (long v = 0; v < voiceCount_; ++v)
        played = played || voiceNote_[v] == a;
    long removed = 0;
    for (long& h : heldNotes_)
    {
        if (h == a)
        {
            h = -1;
            ++removed;
        }
    }

    // More notes are held than sound and this note had a voice, so the voice passes to another
    // held note. Example: 55, 60 and 64 are held in mono and 55 sounds; releasing 55 moves the
    // voices to 60 with no new gate, so the envelope keeps running.
    if (soundingCount_ != heldCount_ && played)
    {
        // Hand the voices over to the lowest held note that has none.
        long lowest = -1;
        for (long h : heldNotes_)
        {
            // Skips free slots and any note that is not below the current candidate.
            if (h < 0 || (lowest >= 0 && h >= lowest))
                continue;
            bool taken = false;
            for (long v = 0; v < voiceCount_ && !taken; ++v)
                taken = voiceNote_[v] == h;
            if (!taken)
                lowest = h;
        }
        // Only one is subtracted here, whatever removed counted.
        heldCount_ = heldCount_ > 0 ? heldCount_ - 1 : 0;
        if (lowest >= 0)
        {
            for (long v = 0; v < voiceCount_; ++v)
            {
                if (voiceNote_[v] == a)
                {
                    voiceNote_[v] = lowest;
                    EcritTensions(v, static_cast<float>(lowest));
                }
            }
            return;
        }
        // No free held note is left: the voices are released instead.
        for (long v = 0; v < voiceCount_; ++v)
        {
            if (voiceNote_[v] == a)
            {
                // A released voice keeps its note negated: that marks it free for allocation.
                voiceNote_[v] = -a;
                voiceGate_[v] = 0;
                soundingCount_ = soundingCount_ > 0 ? soundingCount_ - 1 : 0;
            }
        }
        return;
    }
    // The note had no voice, so only the held count changes.
    if (soundingCount_ != heldCount_)
    {
        heldCount_ -= removed;
        if (heldCount_ < 0)
            heldCount_ = 0;
        return;
    }
    heldCount_ -= removed;
    for (long v = 0; v < voiceCount_; ++v)
    {
        if (voiceNote_[v] == a)
        {
            voiceNote_[v] = -a;
            voiceGate_[v] = 0;
            soundingCount_ = soundingCount_ > 0 ? soundingCount_ - 1 : 0;
        }
    }
    if (heldCount_ < 0)
        heldCount_ = 0;
}

// All kMaxVoices voices are cleared, not only the first voiceCount_, so no voice beyond the
// current count keeps an open gate.
void CVyr7391::RelacheTout()
{
    heldCount_ = 0;
    soundingCount_ = 0;
    for (long v = 0; v < kMaxVoices; ++v)
    {
        if (voiceNote_[v] > 0)
            voiceNote_[v] = -voiceNote_[v];
        voiceGate_[v] = 0;
    }
    for (long& h : heldNotes_)
        h = -1;
}

void CVyr7391::ResetClavier()
{
    sequenceur_.Parametrage(&paramSequenceur_, CSequenceur::kCodeStop);
    RelacheTout();
    sequenceur_.Parametrage(&paramSequenceur_, CSequenceur::kCodeStop);
}

// The stored count changes first, then every listed module is told the new count n.
void CVyr7391::ProgPolyphonique(long n)
{
    voiceCount_ = n;
    // The modules set voices past the count idle.
    OublieEtatsDits();
    DitNombre(filtre_, paramFiltre_, n);
    for (long k = 0; k < 3; ++k)
        DitNombre(osc_[k], paramOsc_[k], n);
    DitNombre(adsr_, paramAdsr_, n);
    DitNombre(ar_, paramAr_, n);
    DitNombre(vca_, paramVca_, n);
    DitNombre(mixe_, paramMixe_, n);
    DitNombre(noise_, paramNoise_, n);
    DitNombre(suiveur_, paramSuiveur_, n);
    DitNombre(sample_, paramSample_, n);
    DitNombre(switch_, paramSwitch_, n);
    for (CTracking& t : tracking_)
        DitNombre(t, paramTracking_, n);
    DitNombre(ringMod_, paramRingMod_, n);
    DitNombre(lfo_, paramLfo_, n);
    DitNombre(sequenceur_, paramSequenceur_, n);
}

// Gives the first sample of the cable in that slot for the voice, or 0 when none is connected.
float CVyr7391::Premier(long slot, long voice) const
{
    const BufferAudio* s = SourceVoix(slots_[slot], voice);
    return s != nullptr ? s->data[0] : 0.0f;
}

// Defined here, before its only callers, so that it is inlined into them
// (it runs for every voice in every block).
inline void CVyr7391::SortieConstante(long type, long v, float value)
{
    // The comparison works on bit patterns, so -0.0 and 0.0 count as different values. A change is
    // written twice, once for the new block and once more so that the history catches up. For
    // example, a value going from 0 to 1 is written on the next two calls, and from the third call
    // on the function returns early.
    Constante& c = constantes_[type][v];
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (c.histoireConnue && c.blocConnu && c.histoire == bits && c.bloc == bits)
        return;
    // The history move takes the block's last samples: the block's value.
    c.histoire = c.bloc;
    c.histoireConnue = c.blocConnu;
    c.bloc = bits;
    c.blocConnu = true;
    // A deferred output with no reader only updates its record; EcritConstante writes the buffer
    // once GetAdrOutput finds a reader.
    if (EcritureDifferee(type) && outputUsers_[type] <= 0)
        return;
    BufferAudio& b = outputDesc_[type][v];
    DeplaceHistorique(b);
    RemplitBloc(b, value);
}

void CVyr7391::PorteDeclencheur(long v)
{
    BufferAudio& gate = outputDesc_[kOutGate][v];
    BufferAudio& trig = outputDesc_[kOutTrigger][v];
    // A latch cable overrides holdSwitch_ and counts as on above 0.4. The clock always comes from
    // the voice 0 slot.
    const long latch = slots_[kSlotLatch][v] != nullptr ? (Premier(kSlotLatch, v) > 0.4f ? 1 : 0) : holdSwitch_;
    const BufferAudio* clock = slots_[kSlotClock][0];

    auto pulse = [this, &trig, v]() {
        // The pulse block is not constant, so the record is marked unknown; that way the next zero
        // written by SortieConstante is not skipped.
        constantes_[kOutTrigger][v].blocConnu = false;
        DeplaceHistorique(trig);
        for (long i = 0; i < kBlockLength; ++i)
            trig.data[i] = i < kTriggerPulse ? 1.0f : 0.0f;
    };
    auto silence = [this, v]() { SortieConstante(kOutTrigger, v, 0.0f); };

    // In mode 1 the gate simply copies the clock's first sample and ignores the voice state. A
    // pulse fires on a change to a non-zero value, but only if the last trigger block did not
    // start high.
    if (repeatMode_ == 1)
    {
        if (clock == nullptr)
            return;
        const float c = clock->data[0];
        if (c != gate.data[0])
        {
            DeplaceHistorique(gate);
            RemplitBloc(gate, c);
            if (c != 0.0f && trig.data[0] == 0.0f)
                pulse();
            else
                silence();
        }
        else
        {
            silence();
        }
        return;
    }

    long d = 0;
    if (repeatMode_ == 2)
    {
        if (clock == nullptr)
            return;
        // In mode 2 the gate is open while the clock is above 0.1 and the voice is open. With the
        // latch on, a released voice still follows the clock.
        const long s = voiceGate_[v];
        if (s == 2)
        {
            voiceGate_[v] = 1;
            d = 0;
        }
        else
        {
            const bool high = clock->data[0] > 0.1f;
            if (latch == 1 && s == 0)
                d = high ? 1 : 0;
            else
                d = high ? s : 0;
        }
    }
    else
    {
        long s = voiceGate_[v];
        if (s == 2)
        {
            voiceGate_[v] = 1;
            s = 0;
        }
        // The hold keeps an open gate open, but not past a panic: the
        // envelopes were set idle with every note released, so the gate
        // closes with them and the next note opens it with a trigger.
        const bool latched = latch == 1 && !envelopesReset_;
        d = (gate.data[0] > kGateOpen && latched) ? 1 : s;
    }

    const bool open = gate.data[0] > kGateOpen;
    // The gate is rewritten only when its state flips, so between flips it holds a constant buffer
    // and the trigger output gets silence.
    if (open == (d == 1))
    {
        silence();
        return;
    }
    DeplaceHistorique(gate);
    RemplitBloc(gate, d == 1 ? 1.0f : 0.0f);
    // The check on the trigger's first sample stops two pulse blocks in a row.
    if (d == 1 && trig.data[0] <= 0.1f)
        pulse();
    else
        silence();
}

void CVyr7391::Portamento(long v)
{
    bool active;
    // A cable on the portamento slot counts as on above 0.4 and overrides both switches.
    if (slots_[kSlotPortamento][v] != nullptr)
        active = Premier(kSlotPortamento, v) > 0.4f;
    else
        active = portamentoAlways_ != 0 || portamentoSwitch_ != 0;
    const long note = voiceNote_[v];
    // A rate of exactly 1.0 means no glide. A released voice keeps its last pitch, but its
    // voltages are still written.
    if (glideRate_ == 1.0f || !active)
    {
        if (note > 0)
            voicePitch_[v] = static_cast<float>(note);
    }
    else if (note > 0)
    {
        const float target = static_cast<float>(note);
        // The pitch steps by glideRate_ on each call and is clamped to the target. From 60 to 62
        // at a rate of 0.5 that takes four calls: 60.5, 61, 61.5, 62.
        if (voicePitch_[v] < target)
        {
            voicePitch_[v] += glideRate_;
            if (voicePitch_[v] >= target)
                voicePitch_[v] = target;
        }
        else
        {
            voicePitch_[v] -= glideRate_;
            if (voicePitch_[v] <= target)
                voicePitch_[v] = target;
        }
    }
    EcritTensions(v, voicePitch_[v]);
}

void CVyr7391::EcritTensions(long v, float p)
{
    // Pitch in semitones, with bend and an optional modulation cable added. Each keyboard voltage
    // is then (q - reference note) * scale / 12; for example, q = 72 with a reference of 60 and a
    // scale of 1 gives 1.0.
    float q = bendRange_ * bendCurrent_ + p;
    if (slots_[kSlotPitchMod][v] != nullptr)
        q += Premier(kSlotPitchMod, v) * kbdModDepth_ * 8.0f;
    SortieConstante(kOutKeyboard1, v, (q - static_cast<float>(kv1Note_)) * kv1Scale_ / 12.0f);
    SortieConstante(kOutKeyboard4, v, (q - static_cast<float>(kv4Note_)) * kv4Scale_ / 12.0f);
    SortieConstante(kOutVelocity, v, voiceVelocity_[v]);
}

// Rebuilds the whole buffer from the record: the history sits at negative indices before data, and
// the block follows.
void CVyr7391::EcritConstante(long type, long v)
{
    const Constante& c = constantes_[type][v];
    float histoire, bloc;
    std::memcpy(&histoire, &c.histoire, sizeof histoire);
    std::memcpy(&bloc, &c.bloc, sizeof bloc);
    BufferAudio& b = outputDesc_[type][v];
    for (long i = 0; i < b.historyLength; ++i)
        b.data[i - b.historyLength] = histoire;
    RemplitBloc(b, bloc);
}

void CVyr7391::ConstruitDesaccord(float amount)
{
    for (long v = 0; v < kMaxVoices; ++v)
    {
        const double x = detuneGen_.Suivant();
        // Each voice gets 1 + 0.0001 times the generator value + v * 0.03125 * amount * 0.22. With
        // amount 1, voice 4 gets about 1.0275.
        voiceDetune_[v] = static_cast<float>(x * 0.0001 + v * 0.03125 * amount * 0.22 + 1.0);
    }
}
