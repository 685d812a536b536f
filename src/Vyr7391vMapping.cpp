// The parameter setter's engine step: an index's row in the parameter table
// names its module group and its conversion curve; the group's step here
// converts the stored values of all its members, sends them through the
// mailbox codes and makes or breaks the group's cable connections. Runs with
// the engine gate held, on the setter's thread; bounded work, no allocation.
#include "ConversionCurves.h"
#include "JackIds.h"
#include "MailboxCodes.h"
#include "ParameterTable.h"
#include "PresetMemory.h"
#include "PresetTree.h"
#include "Vyr7391v.h"

#include <cmath>
#include <cstddef>

namespace {
using namespace vyr;

// Oscillator 1's pulse stays square whatever its width knob holds.
constexpr float kOsc1PulseWidth = 0.499f;
// The follower's threshold level.
constexpr float kFollowerThreshold = 0.5f;
// The LFO's fixed symmetry and fade-in time.
constexpr float kLfoSymmetry = 0.5f;
constexpr float kLfoFadeTime = 0.1f;
// Tempo of a module that does not follow the host, beats per minute.
constexpr float kFreeTempo = 120.0f;
// Of voice spread and drift, the one the voice mode does not set from the
// detune knob gets this amount.
constexpr float kFixedSpread = 0.1f;

long on(float x)
{
    return x >= 0.5f ? 1 : 0;
}

// Position of a three-way switch: 0, 1 or 2 by thirds.
long third(float x)
{
    return x < 1.0f / 3.0f ? 0 : (x < 2.0f / 3.0f ? 1 : 2);
}

// Jacks that only plug a cable: a run of indices and the input of its first.
struct JackRun
{
    int first;
    int last;
    long input;
};

constexpr JackRun kJackRuns[] = {
    {kParamReverbJack, kParamReverbJack, kJackInReverb},
    {kParamSampleHoldIn2Jack, kParamSampleHoldIn2Jack, kJackInSampleHoldClock},
    {kParamVpIn1Jack, kParamVpIn8Jack, kJackInVp1},
    {kParamVpAm1Jack, kParamVpAm4Jack, kJackInVpAm1},
    {kParamTrack1Jack, kParamTrack4Jack, kJackInTrack1},
    {kParamLfoInJack, kParamLfoInJack, kJackInLfoAmplitude},
    {kParamSeqIn1Jack, kParamSeqIn10Jack, kJackInSeqFirst},
    {kParamPortamentoJack, kParamPortamentoJack, kJackInPortamento},
    {kParamLatchJack, kParamLatchJack, kJackInLatch},
};

// Every module group's row, in the groups' order.
template<typename Row, std::size_t N> constexpr bool inGroupOrder(const Row (&rows)[N])
{
    if (N != static_cast<std::size_t>(kModuleGroupCount))
        return false;
    for (std::size_t i = 0; i < N; ++i)
        if (rows[i].group != static_cast<ModuleGroup>(i))
            return false;
    return true;
}
}  // namespace

// One module group's engine step on the current programme. x(i) is the
// stored value of index i, v(i) that value through the index's curve.
struct CVyr7391v::GroupStep
{
    using Step = void (GroupStep::*)();
    struct Row
    {
        ModuleGroup group;
        Step step;
        int unit;  ///< which of like modules: oscillator, processor, tracking
    };

    static const Row kRows[kModuleGroupCount];

    CVyr7391v& plugin;
    const ParamProgramme& p;
    ParamVyr7391& m;
    float tempo;  // the host's
    int index;    // the index written
    int unit;

    float x(int i) const { return readParameter(p, i); }
    float v(int i) const { return convertParameter(i, x(i)); }
    void send(long code) const { plugin.sendParametrage(code); }
    // The cable of a jack index with the amount index that sets its level.
    void connect(int jack, int amount, long input) const { plugin.GestionConnection(x(jack), x(amount), input); }
    void plug(int jack, long input) const { plugin.GestionConnection(x(jack), 1.0f, input); }

    // Tempo fields of a module that may follow the host tempo: the
    // multiplier of the rate's tempo band at the host tempo while synced,
    // else the free tempo (the multiplier then keeps what the mailbox held).
    void tempoFields(bool synced, int rate)
    {
        if (synced)
        {
            m.tempoMultiplier = static_cast<long>(ParamToSyncLfo(x(rate)));
            m.tempo = tempo;
            m.tempoSync = 1;
        }
        else
        {
            m.tempo = kFreeTempo;
            m.tempoSync = 0;
        }
    }

