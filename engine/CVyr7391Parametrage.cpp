// The mailbox dispatcher: a table keyed by mailbox code gives each code its
// setting, which copies the mailbox fields the code reads into the engine's
// settings or into a module's record and forwards them with the module's own
// code. Codes without a setting do nothing.
#include "CVyr7391.h"
#include "MailboxCodes.h"

#include "MoteurInterne.h"

#include <array>
#include <cmath>
#include <cstddef>

using namespace vyr;

namespace {
// Note events: notes 21..127, velocities up to 126.
constexpr long kLowestNote = 21;
// Both note-on and note-off words clamp their note to 21..127; for example, note 5 becomes 21 and
// note 200 becomes 127.
constexpr long kHighestNote = 127;
// Only a note-on clamps its velocity to 0..126; a note-off passes its velocity unchanged.
constexpr long kHighestVelocity = 126;
// A note-off whose note is exactly -1 passes as -1. Any other note-off is written as the negated
// clamped note, for example 60 gives -60 and 5 gives -21.
constexpr long kAllNotesOff = -1;

// Oscillator ranges 1..5: octave factors of the 261.62 Hz base.
constexpr float kRangeOctaves[5] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
// Widest pulse an oscillator takes.
constexpr float kMaxPulseWidth = 0.99f;
// The lowest fixed frequency of the low range, Hz.
constexpr float kLowestFixedFrequency = 0.0001f;

// Drift: the coefficient of every oscillator and of the filter, and the
// scale of the mailbox amount.
constexpr float kDriftCoefficient = 0.000002f;
// Drift multiplies the mailbox fine value by this, so a fine of 0.3 sends a drift amount of 3.0 to
// each oscillator and to the filter.
constexpr float kDriftScale = 10.0f;

// The chorus's fixed spread and delay.
constexpr float kChorusSpreadRate = 0.02f;  // Hz
// These two fixed values are written into the chorus record on every Chorus call, whatever the
// mailbox holds.
constexpr float kChorusSpread = 0.25f;
constexpr float kChorusDelayMs = 20.0f;

// Written as the sample-and-hold lag on every SampleHold call, so the mailbox cannot set it.
constexpr float kSampleHoldLag = 0.002f;

// Expects lo <= hi. For example, Borne(200, 21, 127) gives 127 and Borne(-3, 0, 2) gives 0.
long Borne(long v, long lo, long hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Times in ms and sustain level of an envelope, with a peak of 1 and no
// slope segment.
void RegleEnveloppe(CAdsr& enveloppe, ParamAdsr& p, float attack, float decay, float release, float sustain)
{
    // Attack, decay and release times are copied as given, with no range check.
    p.attackTime = attack;
    p.slopeTime = 0.0f;
    p.decayTime = decay;
    p.releaseTime = release;
    p.unused1 = 0.0f;
    p.unused2 = 1.0f;
    p.peakLevel = 1.0f;
    p.sustainLevel = sustain;
    p.word = 0;
    p.flag = 1;
    // The whole record is handed over in one call, so every field above must be set before it.
    enveloppe.Parametrage(&p, CAdsr::kCodeSettings);
}

// A list of (code, setting) rows as a table indexed by code.
template<typename Ligne, std::size_t N> constexpr auto ParCode(const Ligne (&lignes)[N])
{
    // Value-initialised, so a code with no row holds a null pointer, which Parametrage reads as
    // "no setting".
    std::array<decltype(Ligne::reglage), kMailboxCodeCount> table{};
    // The row's code is used directly as an index. CodesUniques, checked by the static_assert in
    // Parametrage, keeps every code inside the table.
    for (const Ligne& l : lignes)
        table[static_cast<std::size_t>(l.code)] = l.reglage;
    return table;
}

// Every row a code of its own within the table.
template<typename Ligne, std::size_t N> constexpr bool CodesUniques(const Ligne (&lignes)[N])
{
    for (std::size_t i = 0; i < N; ++i)
    {
        // A code outside 0..kMailboxCodeCount-1 fails the check, so the build stops rather than
        // indexing past the table.
        if (lignes[i].code < 0 || lignes[i].code >= kMailboxCodeCount)
            return false;
        // Pairwise check over all rows. Without it, a repeated code in ParCode would silently
        // overwrite the earlier row's setting.
        for (std::size_t j = i + 1; j < N; ++j)
            if (lignes[i].code == lignes[j].code)
                return false;
    }
    return true;
}
}  // namespace

// One mailbox code applied to the engine: a member per code.
struct CVyr7391::Reglage
{
    using Fonction = void (Reglage::*)();
    // One table row: a mailbox code and the member that applies it.
    struct Ligne
    {
        MailboxCode code;
        Fonction reglage;
    };

