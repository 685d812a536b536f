// The mailbox dispatcher: copies mailbox fields into the engine's settings or
// into a module's record and forwards them with the module's own code.
#include "CVyr7391.h"
#include "MailboxCodes.h"

#include "MoteurInterne.h"

#include <cmath>

using namespace vyr;

namespace {
long Borne(long v, long lo, long hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Times in ms and sustain level of an envelope, with a peak of 1 and no
// slope segment.
void RegleEnveloppe(CAdsr& enveloppe, ParamAdsr& p, float attack, float decay, float release, float sustain)
{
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
    enveloppe.Parametrage(&p, 54);
}

}  // namespace

long CVyr7391::Parametrage(ParamVyr7391* m, long code)
{
    // Without Init (or after Fin) the modules have no buffers to work on.
    if (initialised_ == 0 || m == nullptr)
        return 0;
    switch (code)
    {
    case kMailboxNote:
    {
        // A note-off carries its note clamped like a note-on's, so that no
        // note word of a note-off can read as all-notes-off (-1) or as a
        // note-on (a positive word).
        bool queued;
        if (m->flag == 3)
            queued = EcritAnneau(Borne(m->note, 21, 127), Borne(m->velocity, 0, 126));
        else
            queued = EcritAnneau(m->note == -1 ? -1 : -Borne(m->note, 21, 127), m->velocity);
        return queued ? 0 : 1;
    }
    case kMailboxAdsr:
        RegleEnveloppe(adsr_, paramAdsr_, m->envelopeTimes[0], m->envelopeTimes[1], m->envelopeTimes[2],
                       m->envelopeTimes[3]);
        break;
    case kMailboxAr:
        // The AR: no decay, full sustain.
        RegleEnveloppe(ar_, paramAr_, m->envelopeTimes[0], 0.0f, m->envelopeTimes[2], 1.0f);
        break;
    case kMailboxOscTuning:
    {
        const long n = Borne(m->oscillatorIndex, 0, 2);
        if (m->pulseWidth < 0.0f)
            m->pulseWidth = 0.0f;
        if (m->pulseWidth > 0.99f)
            m->pulseWidth = 0.99f;
        oscPulseWidth_[n] = m->pulseWidth;
        if (m->range == 0)
        {
            oscFixed_[n] = 1;
            oscFrequency_[n] = m->fixedFrequency < 0.0001f ? 0.0001f : m->fixedFrequency;
        }
        else if (m->range >= 1 && m->range <= 5)
        {
            static constexpr float kOctave[5] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
            // The coarse position indexes the 49-entry semitone table.
            const long k = Tronque(m->fixedFrequency * 48.0f, 0, kSemitoneSteps - 1);
            oscFixed_[n] = 0;
            oscFrequency_[n] = tables_.demiTon[k] * baseFrequency_ * m->fine * kOctave[m->range - 1];
        }
        oscSync_[n] = m->syncMode;
        paramOsc_[n].lowRange = oscFixed_[n];
        osc_[n].Parametrage(&paramOsc_[n], 8);
        break;
    }
    case kMailboxOscModAmounts:
    {
        const long n = Borne(m->oscillatorIndex, 0, 2);
        for (long i = 0; i < 4; ++i)
            paramOsc_[n].amounts[i] = m->levels[i];
        osc_[n].Parametrage(&paramOsc_[n], 5);
        paramOsc_[n].amounts[0] = m->levels[4];
        osc_[n].Parametrage(&paramOsc_[n], 6);
        break;
    }
    case kMailboxFilter:
        filterCutoff_ = m->cutoffFrequency;
        filterGain_ = m->filterAux;
        filterResonance_ = m->resonance;
        filterType_ = m->filterType;
        filterNotch_ = m->notchRatio;
        break;
    case kMailboxFilterAudioAmounts:
        for (long i = 0; i < 5; ++i)
            paramFiltre_.amounts[i] = m->levels[i];
        filtre_.Parametrage(&paramFiltre_, 1);
        break;
    case kMailboxFilterModAmounts:
        for (long i = 0; i < 3; ++i)
            paramFiltre_.amounts[i] = m->levels[i];
        filtre_.Parametrage(&paramFiltre_, 2);
        break;
    case kMailboxVpInput:
        paramMixe_.channel = m->channelIndex;
        paramMixe_.gain = m->gain;
        paramMixe_.inverted = m->flag;
        paramMixe_.decibels = m->range;
        mixe_.Parametrage(&paramMixe_, 119);
        break;
    case kMailboxVpGain:
        paramMixe_.channel = m->channelIndex;
        paramMixe_.gain = m->gain;
        mixe_.Parametrage(&paramMixe_, 120);
        break;
    case kMailboxVpLink:
        paramMixe_.channel = m->channelIndex;
        paramMixe_.chained = m->channelValue;
        mixe_.Parametrage(&paramMixe_, 121);
        break;
    case kMailboxVca:
        paramVca_.level1 = m->levels[0];
        paramVca_.level2 = m->levels[1];
        paramVca_.cvAmount1 = m->levels[2];
        paramVca_.cvAmount2 = m->levels[3];
        paramVca_.exponential1 = m->flag;
        paramVca_.exponential2 = m->channelValue;
        vca_.Parametrage(&paramVca_, 102);
        break;
    case kMailboxVoiceMode:
        ResetClavier();
        if (m->voiceMode == 2)
        {
            ProgPolyphonique(requestedVoices_);
            polyFlag_ = 1;
            unisonFlag_ = 0;
            allocationMode_ = 1;
        }
        else if (m->voiceMode == 1)
        {
            ProgPolyphonique(requestedVoices_);
            polyFlag_ = 0;
            unisonFlag_ = 1;
            allocationMode_ = 4;
        }
        else if (m->voiceMode == 0)
        {
            ProgPolyphonique(1);
            polyFlag_ = 0;
            unisonFlag_ = 0;
            allocationMode_ = 4;
        }
        break;
    case kMailboxSampleRate:
        ChgtFreqEch(m->sampleRate);
        break;
    case kMailboxPortamento:
        legato_ = m->legato;
        portamentoAlways_ = m->portamentoOn;
        glideRate_ = m->portamentoTime == 0.0f ? 1.0f : 127.0f / (m->portamentoTime * 10.0f);
        break;
    case kMailboxBendRange:
        // 1..48 semitones for bendRange 0..1.
        bendRange_ = static_cast<float>(Tronque(m->bendRange * 47.0f + 1.0f, 1, 48));
        break;
    case kMailboxBend:
        bendTarget_ = m->bend;
        break;
    case kMailboxModWheel:
        wheelTarget_ = m->modWheel;
        break;
    case kMailboxAftertouch:
        for (long v = 0; v < voiceCount_; ++v)
            if (voiceState_[v] == kVoiceRunning && (m->note < 0 || voiceNote_[v] == m->note))
                aftertouchTarget_[v] = m->aftertouch;
        break;
    case kMailboxNoise:
        paramNoise_.colour = m->levels[0];
        paramNoise_.level = m->levels[1];
        noise_.Parametrage(&paramNoise_, 39);
        break;
    case kMailboxDelay:
        paramDelai_.timeLeft = m->delayTimeLeft;
        paramDelai_.multiplierLeft = m->tempoMultiplier;
        paramDelai_.feedbackLeft = m->delayFeedbackLeft;
        paramDelai_.multiplierRight = m->delaySyncRight;
        paramDelai_.timeRight = m->delayTimeRight;
        paramDelai_.feedbackRight = m->delayFeedbackRight;
        paramDelai_.unused1 = 0.0f;
        paramDelai_.unused2 = 0.0f;
        paramDelai_.tempoSync = m->tempoSync;
        paramDelai_.tempo = m->tempo;
        paramDelai_.wetLevel = m->wetLevel;
        delai_.Parametrage(&paramDelai_, 22);
        delayOn_ = m->flag;
        // The dry level follows the wet level the delay accepted.
        delayDry_ = 1.0f - delai_.WetTarget();
        break;
    case kMailboxChorus:
        paramChorus_.mode = m->chorusMode;
        paramChorus_.modRate = m->chorusRate;
        paramChorus_.modDepth = m->chorusDepth;
        paramChorus_.spreadRate = 0.02f;
        paramChorus_.spread = 0.25f;
        paramChorus_.delayTime = 20.0f;
        paramChorus_.wetLevel = m->wetLevel;
        chorus_.Parametrage(&paramChorus_, 25);
        chorusOn_ = m->flag;
        chorusDry_ = 1.0f - m->wetLevel;
        break;
    case kMailboxLfo:
        paramLfo_.rate = m->rate;
        paramLfo_.symmetry = m->lfoValue2;
        paramLfo_.delayTime = m->lfoValue3;
        paramLfo_.fadeTime = m->lfoValue4;
        paramLfo_.amDepth = m->levels[2];
        paramLfo_.level1 = m->levels[0];
        paramLfo_.level2 = m->levels[1];
        paramLfo_.tempoSync = m->tempoSync;
        paramLfo_.tempo = m->tempo;
        paramLfo_.tempoMultiplier = m->tempoMultiplier;
        lfo_.Parametrage(&paramLfo_, 1);
        break;
    case kMailboxSeqStep:
        paramSequenceur_.stepIndex = m->stepIndex;
        paramSequenceur_.stepValue = m->stepValue;
        paramSequenceur_.stepFlag = m->flag;
        sequenceur_.Parametrage(&paramSequenceur_, 21);
        break;
    case kMailboxSequencer:
        paramSequenceur_.rate = m->rate;
        paramSequenceur_.clockFmAmount = m->levels[0];
        paramSequenceur_.clockWidthAmount = m->levels[1];
        paramSequenceur_.gateWidth = m->pulseWidth;
        paramSequenceur_.sixteenSteps = m->flag;
        paramSequenceur_.randomOrder = m->sequencerSelect;
        paramSequenceur_.onOffMode = m->channelValue;
        paramSequenceur_.switchState = m->stepGate;
        paramSequenceur_.tempoSync = m->tempoSync;
        paramSequenceur_.tempo = m->tempo;
        paramSequenceur_.tempoMultiplier = m->tempoMultiplier;
        sequenceur_.Parametrage(&paramSequenceur_, 23);
        break;
    case kMailboxSeqNextStep:
        paramSequenceur_.stepFlag = m->flag;
        sequenceur_.Parametrage(&paramSequenceur_, 16);
        break;
    case kMailboxSeqReset:
        sequenceur_.Parametrage(&paramSequenceur_, 17);
        break;
    case kMailboxSeqOnOff:
        sequenceur_.Parametrage(&paramSequenceur_, 18);
        break;
    case kMailboxSeqBus:
        paramSequenceur_.stepIndex = m->stepIndex;
        paramSequenceur_.switchState = m->stepGate;
        sequenceur_.Parametrage(&paramSequenceur_, 22);
        break;
    case kMailboxVoices:
        ResetClavier();
        // The voice count comes from chunks and automation: keep it to 1..32.
        requestedVoices_ = Borne(m->voiceCount, 1, kMaxVoices);
        if (polyFlag_ == 1 || unisonFlag_ == 1)
            ProgPolyphonique(requestedVoices_);
        repeatMode_ = m->flag;
        break;
    case kMailboxTestTone:
        testTone_ = m->flag != 0 ? 1 : 0;
        break;
    case kMailboxHold:
        holdSwitch_ = m->flag;
        break;
    case kMailboxFollower:
        paramSuiveur_.followTime = m->envelopeTimes[0];
        paramSuiveur_.thresholdLevel = m->envelopeTimes[3];
        suiveur_.Parametrage(&paramSuiveur_, 39);
        break;
    case kMailboxSampleHold:
        paramSample_.lagTime = 0.002f;
        paramSample_.rate = m->rate;
        paramSample_.level = m->levels[0];
        paramSample_.tempoSync = m->tempoSync;
        paramSample_.tempo = m->tempo;
        paramSample_.tempoMultiplier = m->tempoMultiplier;
        sample_.Parametrage(&paramSample_, 55);
        break;
    case kMailboxRingMod:
        paramRingMod_.gainA = m->levels[0];
        paramRingMod_.gainB = m->levels[1];
        paramRingMod_.highQuality = m->flag;
        ringMod_.Parametrage(&paramRingMod_, 34);
        break;
    case kMailboxDetune:
        ConstruitDesaccord(m->fine);
        break;
    case kMailboxDrift:
        for (long n = 0; n < 3; ++n)
        {
            paramOsc_[n].driftCoefficient = 0.000002f;
            paramOsc_[n].driftAmount = 10.0f * m->fine;
            osc_[n].Parametrage(&paramOsc_[n], 9);
        }
        paramFiltre_.driftCoefficient = 0.000002f;
        paramFiltre_.driftAmount = 10.0f * m->fine;
        filtre_.Parametrage(&paramFiltre_, 11);
        break;
    case kMailboxMaster:
        tuneFactor_ = m->fine;
        masterTarget_ = static_cast<float>(std::pow(10.0, static_cast<double>(m->gain) * 0.05));
        break;
    case kMailboxMixer:
        levelA_ = m->levels[0];
        levelB_ = m->levels[1];
        pan_ = m->levels[2];
        break;
    case kMailboxGatesOn:
    case kMailboxGatesOff:
        for (long v = 0; v < voiceCount_; ++v)
            voiceGate_[v] = code == kMailboxGatesOn ? 1 : 0;
        break;
    case kMailboxTracking:
    {
        const long n = Borne(m->channelIndex, 0, 3);
        paramTracking_.inputGain = m->levels[0];
        paramTracking_.smoothTime = m->envelopeTimes[0];
        paramTracking_.rate = m->rate;
        paramTracking_.tempoSync = m->tempoSync;
        paramTracking_.tempo = m->tempo;
        paramTracking_.tempoMultiplier = m->tempoMultiplier;
        tracking_[n].Parametrage(&paramTracking_, 39);
        break;
    }
    case kMailboxVpLag:
        paramMixe_.channel = m->channelIndex;
        paramMixe_.lagTime = m->envelopeTimes[0];
        mixe_.Parametrage(&paramMixe_, 128);
        break;
    case kMailboxVibratoDepth:
        kbdModDepth_ = m->levels[0];
        break;
    case kMailboxExternalIn:
        inputGain_ = 2.0f * m->levels[0];
        break;
    case kMailboxReverb:
        // A send that is not a finite level 0..1 is refused and keeps its value.
        if (ReglageValide(m->levels[0], 0.0f, 1.0f))
            reverbSendLeft_ = m->levels[0];
        if (ReglageValide(m->levels[1], 0.0f, 1.0f))
            reverbSendRight_ = m->levels[1];
        paramDiffusion_.reverbType = m->flag;
        diffusion_.Parametrage(&paramDiffusion_, 2);
        break;
    case kMailboxPortamentoSwitch:
        portamentoSwitch_ = m->flag;
        break;
    default:
        break;
    }
    return 0;
}