    void osc()
    {
        const int coarse = kParamOsc1CoarseTune + kOscParamStride * unit;
        m.oscillatorIndex = unit;
        m.pulseWidth = unit == 0 ? kOsc1PulseWidth : v(kParamOsc1Width + kOscParamStride * unit);
        m.fine = v(kParamOsc1FineTune + kOscParamStride * unit);
        // The low range takes the coarse knob in Hz, the others as a position.
        const float r = x(kParamOsc1Range + kOscSwitchStride * unit);
        if (r < 0.2f)
        {
            m.range = 0;
            m.fixedFrequency = v(coarse);
        }
        else
        {
            m.range = r < 0.4f ? 1 : (r < 0.6f ? 2 : (r < 0.8f ? 3 : 4));
            m.fixedFrequency = x(coarse);
        }
        // Only oscillator 1 syncs (to oscillator 2).
        if (unit != 0)
        {
            m.syncMode = 0;
        }
        else if (x(kParamOsc1Sync) < 0.5f)
        {
            m.syncMode = 0;
            plugin.restoreNormalled(kJackInOsc1Sync);
        }
        else
        {
            m.syncMode = 1;
            plugin.connectOutput(kJackOutOsc2Sync, kJackInOsc1Sync);
        }
        send(kMailboxOscTuning);
    }

    void oscMod()
    {
        const int amount = kParamOsc1Fm1Amount + kOscParamStride * unit;
        const int pwm = kParamOsc1PwmAmount + kOscParamStride * unit;
        m.oscillatorIndex = unit;
        for (int i = 0; i < 4; ++i)
            m.levels[i] = v(amount + i);
        m.levels[4] = v(pwm);
        send(kMailboxOscModAmounts);
        for (int i = 0; i < 4; ++i)
            connect(kParamOsc1Fm1Jack + kOscJackStride * unit + i, amount + i,
                    kJackInOsc1Fm1 + kOscInputStride * unit + i);
        connect(kParamOsc1PwmJack + kOscJackStride * unit, pwm, kJackInOsc1Pwm + kOscInputStride * unit);
    }

    void filter()
    {
        m.cutoffFrequency = v(kParamFilterCoarseTune) * v(kParamFilterFineTune);
        m.notchRatio = v(kParamFilterNotch);
        m.filterAux = 0.0f;
        const float t = x(kParamFilterType);
        m.filterType = t < 0.2f ? kFilterNotch
            : t < 0.4f          ? kFilterBandPass
            : t < 0.6f          ? kFilterHighPass
            : t < 0.8f          ? kFilterLowPass
                                : kFilterLadder;
        m.resonance = m.filterType == kFilterLadder ? ParamToResonnanceFiltreLadder(x(kParamFilterResonance))
                                                    : v(kParamFilterResonance);
        send(kMailboxFilter);
        for (int i = 0; i < 5; ++i)
            m.levels[i] = v(kParamFilterIn1Amount + i);
        send(kMailboxFilterAudioAmounts);
        m.levels[0] = tunedFm1();
        m.levels[1] = v(kParamFilterFm2Amount);
        m.levels[2] = v(kParamFilterFm3Amount);
        send(kMailboxFilterModAmounts);
        for (int i = 0; i < 7; ++i)
            connect(kParamFilterIn1Jack + i, kParamFilterIn1Amount + i, kJackInFilterAudio1 + i);
        connect(kParamFilterFm3Jack, kParamFilterFm3Amount, kJackInFilterMod3);
    }

    // The tuned FM amount goes to the engine as one ninth, and the stored
    // amount takes the setter's snap again (its jack may have changed).
    float tunedFm1()
    {
        const float amount = x(kParamFilterFm1Amount);
        const float sent = TunedAmountToEngine(amount, x(kParamFilterFm1Jack));
        // Re-stored only when the snap changes it: an unconditional write
        // could put back an older value over a change another thread just
        // stored.
        if (SnapTunedAmount(sanitiseParameter(kParamFilterFm1Amount, amount), x(kParamFilterFm1Jack)) != amount)
            storeParameter(*plugin.getCurrentProgramme(), kParamFilterFm1Amount, amount);
        return sent;
    }