    static const Ligne kLignes[];
    // Built at compile time from kLignes through ParCode.
    static const std::array<Fonction, kMailboxCodeCount> kParCode;  // null: no setting

    // The engine whose fields and modules each setting writes.
    CVyr7391& e;
    // The caller's mailbox record. It is mostly read, but OscTuning also clamps m.pulseWidth in
    // place, so the caller sees the clamped value.
    ParamVyr7391& m;
    // The code being dispatched. Gates reads it to tell the on code from the off code.
    long code;
    // Parametrage returns this value, and only Note sets it.
    long resultat = 0;  // 1: a note event refused (the ring is full)

    void Note()
    {
        // A note-off carries its note clamped like a note-on's, so that no
        // note word of a note-off can read as all-notes-off (-1) or as a
        // note-on (a positive word).
        bool queued;
        // Any flag other than kNoteOnFlag is treated as a note-off.
        if (m.flag == kNoteOnFlag)
            queued = e.EcritAnneau(Borne(m.note, kLowestNote, kHighestNote), Borne(m.velocity, 0, kHighestVelocity));
        else
            queued = e.EcritAnneau(m.note == kAllNotesOff ? kAllNotesOff : -Borne(m.note, kLowestNote, kHighestNote),
                                   m.velocity);
        // When EcritAnneau reports that the event was not queued, the result becomes 1.
        resultat = queued ? 0 : 1;
    }

    void Adsr()
    {
        // Slots 0..3 of envelopeTimes are attack, decay, release and sustain, in that order.
        RegleEnveloppe(e.adsr_, e.paramAdsr_, m.envelopeTimes[0], m.envelopeTimes[1], m.envelopeTimes[2],
                       m.envelopeTimes[3]);
    }

    // The AR: no decay, full sustain.
    void Ar() { RegleEnveloppe(e.ar_, e.paramAr_, m.envelopeTimes[0], 0.0f, m.envelopeTimes[2], 1.0f); }

    void OscTuning()
    {
        // An out-of-range index writes oscillator 0 or oscillator 2 rather than being refused.
        const long n = Borne(m.oscillatorIndex, 0, 2);
        if (m.pulseWidth < 0.0f)
            m.pulseWidth = 0.0f;
        if (m.pulseWidth > kMaxPulseWidth)
            m.pulseWidth = kMaxPulseWidth;
        e.oscPulseWidth_[n] = m.pulseWidth;
        // Range 0 sets a fixed frequency and ranges 1..5 a scaled one. Any other range leaves the
        // frequency and fixed flag as they were, but still updates the pulse width and sync and
        // resends the low-range flag.
        if (m.range == 0)
        {
            e.oscFixed_[n] = 1;
            // Floored at the lowest fixed frequency, so 0 or a negative value becomes 0.0001 Hz.
            e.oscFrequency_[n] = m.fixedFrequency < kLowestFixedFrequency ? kLowestFixedFrequency : m.fixedFrequency;
        }
        else if (m.range >= 1 && m.range <= 5)
        {
            // The coarse position 0..1 indexes the semitone table.
            const long k = Tronque(m.fixedFrequency * static_cast<float>(kSemitoneSteps - 1), 0, kSemitoneSteps - 1);
            e.oscFixed_[n] = 0;
            // The semitone factor times the base frequency times fine, scaled by octave: range 3
            // keeps the factor 1, range 1 divides by 4, and range 5 multiplies by 4.
            e.oscFrequency_[n] = e.tables_.demiTon[k] * e.baseFrequency_ * m.fine * kRangeOctaves[m.range - 1];
        }
        e.oscSync_[n] = m.syncMode;
        e.paramOsc_[n].lowRange = e.oscFixed_[n];
        // Only the low-range flag goes to the oscillator here. Frequency, pulse width and sync
        // reach it per voice in Synthese.
        e.osc_[n].Parametrage(&e.paramOsc_[n], COscillateur::kCodeLowRange);
    }