    void adsr()
    {
        m.envelopeTimes[0] = v(kParamEnv1Attack);
        m.envelopeTimes[1] = v(kParamEnv1Decay);
        m.envelopeTimes[2] = v(kParamEnv1Release);
        m.envelopeTimes[3] = v(kParamEnv1Sustain);
        send(kMailboxAdsr);
    }

    void ar()
    {
        m.envelopeTimes[0] = v(kParamEnv2Attack);
        m.envelopeTimes[2] = v(kParamEnv2Release);
        send(kMailboxAr);
    }

    void vca()
    {
        for (int i = 0; i < 4; ++i)
            m.levels[i] = v(kParamVcaIn1Amount + i);
        m.flag = on(x(kParamVcaMode1));
        m.channelValue = on(x(kParamVcaMode2));
        send(kMailboxVca);
        for (int i = 0; i < 4; ++i)
            connect(kParamVcaIn1Jack + i, kParamVcaIn1Amount + i, kJackInVca1 + i);
    }

    void mixer()
    {
        m.levels[0] = v(kParamMixerIn1Amount);
        m.levels[1] = v(kParamMixerIn2Amount);
        m.levels[2] = v(kParamMixerPan);
        send(kMailboxMixer);
        connect(kParamMixerIn1Jack, kParamMixerIn1Amount, kJackInMixer1);
        connect(kParamMixerIn2Jack, kParamMixerIn2Amount, kJackInMixer2);
        plug(kParamMixerLeftJack, kJackInMixerLeft);
        plug(kParamMixerRightJack, kJackInMixerRight);
        plug(kParamMixerPanJack, kJackInMixerPan);
    }

    void reverb()
    {
        m.levels[0] = v(kParamReverbLeft);
        m.levels[1] = v(kParamReverbRight);
        m.flag = CDiffusion::kTypeStandard;
        send(kMailboxReverb);
    }

    void follower()
    {
        m.envelopeTimes[0] = v(kParamFollowerAmount);
        m.envelopeTimes[3] = kFollowerThreshold;
        send(kMailboxFollower);
        connect(kParamFollowerJack, kParamFollowerAmount, kJackInFollower);
    }

    void ring()
    {
        m.levels[0] = v(kParamRingIn1Amount);
        m.levels[1] = v(kParamRingIn2Amount);
        m.flag = on(x(kParamRingMode));
        send(kMailboxRingMod);
        connect(kParamRingIn1Jack, kParamRingIn1Amount, kJackInRingMod1);
        connect(kParamRingIn2Jack, kParamRingIn2Amount, kJackInRingMod2);
    }

    void noise()
    {
        m.levels[0] = v(kParamNoiseTimbre);
        m.levels[1] = v(kParamNoiseLevel);
        send(kMailboxNoise);
    }

    // Its switch follows the tempo in its lower position.
    void sampleHold()
    {
        m.levels[0] = v(kParamSampleHoldLevel);
        tempoFields(x(kParamSampleHoldMode) < 0.5f, kParamSampleHoldRate);
        m.rate = v(kParamSampleHoldRate);
        send(kMailboxSampleHold);
        connect(kParamSampleHoldJack, kParamSampleHoldLevel, kJackInSampleHold);
    }

    // A processor is a pair of mixer channels 2n and 2n + 1, the second
    // chained to the first, their gains and modulations cross-faded.
    void vp()
    {
        const int mix = kParamVp1Mix + unit, am = kParamVp1Am + unit;
        m.flag = on(x(kParamVp1Invert + unit));
        m.channelValue = 0;
        m.channelIndex = 2 * unit;
        m.gain = convertParameter(mix, 1.0f - x(mix));
        m.range = 0;
        send(kMailboxVpInput);
        m.envelopeTimes[0] = v(kParamVp1Lag + unit);
        send(kMailboxVpLag);
        m.channelValue = unit == 0 ? 0 : on(x(kParamVp2Link - 1 + unit));
        send(kMailboxVpLink);
        m.gain = v(am);
        send(kMailboxVpGain);
        m.channelIndex = 2 * unit + 1;
        m.gain = v(mix);
        m.range = 0;
        send(kMailboxVpInput);
        m.envelopeTimes[0] = 0.0f;
        send(kMailboxVpLag);
        m.channelValue = 1;
        send(kMailboxVpLink);
        m.gain = convertParameter(am, 1.0f - x(am));
        send(kMailboxVpGain);
    }