    void OscModAmounts()
    {
        const long n = Borne(m.oscillatorIndex, 0, 2);
        // levels[0..3] are sent as the FM amounts.
        for (long i = 0; i < 4; ++i)
            e.paramOsc_[n].amounts[i] = m.levels[i];
        e.osc_[n].Parametrage(&e.paramOsc_[n], COscillateur::kCodeFmAmounts);
        // amounts[0] is reused for the PWM amount, so the FM call must come first. Afterwards the
        // record's amounts[0] holds the PWM amount, not the first FM amount.
        e.paramOsc_[n].amounts[0] = m.levels[4];
        e.osc_[n].Parametrage(&e.paramOsc_[n], COscillateur::kCodePwmAmount);
    }

    // Reaches the filter per voice in every block.
    void Filter()
    {
        // Only stored here. Synthese multiplies the cutoff by tuneFactor_ and the voice's detune
        // before sending it.
        e.filterCutoff_ = m.cutoffFrequency;
        e.filterGain_ = m.filterAux;
        e.filterResonance_ = m.resonance;
        e.filterType_ = m.filterType;
        e.filterNotch_ = m.notchRatio;
    }

    void FilterAudioAmounts()
    {
        // The five audio levels and, below, the three FM amounts share paramFiltre_.amounts, so
        // each call overwrites the leading slots of the other.
        for (long i = 0; i < 5; ++i)
            e.paramFiltre_.amounts[i] = m.levels[i];
        e.filtre_.Parametrage(&e.paramFiltre_, CFiltrage::kCodeAudioLevels);
    }

    void FilterModAmounts()
    {
        for (long i = 0; i < 3; ++i)
            e.paramFiltre_.amounts[i] = m.levels[i];
        e.filtre_.Parametrage(&e.paramFiltre_, CFiltrage::kCodeFmAmounts);
    }

    void VpInput()
    {
        // The mailbox's flag and range fields are reused as the inverted and decibel switches.
        e.paramMixe_.channel = m.channelIndex;
        e.paramMixe_.gain = m.gain;
        e.paramMixe_.inverted = m.flag;
        e.paramMixe_.decibels = m.range;
        e.mixe_.Parametrage(&e.paramMixe_, CSuperMixe::kCodeChannelGain);
    }

    void VpGain()
    {
        // VpGain, VpLink and VpLag each write the channel and one field. The other fields of
        // paramMixe_ keep whatever an earlier call left there.
        e.paramMixe_.channel = m.channelIndex;
        e.paramMixe_.gain = m.gain;
        e.mixe_.Parametrage(&e.paramMixe_, CSuperMixe::kCodeChannelModulation);
    }

    void VpLink()
    {
        e.paramMixe_.channel = m.channelIndex;
        e.paramMixe_.chained = m.channelValue;
        e.mixe_.Parametrage(&e.paramMixe_, CSuperMixe::kCodeChannelChain);
    }

    void VpLag()
    {
        e.paramMixe_.channel = m.channelIndex;
        e.paramMixe_.lagTime = m.envelopeTimes[0];
        e.mixe_.Parametrage(&e.paramMixe_, CSuperMixe::kCodeChannelLag);
    }

    void Vca()
    {
        ParamVca& r = e.paramVca_;
        r.level1 = m.levels[0];
        r.level2 = m.levels[1];
        r.cvAmount1 = m.levels[2];
        r.cvAmount2 = m.levels[3];
        // The flag and channelValue fields carry the two exponential switches.
        r.exponential1 = m.flag;
        r.exponential2 = m.channelValue;
        e.vca_.Parametrage(&r, CVca::kCodeSettings);
    }

    void VoiceMode()
    {
        // The keyboard is reset before the mode changes. An unknown mode resets the keyboard and
        // changes nothing else.
        e.ResetClavier();
        if (m.voiceMode == kVoiceModePoly)
        {
            e.ProgPolyphonique(e.requestedVoices_);
            e.polyFlag_ = 1;
            e.unisonFlag_ = 0;
            e.allocationMode_ = 1;
        }
        else if (m.voiceMode == kVoiceModeUnison)
        {
            e.ProgPolyphonique(e.requestedVoices_);
            e.polyFlag_ = 0;
            e.unisonFlag_ = 1;
            e.allocationMode_ = 4;
        }
        else if (m.voiceMode == kVoiceModeMono)
        {
            // Mono programs a single voice but keeps requestedVoices_ for a later switch back to
            // poly or unison.
            e.ProgPolyphonique(1);
            e.polyFlag_ = 0;
            e.unisonFlag_ = 0;
            e.allocationMode_ = 4;
        }
    }

    void SampleRate() { e.ChgtFreqEch(m.sampleRate); }

    void Portamento()
    {
        e.legato_ = m.legato;
        e.portamentoAlways_ = m.portamentoOn;
        // A time of 0 gives a rate of 1. Otherwise the rate is 127/(10·time), for example a time
        // of 0.5 gives 25.4.
        e.glideRate_ = m.portamentoTime == 0.0f ? 1.0f : 127.0f / (m.portamentoTime * 10.0f);
    }

    // 1..48 semitones for bendRange 0..1.
    void BendRange() { e.bendRange_ = static_cast<float>(Tronque(m.bendRange * 47.0f + 1.0f, 1, 48)); }

    // Only the target is set here. SortiesControle moves the current bend one smoother step per
    // block.
    void Bend() { e.bendTarget_ = m.bend; }

    // The wheel output is smoothed toward this target per sample while it has users.
    void ModWheel() { e.wheelTarget_ = m.modWheel; }

    // Channel pressure (no note) or the pressure of one key.
    void Aftertouch()
    {
        // Only running voices take the value. A note below 0 reaches every running voice, and any
        // other note reaches only the voices playing that note.
        for (long v = 0; v < e.voiceCount_; ++v)
            if (e.voiceState_[v] == kVoiceRunning && (m.note < 0 || e.voiceNote_[v] == m.note))
                e.aftertouchTarget_[v] = m.aftertouch;
    }

    void Noise()
    {
        e.paramNoise_.colour = m.levels[0];
        e.paramNoise_.level = m.levels[1];
        e.noise_.Parametrage(&e.paramNoise_, CNoise::kCodeSettings);
    }

    void Delay()
    {
        ParamDelaiSte& r = e.paramDelai_;
        // Left and right times, multipliers and feedbacks are copied separately. The right
        // multiplier comes from delaySyncRight.
        r.timeLeft = m.delayTimeLeft;
        r.multiplierLeft = m.tempoMultiplier;
        r.feedbackLeft = m.delayFeedbackLeft;
        r.multiplierRight = m.delaySyncRight;
        r.timeRight = m.delayTimeRight;
        r.feedbackRight = m.delayFeedbackRight;
        r.unused1 = 0.0f;
        r.unused2 = 0.0f;
        r.tempoSync = m.tempoSync;
        r.tempo = m.tempo;
        r.wetLevel = m.wetLevel;
        e.delai_.Parametrage(&r, CDelai::kCodeSettings);
        // The delay is switched on or off from the flag. EtageSortie applies the delay's dry level
        // only while this is nonzero.
        e.delayOn_ = m.flag;
        // The dry level follows the wet level the delay accepted.
        e.delayDry_ = 1.0f - e.delai_.WetTarget();
    }

    void Chorus()
    {
        ParamChorus& r = e.paramChorus_;
        r.mode = m.chorusMode;
        r.modRate = m.chorusRate;
        r.modDepth = m.chorusDepth;
        r.spreadRate = kChorusSpreadRate;
        r.spread = kChorusSpread;
        r.delayTime = kChorusDelayMs;
        r.wetLevel = m.wetLevel;
        e.chorus_.Parametrage(&r, CChorus::kCodeSettings);
        e.chorusOn_ = m.flag;
        // Unlike Delay, the chorus dry level comes straight from the mailbox, for example a wet
        // level of 0.3 gives a dry level of 0.7.
        e.chorusDry_ = 1.0f - m.wetLevel;
    }