    void track()
    {
        const int frequency = kParamTrack1Frequency + unit;
        m.channelIndex = unit;
        m.levels[0] = v(kParamTrack1Amount + unit);
        m.envelopeTimes[0] = v(kParamTrack1Smooth + unit);
        tempoFields(x(kParamTrack1Sync + unit) >= 0.5f, frequency);
        m.rate = x(frequency) == 0.0f ? 0.0f : v(frequency);
        send(kMailboxTracking);
    }

    void lfo()
    {
        m.lfoValue2 = kLfoSymmetry;
        m.lfoValue3 = v(kParamVibratoDelay);
        m.lfoValue4 = kLfoFadeTime;
        m.levels[0] = 0.0f;
        m.levels[1] = 0.0f;
        m.levels[2] = v(kParamLfoAmAmount);
        m.rate = v(kParamLfoSpeed);
        tempoFields(x(kParamLfoMode) >= 0.5f, kParamLfoSpeed);
        send(kMailboxLfo);
        m.levels[0] = v(kParamVibratoDepth);
        send(kMailboxVibratoDepth);
        connect(kParamVibratoJack, kParamVibratoDepth, kJackInVibrato);
    }

    // The effects door switches chorus and delay, each only while its
    // dry/wet is not 0.
    void effects()
    {
        const bool door = x(kParamEffectsDoor) >= 0.5f;
        m.chorusRate = v(kParamChorusRate);
        m.chorusDepth = v(kParamChorusDepth);
        m.wetLevel = v(kParamChorusDryWet);
        m.chorusMode = 0;
        m.flag = door && x(kParamChorusDryWet) != 0.0f ? 1 : 0;
        send(kMailboxChorus);
        const bool synced = x(kParamDelayMode) >= 0.5f;
        tempoFields(synced, kParamDelayTimeLeft);
        if (synced)
            m.delaySyncRight = static_cast<long>(ParamToSyncLfo(x(kParamDelayTimeRight)));
        else
            m.tempoMultiplier = 1;
        m.delayTimeLeft = v(kParamDelayTimeLeft);
        m.delayTimeRight = v(kParamDelayTimeRight);
        m.delayFeedbackLeft = v(kParamDelayFeedbackLeft);
        m.delayFeedbackRight = v(kParamDelayFeedbackRight);
        m.flag = door && x(kParamDelayDryWet) != 0.0f ? 1 : 0;
        m.wetLevel = v(kParamDelayDryWet);
        send(kMailboxDelay);
    }

    void step()
    {
        m.stepIndex = index - kParamSeqStep1;
        m.stepValue = v(index);
        m.flag = plugin.fPresetLoading ? 1 : 0;
        send(kMailboxSeqStep);
    }

    void seq()
    {
        m.rate = v(kParamSeqRate);
        const bool synced = x(kParamSeqMidiSync) >= 0.5f;
        tempoFields(synced, kParamSeqRate);
        if (!synced)
            m.tempoMultiplier = 1;
        m.flag = x(kParamSeqStepSize) < 0.5f ? 1 : 0;
        m.sequencerSelect = on(x(kParamSeqRandom));
        m.stepGate = third(x(kParamSeqBus3Mode));
        m.channelValue = on(x(kParamSeqTrigMode));
        m.levels[0] = v(kParamSeqFmAmount);
        m.levels[1] = v(kParamSeqPwmAmount);
        m.pulseWidth = v(kParamSeqPulseWidth);
        send(kMailboxSequencer);
    }

    void porta()
    {
        m.legato = on(x(kParamPlayingMode));
        m.portamentoOn = on(x(kParamPortamento));
        m.flag = 0;
        m.portamentoTime = v(kParamPortamentoTime);
        send(kMailboxPortamento);
    }

    void extIn()
    {
        m.levels[0] = v(kParamExtAudioAmount);
        send(kMailboxExternalIn);
    }

    void bend()
    {
        m.bend = v(kParamPitchBend);
        send(kMailboxBend);
    }

    void wheel()
    {
        m.modWheel = v(kParamModWheel);
        send(kMailboxModWheel);
    }

    void master()
    {
        m.fine = v(kParamGeneralTune);
        m.gain = v(kParamGeneralVolume);
        send(kMailboxMaster);
    }

    void envStart() { send(x(kParamEnvStart) > 0.5f ? kMailboxGatesOn : kMailboxGatesOff); }

    void envTrig() { plugin.envelopeTriggerRouting(); }