    void Lfo()
    {
        ParamLfo& r = e.paramLfo_;
        r.rate = m.rate;
        r.symmetry = m.lfoValue2;
        r.delayTime = m.lfoValue3;
        r.fadeTime = m.lfoValue4;
        // levels[0] and levels[1] are the two output levels, and levels[2] is the AM depth.
        r.amDepth = m.levels[2];
        r.level1 = m.levels[0];
        r.level2 = m.levels[1];
        r.tempoSync = m.tempoSync;
        r.tempo = m.tempo;
        r.tempoMultiplier = m.tempoMultiplier;
        e.lfo_.Parametrage(&r, CLfo::kCodeSettings);
    }

    void SeqStep()
    {
        ParamSequenceur& r = e.paramSequenceur_;
        // SeqStep, Sequencer, SeqNextStep and SeqBus all write the shared paramSequenceur_. Each
        // code resends the whole record, including fields left by earlier calls.
        r.stepIndex = m.stepIndex;
        r.stepValue = m.stepValue;
        r.stepFlag = m.flag;
        e.sequenceur_.Parametrage(&r, CSequenceur::kCodeStepValue);
    }

    void Sequencer()
    {
        ParamSequenceur& r = e.paramSequenceur_;
        r.rate = m.rate;
        r.clockFmAmount = m.levels[0];
        r.clockWidthAmount = m.levels[1];
        r.gateWidth = m.pulseWidth;
        r.sixteenSteps = m.flag;
        r.randomOrder = m.sequencerSelect;
        r.onOffMode = m.channelValue;
        r.switchState = m.stepGate;
        r.tempoSync = m.tempoSync;
        r.tempo = m.tempo;
        r.tempoMultiplier = m.tempoMultiplier;
        e.sequenceur_.Parametrage(&r, CSequenceur::kCodeSettings);
    }

    void SeqNextStep()
    {
        e.paramSequenceur_.stepFlag = m.flag;
        e.sequenceur_.Parametrage(&e.paramSequenceur_, CSequenceur::kCodeManualStep);
    }

    // Reset and toggle carry no mailbox data and resend the record as it stands.
    void SeqReset() { e.sequenceur_.Parametrage(&e.paramSequenceur_, CSequenceur::kCodeReset); }

    void SeqOnOff() { e.sequenceur_.Parametrage(&e.paramSequenceur_, CSequenceur::kCodeToggle); }

    void SeqBus()
    {
        e.paramSequenceur_.stepIndex = m.stepIndex;
        e.paramSequenceur_.switchState = m.stepGate;
        e.sequenceur_.Parametrage(&e.paramSequenceur_, CSequenceur::kCodeStepSwitch);
    }

    void Voices()
    {
        // Clamped like this, a count of 0 becomes 1.
        e.ResetClavier();
        // The voice count comes from chunks and automation: keep it to 1..32.
        e.requestedVoices_ = Borne(m.voiceCount, 1, kMaxVoices);
        // In mono the new count is only stored; VoiceMode programs it on the next switch to poly
        // or unison.
        if (e.polyFlag_ == 1 || e.unisonFlag_ == 1)
            e.ProgPolyphonique(e.requestedVoices_);
        e.repeatMode_ = m.flag;
    }

    // Any nonzero flag turns on the test tone, which Synthese writes into the voice bus as a 440
    // Hz sine at 0.25.
    void TestTone() { e.testTone_ = m.flag != 0 ? 1 : 0; }

    // SortiesControle turns this into a constant 1 or 0 on the foot output.
    void Hold() { e.holdSwitch_ = m.flag; }

    void Follower()
    {
        // envelopeTimes slot 0 gives the follow time and slot 3 the threshold.
        e.paramSuiveur_.followTime = m.envelopeTimes[0];
        e.paramSuiveur_.thresholdLevel = m.envelopeTimes[3];
        e.suiveur_.Parametrage(&e.paramSuiveur_, CSuiveur::kCodeSettings);
    }