    void bus()
    {
        m.stepIndex = index - kParamSeqBus1;
        m.stepGate = 2 - third(x(index));
        send(kMailboxSeqBus);
    }

    void seqButtons()
    {
        m.flag = on(x(kParamSeqNextStep));
        send(kMailboxSeqNextStep);
        if (x(kParamSeqReset) >= 0.5f)
            send(kMailboxSeqReset);
        if (x(kParamSeqOnOff) >= 0.5f)
            send(kMailboxSeqOnOff);
    }

    long voiceModeSwitch() const
    {
        static constexpr long kModes[] = {kVoiceModePoly, kVoiceModeUnison, kVoiceModeMono};
        return kModes[third(x(kParamVoiceMode))];
    }

    // Poly and unison spread their voices by the detune knob; mono drifts by
    // it instead.
    void spread(long mode)
    {
        const bool mono = mode == kVoiceModeMono;
        m.fine = v(kParamVoiceDetune);
        send(mono ? kMailboxDrift : kMailboxDetune);
        m.fine = kFixedSpread;
        send(mono ? kMailboxDetune : kMailboxDrift);
    }

    void detune() { spread(voiceModeSwitch()); }

    void voiceMode()
    {
        m.voiceMode = voiceModeSwitch();
        spread(m.voiceMode);
        send(kMailboxVoiceMode);
    }

    void hold()
    {
        m.flag = x(kParamKeyboardHold) < 0.5f ? 1 : 0;
        send(kMailboxHold);
    }

    void sw173()
    {
        m.flag = on(x(kParamPortamentoSwitch));
        send(kMailboxPortamentoSwitch);
    }

    void a440()
    {
        m.flag = on(x(kParamA440));
        send(kMailboxTestTone);
    }

    void bender()
    {
        m.bendRange = v(kParamCoarseBender);
        send(kMailboxBendRange);
    }

    void jack()
    {
        for (const JackRun& run : kJackRuns)
        {
            if (index >= run.first && index <= run.last)
            {
                plug(index, run.input + (index - run.first));
                return;
            }
        }
    }

    void switchJacks() { plugin.switchJackRouting(); }

    // The keyboard repeat clocks from the LFO's shared square in its upper
    // and lower positions (flag 2 and 1), not in the middle one.
    void voices()
    {
        static constexpr long kRepeatModes[] = {1, 0, 2};
        m.flag = kRepeatModes[third(x(kParamKeyboardRepeat))];
        if (m.flag == 0)
            plugin.restoreNormalled(kJackInRepeatClock);
        else
            plugin.connectOutput(kJackOutLfoSharedSquare, kJackInRepeatClock);
        m.voiceCount = static_cast<long>(x(kParamVoiceCount) + 1.0f);
        send(kMailboxVoices);
    }

    void nav() { plugin.selectPosition(index); }

    void curve()
    {
        const long n = index - kParamReloadCurve0;
        std::atomic<bool>& busy = plugin.fCurveBusy[n];
        if (busy.exchange(true, std::memory_order_acquire))
        {
            // The editor is writing these points: reload at the next entry.
            plugin.markPending(index);
            return;
        }
        plugin.fEngine.SetCourbeTracking(n, plugin.getCurrentProgramme()->curves[n], kTrackingCurvePoints);
        busy.store(false, std::memory_order_release);
    }

    void midi() { plugin.fChannelFilter = static_cast<int64_t>(x(kParamMidiChannel)); }

    void none() {}
};

// One row per module group, in the groups' order.
constexpr CVyr7391v::GroupStep::Row CVyr7391v::GroupStep::kRows[kModuleGroupCount] = {
    {ModuleGroup::Osc1, &GroupStep::osc, 0},
    {ModuleGroup::Osc1Mod, &GroupStep::oscMod, 0},
    {ModuleGroup::Osc2, &GroupStep::osc, 1},
    {ModuleGroup::Osc2Mod, &GroupStep::oscMod, 1},
    {ModuleGroup::Osc3, &GroupStep::osc, 2},
    {ModuleGroup::Osc3Mod, &GroupStep::oscMod, 2},
    {ModuleGroup::Filter, &GroupStep::filter, 0},
    {ModuleGroup::Adsr, &GroupStep::adsr, 0},
    {ModuleGroup::Ar, &GroupStep::ar, 0},
    {ModuleGroup::Vca, &GroupStep::vca, 0},
    {ModuleGroup::Mixer, &GroupStep::mixer, 0},
    {ModuleGroup::Reverb, &GroupStep::reverb, 0},
    {ModuleGroup::Follower, &GroupStep::follower, 0},
    {ModuleGroup::Ring, &GroupStep::ring, 0},
    {ModuleGroup::Noise, &GroupStep::noise, 0},
    {ModuleGroup::SampleHold, &GroupStep::sampleHold, 0},
    {ModuleGroup::Vp1, &GroupStep::vp, 0},
    {ModuleGroup::Vp2, &GroupStep::vp, 1},
    {ModuleGroup::Vp3, &GroupStep::vp, 2},
    {ModuleGroup::Vp4, &GroupStep::vp, 3},
    {ModuleGroup::Track1, &GroupStep::track, 0},
    {ModuleGroup::Track2, &GroupStep::track, 1},
    {ModuleGroup::Track3, &GroupStep::track, 2},
    {ModuleGroup::Track4, &GroupStep::track, 3},
    {ModuleGroup::Lfo, &GroupStep::lfo, 0},
    {ModuleGroup::Effects, &GroupStep::effects, 0},
    {ModuleGroup::Step, &GroupStep::step, 0},
    {ModuleGroup::Seq, &GroupStep::seq, 0},
    {ModuleGroup::Porta, &GroupStep::porta, 0},
    {ModuleGroup::ExtIn, &GroupStep::extIn, 0},
    {ModuleGroup::Bend, &GroupStep::bend, 0},
    {ModuleGroup::Wheel, &GroupStep::wheel, 0},
    {ModuleGroup::Master, &GroupStep::master, 0},
    {ModuleGroup::EnvStart, &GroupStep::envStart, 0},
    {ModuleGroup::EnvTrig, &GroupStep::envTrig, 0},
    {ModuleGroup::None, &GroupStep::none, 0},
    {ModuleGroup::Bus, &GroupStep::bus, 0},
    {ModuleGroup::SeqButtons, &GroupStep::seqButtons, 0},
    {ModuleGroup::Detune, &GroupStep::detune, 0},
    {ModuleGroup::Hold, &GroupStep::hold, 0},
    {ModuleGroup::Sw173, &GroupStep::sw173, 0},
    {ModuleGroup::A440, &GroupStep::a440, 0},
    {ModuleGroup::Bender, &GroupStep::bender, 0},
    {ModuleGroup::Jack, &GroupStep::jack, 0},
    {ModuleGroup::SwitchJacks, &GroupStep::switchJacks, 0},
    {ModuleGroup::VoiceMode, &GroupStep::voiceMode, 0},
    {ModuleGroup::Voices, &GroupStep::voices, 0},
    {ModuleGroup::Nav, &GroupStep::nav, 0},
    {ModuleGroup::Curve, &GroupStep::curve, 0},
    {ModuleGroup::Midi, &GroupStep::midi, 0},
};

void CVyr7391v::sendParameterGroup(int index)
{
    static_assert(inGroupOrder(GroupStep::kRows), "one row per module group, in the groups' order");
    const ParameterInfo* info = parameterInfo(index);
    if (info == nullptr)
        return;
    const GroupStep::Row& row = GroupStep::kRows[static_cast<std::size_t>(info->group)];
    GroupStep step{*this, *getCurrentProgramme(), fMailbox, static_cast<float>(fHostTempo), index, row.unit};
    (step.*row.step)();
}