    void SampleHold()
    {
        ParamSample& r = e.paramSample_;
        r.lagTime = kSampleHoldLag;
        r.rate = m.rate;
        r.level = m.levels[0];
        r.tempoSync = m.tempoSync;
        r.tempo = m.tempo;
        r.tempoMultiplier = m.tempoMultiplier;
        e.sample_.Parametrage(&r, CSample::kCodeSettings);
    }

    void RingMod()
    {
        e.paramRingMod_.gainA = m.levels[0];
        e.paramRingMod_.gainB = m.levels[1];
        e.paramRingMod_.highQuality = m.flag;
        e.ringMod_.Parametrage(&e.paramRingMod_, CRingMod::kCodeSettings);
    }

    // The mailbox fine value is handed to ConstruitDesaccord unchanged.
    void Detune() { e.ConstruitDesaccord(m.fine); }

    void Drift()
    {
        // All three oscillators and the filter receive the same coefficient and the same scaled
        // amount.
        for (long n = 0; n < 3; ++n)
        {
            e.paramOsc_[n].driftCoefficient = kDriftCoefficient;
            e.paramOsc_[n].driftAmount = kDriftScale * m.fine;
            e.osc_[n].Parametrage(&e.paramOsc_[n], COscillateur::kCodeDrift);
        }
        e.paramFiltre_.driftCoefficient = kDriftCoefficient;
        e.paramFiltre_.driftAmount = kDriftScale * m.fine;
        e.filtre_.Parametrage(&e.paramFiltre_, CFiltrage::kCodeDrift);
    }

    // General tune and volume (in dB).
    void Master()
    {
        e.tuneFactor_ = m.fine;
        // Decibels are converted to a linear gain, for example 0 dB gives 1 and -6 dB gives about
        // 0.501. EtageSortie glides the master level toward this target.
        e.masterTarget_ = static_cast<float>(std::pow(10.0, static_cast<double>(m.gain) * 0.05));
    }

    void Mixer()
    {
        // levelA_ and levelB_ are the targets that MixeVoix glides each voice's gains toward. The
        // panner takes 1 - pan_ on the left and pan_ on the right.
        e.levelA_ = m.levels[0];
        e.levelB_ = m.levels[1];
        e.pan_ = m.levels[2];
    }

    // Every voice's key on (kMailboxGatesOn) or off.
    void Gates()
    {
        for (long v = 0; v < e.voiceCount_; ++v)
            e.voiceGate_[v] = code == kMailboxGatesOn ? 1 : 0;
    }

    void Tracking()
    {
        // Picks one of four tracking modules. All four share a single paramTracking_ record.
        const long n = Borne(m.channelIndex, 0, 3);
        ParamTracking& r = e.paramTracking_;
        r.inputGain = m.levels[0];
        r.smoothTime = m.envelopeTimes[0];
        r.rate = m.rate;
        r.tempoSync = m.tempoSync;
        r.tempo = m.tempo;
        r.tempoMultiplier = m.tempoMultiplier;
        e.tracking_[n].Parametrage(&r, CTracking::kCodeSettings);
    }

    void VibratoDepth() { e.kbdModDepth_ = m.levels[0]; }

    // A level of 0.5 gives unity gain on the external input samples in EntreeExterne.
    void ExternalIn() { e.inputGain_ = 2.0f * m.levels[0]; }

    void Reverb()
    {
        // A send that is not a finite level 0..1 is refused and keeps its value.
        if (ReglageValide(m.levels[0], 0.0f, 1.0f))
            e.reverbSendLeft_ = m.levels[0];
        if (ReglageValide(m.levels[1], 0.0f, 1.0f))
            e.reverbSendRight_ = m.levels[1];
        // The reverb type is sent even when both sends were refused.
        e.paramDiffusion_.reverbType = m.flag;
        e.diffusion_.Parametrage(&e.paramDiffusion_, CDiffusion::kCodeType);
    }

    void PortamentoSwitch() { e.portamentoSwitch_ = m.flag; }
};

// Each mailbox code's setting.
constexpr CVyr7391::Reglage::Ligne CVyr7391::Reglage::kLignes[] = {
    {kMailboxNote, &Reglage::Note},
    {kMailboxAdsr, &Reglage::Adsr},
    {kMailboxAr, &Reglage::Ar},
    {kMailboxOscTuning, &Reglage::OscTuning},
    {kMailboxOscModAmounts, &Reglage::OscModAmounts},
    {kMailboxFilter, &Reglage::Filter},
    {kMailboxFilterAudioAmounts, &Reglage::FilterAudioAmounts},
    {kMailboxFilterModAmounts, &Reglage::FilterModAmounts},
    {kMailboxVpInput, &Reglage::VpInput},
    {kMailboxVpGain, &Reglage::VpGain},
    {kMailboxVpLink, &Reglage::VpLink},
    {kMailboxVca, &Reglage::Vca},
    {kMailboxVoiceMode, &Reglage::VoiceMode},
    {kMailboxSampleRate, &Reglage::SampleRate},
    {kMailboxPortamento, &Reglage::Portamento},
    {kMailboxBendRange, &Reglage::BendRange},
    {kMailboxBend, &Reglage::Bend},
    {kMailboxModWheel, &Reglage::ModWheel},
    {kMailboxAftertouch, &Reglage::Aftertouch},
    {kMailboxNoise, &Reglage::Noise},
    {kMailboxDelay, &Reglage::Delay},
    {kMailboxChorus, &Reglage::Chorus},
    {kMailboxLfo, &Reglage::Lfo},
    {kMailboxSeqStep, &Reglage::SeqStep},
    {kMailboxSequencer, &Reglage::Sequencer},
    {kMailboxSeqNextStep, &Reglage::SeqNextStep},
    {kMailboxSeqReset, &Reglage::SeqReset},
    {kMailboxSeqOnOff, &Reglage::SeqOnOff},
    {kMailboxSeqBus, &Reglage::SeqBus},
    {kMailboxVoices, &Reglage::Voices},
    {kMailboxTestTone, &Reglage::TestTone},
    {kMailboxHold, &Reglage::Hold},
    {kMailboxFollower, &Reglage::Follower},
    {kMailboxSampleHold, &Reglage::SampleHold},
    {kMailboxRingMod, &Reglage::RingMod},
    {kMailboxDetune, &Reglage::Detune},
    {kMailboxDrift, &Reglage::Drift},
    {kMailboxMaster, &Reglage::Master},
    {kMailboxMixer, &Reglage::Mixer},
    {kMailboxGatesOn, &Reglage::Gates},
    {kMailboxGatesOff, &Reglage::Gates},
    {kMailboxTracking, &Reglage::Tracking},
    {kMailboxVpLag, &Reglage::VpLag},
    {kMailboxVibratoDepth, &Reglage::VibratoDepth},
    {kMailboxExternalIn, &Reglage::ExternalIn},
    {kMailboxReverb, &Reglage::Reverb},
    {kMailboxPortamentoSwitch, &Reglage::PortamentoSwitch},
};
constexpr std::array<CVyr7391::Reglage::Fonction, kMailboxCodeCount> CVyr7391::Reglage::kParCode = ParCode(kLignes);

long CVyr7391::Parametrage(ParamVyr7391* m, long code)
{
    // A repeated or out-of-range code in kLignes stops the build.
    static_assert(CodesUniques(Reglage::kLignes), "one row per mailbox code");
    // Without Init (or after Fin) the modules have no buffers to work on.
    if (initialised_ == 0 || m == nullptr || code < 0 || code >= kMailboxCodeCount)
        return 0;
    const Reglage::Fonction reglage = Reglage::kParCode[static_cast<std::size_t>(code)];
    if (reglage == nullptr)
        return 0;
    // A fresh Reglage for each call, so resultat always starts at 0.
    Reglage r{*this, *m, code};
    (r.*reglage)();
    // Returns 1 only for a note event the ring refused, and 0 otherwise.
    return r.resultat;
}