void CVyr7391v::selectPosition(int index)
{
    // The index of the level moves at once with the cached count. With the
    // presets in memory the levels below follow at once with their counts,
    // and a program change's load happens here; otherwise refreshing the
    // counts and the load are left to the loader thread, which reads the
    // tree, and the MIDI that follows waits for it. A load re-applying its
    // programme sets the position itself.
    const ParamProgramme& p = *getCurrentProgramme();
    auto x = [&p](int i) { return vyr::readParameter(p, i); };
    int request = MidiHandOff::kPreset;
    // A tree edit under way uses the position as its cursor: the whole
    // selection then waits for the loader, which reads the selection words
    // once the edit is done.
    fPositionSelections.fetch_add(1);
    struct Leave
    {
        std::atomic<int>& count;
        ~Leave() { count.fetch_sub(1); }
    } const leave{fPositionSelections};
    // A bank or sub-bank select names the place it moved to; the program
    // change that follows loads from that place, found again by its names:
    // the tree may have changed in between (banks added or removed, the
    // position found again by the loaded preset's names).
    const bool select = !fPresetLoading && (index == kParamSelectBank || index == kParamSelectSubBank);
    int levels = 0, earlier = 0;
    if (!fPresetLoading)
    {
        if (index == kParamSelectBank)
            earlier = fSelectedLevels.fetch_or(MidiHandOff::kBank);
        else if (index == kParamSelectSubBank)
            earlier = fSelectedLevels.fetch_or(MidiHandOff::kSubBank);
        else
            levels = fSelectedLevels.exchange(0);
    }
    // A select the audio thread cannot name: the loader names it from the
    // tree, if the tree is still the one it was made in.
    auto unnamed = [this] {
        fSelectedNamed.store(false);
        fSelectedChange.store(ptree != nullptr ? ptree->GetChangeCount() : 0);
    };
    if (fPositionEdits.load() != 0)
    {
        if (index == kParamSelectBank)
            request = MidiHandOff::kBank;
        else if (index == kParamSelectSubBank)
            request = MidiHandOff::kSubBank;
        request |= levels;
        if (select)
            unnamed();
        if (!fPresetLoading && fProgramChangePending.exchange(false))
        {
            request |= MidiHandOff::kLoad;
            if (select)
                fSelectedLevels.store(0);  // the select loads: nothing is left for a program change
        }
        // A load re-applying its programme needs no wait: it set the words.
        fHandOff.leave(request, !fPresetLoading && onAudioThread());
        return;
    }
    if (index == kParamSelectBank)
    {
        fCurrentBank = vyr::selectionPosition(fBankCount, x(kParamSelectBank));
        request = MidiHandOff::kBank;
    }
    else if (index == kParamSelectSubBank)
    {
        fCurrentSubBank = vyr::selectionPosition(fSubBankCount, x(kParamSelectSubBank));
        request = MidiHandOff::kSubBank;
    }
    else
    {
        if ((levels & MidiHandOff::kBank) != 0)
            fCurrentBank = vyr::selectionPosition(fBankCount, x(kParamSelectBank));
        fCurrentPreset = vyr::selectionPosition(fPresetCount, x(kParamSelectPreset));
        request |= levels;
    }
    if (fPresetLoading)
        return;

    const PresetMemory::Reader memory;
    const PresetSnapshot* presets = memory.snapshot();
    // What a select chose is gone: the loader says so and loads nothing.
    bool gone = false;
    if (presets != nullptr)
    {
        const bool named = fSelectedNamed.load();
        if (index == kParamSelectSubBank && earlier != 0 && named)
        {
            // The sub-bank this select's word chose, in the bank an earlier
            // select chose.
            gone = !findSelectedPlace(*presets, earlier, false, true);
        }
        if (index == kParamSelectPreset && levels != 0 && named)
        {
            gone = !findSelectedPlace(*presets, levels, fProgramChangePending.load(), false);
            request = gone ? MidiHandOff::kPreset | levels : 0;
        }
        else if (!gone)
        {
            if ((request & MidiHandOff::kBank) != 0)
                fSubBankCount = presets->subBankCount(fCurrentBank);
            if ((request & (MidiHandOff::kBank | MidiHandOff::kSubBank)) != 0)
            {
                fCurrentSubBank = vyr::selectionPosition(fSubBankCount, x(kParamSelectSubBank));
                fPresetCount = presets->presetCount(fCurrentBank, fCurrentSubBank);
                fCurrentPreset = vyr::selectionPosition(fPresetCount, x(kParamSelectPreset));
            }
            request = 0;
        }
        else
        {
            request = 0;
        }
        if (select && !gone)
            nameSelectedPlace(*presets);
    }
    else if (select)
    {
        unnamed();
    }
    if (fProgramChangePending.exchange(false))
    {
        if (select)
            fSelectedLevels.store(0);  // the select loads: nothing is left for a program change
        if (!gone && presets != nullptr && loadFromMemory(*presets))
            return;
        request |= MidiHandOff::kPreset | MidiHandOff::kLoad | levels | (select ? earlier : 0);
    }
    if (request == 0)
        return;
    // Not in memory: the loader thread reads the tree and the preset, and
    // the MIDI that follows waits for it (a host rendering offline waits for
    // it in processEvents).
    fHandOff.leave(request, onAudioThread());
}
