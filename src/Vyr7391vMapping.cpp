// The parameter setter's engine step: every module group converts the stored
// values of all its members and sends them through the mailbox codes, then
// makes or breaks the group's cable connections. Runs with the engine gate
// held, on the setter's thread; bounded work, no allocation.
#include "ConversionCurves.h"
#include "JackIds.h"
#include "MailboxCodes.h"
#include "ParameterTable.h"
#include "PresetMemory.h"
#include "Vyr7391v.h"

#include <cmath>

namespace {
using namespace vyr;

long on(float x)
{
    return x >= 0.5f ? 1 : 0;
}

// Tempo fields of a module that may follow the host tempo: the multiplier
// of `rate`'s tempo band at the host tempo while synced, else the free
// 120 BPM (the multiplier then keeps what the mailbox held).
void tempoFields(ParamVyr7391& m, bool synced, float rate, float tempo)
{
    if (synced)
    {
        m.tempoMultiplier = static_cast<long>(ParamToSyncLfo(rate));
        m.tempo = tempo;
        m.tempoSync = 1;
    }
    else
    {
        m.tempo = 120.0f;
        m.tempoSync = 0;
    }
}
}  // namespace

void CVyr7391v::sendParameterGroup(int index)
{
    const vyr::ParameterInfo* info = vyr::parameterInfo(index);
    if (info == nullptr)
        return;
    const ParamProgramme& p = *getCurrentProgramme();
    auto x = [&p](int i) { return vyr::readParameter(p, i); };
    ParamVyr7391& m = fMailbox;
    const float tempo = static_cast<float>(fHostTempo);

    switch (info->group)
    {
    case ModuleGroup::Osc1:
    case ModuleGroup::Osc2:
    case ModuleGroup::Osc3:
    {
        const int k = info->group == ModuleGroup::Osc1 ? 0 : (info->group == ModuleGroup::Osc2 ? 1 : 2);
        const int fine = kParamOsc1FineTune + kOscParamStride * k, coarse = kParamOsc1CoarseTune + kOscParamStride * k,
                  range = kParamOsc1Range + kOscSwitchStride * k;
        m.oscillatorIndex = k;
        m.pulseWidth = k == 0 ? 0.499f : ParamToWidth(x(k == 1 ? kParamOsc2Width : kParamOsc3Width));
        m.fine = ParamToFineTune(x(fine));
        const float r = x(range);
        if (r < 0.2f)
        {
            m.range = 0;
            m.fixedFrequency = ParamToCoarseTuneLfo(x(coarse));
        }
        else
        {
            m.range = r < 0.4f ? 1 : (r < 0.6f ? 2 : (r < 0.8f ? 3 : 4));
            m.fixedFrequency = x(coarse);
        }
        if (k == 0)
        {
            if (x(kParamOsc1Sync) < 0.5f)
            {
                m.syncMode = 0;
                restoreNormalled(kJackInOsc1Sync);
            }
            else
            {
                m.syncMode = 1;
                connectOutput(kJackOutOsc2Sync, kJackInOsc1Sync);
            }
        }
        else
        {
            m.syncMode = 0;
        }
        sendParametrage(kMailboxOscTuning);
        break;
    }
    case ModuleGroup::Osc1Mod:
    case ModuleGroup::Osc2Mod:
    case ModuleGroup::Osc3Mod:
    {
        const int k = info->group == ModuleGroup::Osc1Mod ? 0 : (info->group == ModuleGroup::Osc2Mod ? 1 : 2);
        m.oscillatorIndex = k;
        for (int i = 0; i < 4; ++i)
            m.levels[i] = ParamToAmount(x(kParamOsc1Fm1Amount + kOscParamStride * k + i));
        m.levels[4] = ParamToAmount(x(kParamOsc1PwmAmount + kOscParamStride * k));
        sendParametrage(kMailboxOscModAmounts);
        for (int i = 0; i < 4; ++i)
            GestionConnection(x(kParamOsc1Fm1Jack + kOscJackStride * k + i),
                              x(kParamOsc1Fm1Amount + kOscParamStride * k + i),
                              kJackInOsc1Fm1 + kOscInputStride * k + i);
        GestionConnection(x(kParamOsc1PwmJack + kOscJackStride * k), x(kParamOsc1PwmAmount + kOscParamStride * k),
                          kJackInOsc1Pwm + kOscInputStride * k);
        break;
    }
    case ModuleGroup::Filter:
    {
        m.cutoffFrequency =
            ParamToCoarseFreqFiltre(x(kParamFilterCoarseTune)) * ParamToFineTune(x(kParamFilterFineTune));
        m.notchRatio = ParamToNotchFreq(x(kParamFilterNotch));
        m.filterAux = 0.0f;
        m.resonance = ParamToResonnanceFiltre(x(kParamFilterResonance));
        const float t = x(kParamFilterType);
        m.filterType = t < 0.2f ? kFilterNotch
            : t < 0.4f          ? kFilterBandPass
            : t < 0.6f          ? kFilterHighPass
            : t < 0.8f          ? kFilterLowPass
                                : kFilterLadder;
        if (m.filterType == kFilterLadder)
            m.resonance = ParamToResonnanceFiltreLadder(x(kParamFilterResonance));
        sendParametrage(kMailboxFilter);
        for (int i = 0; i < 5; ++i)
            m.levels[i] = ParamToAmount(x(kParamFilterIn1Amount + i));
        sendParametrage(kMailboxFilterAudioAmounts);
        // The tuned FM amount goes to the engine as one ninth, and the stored
        // amount takes the setter's snap again (its jack may have changed).
        m.levels[0] = TunedAmountToEngine(x(kParamFilterFm1Amount), x(kParamFilterFm1Jack));
        {
            // Re-stored only when the snap changes it: an unconditional write
            // could put back an older value over a change another thread just
            // stored.
            const float amount = x(kParamFilterFm1Amount);
            if (SnapTunedAmount(sanitiseParameter(kParamFilterFm1Amount, amount), x(kParamFilterFm1Jack)) != amount)
                vyr::storeParameter(*getCurrentProgramme(), kParamFilterFm1Amount, amount);
        }
        m.levels[1] = ParamToAmount(x(kParamFilterFm2Amount));
        m.levels[2] = ParamToAmount(x(kParamFilterFm3Amount));
        sendParametrage(kMailboxFilterModAmounts);
        for (int i = 0; i < 7; ++i)
            GestionConnection(x(kParamFilterIn1Jack + i), x(kParamFilterIn1Amount + i), kJackInFilterAudio1 + i);
        GestionConnection(x(kParamFilterFm3Jack), x(kParamFilterFm3Amount), kJackInFilterMod3);
        break;
    }
    case ModuleGroup::Adsr:
        m.envelopeTimes[0] = ParamToEnvAttack(x(kParamEnv1Attack));
        m.envelopeTimes[1] = ParamToEnvDecay(x(kParamEnv1Decay));
        m.envelopeTimes[2] = ParamToEnvRelease(x(kParamEnv1Release));
        m.envelopeTimes[3] = x(kParamEnv1Sustain);
        sendParametrage(kMailboxAdsr);
        break;
    case ModuleGroup::Ar:
        m.envelopeTimes[0] = ParamToEnvAttack(x(kParamEnv2Attack));
        m.envelopeTimes[2] = ParamToEnvRelease(x(kParamEnv2Release));
        sendParametrage(kMailboxAr);
        break;
    case ModuleGroup::Vca:
        for (int i = 0; i < 4; ++i)
            m.levels[i] = ParamToAmount(x(kParamVcaIn1Amount + i));
        m.flag = on(x(kParamVcaMode1));
        m.channelValue = on(x(kParamVcaMode2));
        sendParametrage(kMailboxVca);
        for (int i = 0; i < 4; ++i)
            GestionConnection(x(kParamVcaIn1Jack + i), x(kParamVcaIn1Amount + i), kJackInVca1 + i);
        break;
    case ModuleGroup::Mixer:
        m.levels[0] = ParamToAmount(x(kParamMixerIn1Amount));
        m.levels[1] = ParamToAmount(x(kParamMixerIn2Amount));
        m.levels[2] = ParamToPanoramique(x(kParamMixerPan));
        sendParametrage(kMailboxMixer);
        GestionConnection(x(kParamMixerIn1Jack), x(kParamMixerIn1Amount), kJackInMixer1);
        GestionConnection(x(kParamMixerIn2Jack), x(kParamMixerIn2Amount), kJackInMixer2);
        GestionConnection(x(kParamMixerLeftJack), 1.0f, kJackInMixerLeft);
        GestionConnection(x(kParamMixerRightJack), 1.0f, kJackInMixerRight);
        GestionConnection(x(kParamMixerPanJack), 1.0f, kJackInMixerPan);
        break;
    case ModuleGroup::Reverb:
        m.levels[0] = ParamToAmount(x(kParamReverbLeft));
        m.levels[1] = ParamToAmount(x(kParamReverbRight));
        m.flag = 6;
        sendParametrage(kMailboxReverb);
        break;
    case ModuleGroup::Follower:
        m.envelopeTimes[0] = ParamToTempsSuiveur(x(kParamFollowerAmount));
        m.envelopeTimes[3] = 0.5f;
        sendParametrage(kMailboxFollower);
        GestionConnection(x(kParamFollowerJack), x(kParamFollowerAmount), kJackInFollower);
        break;
    case ModuleGroup::Ring:
        m.levels[0] = ParamToAmount(x(kParamRingIn1Amount));
        m.levels[1] = ParamToAmount(x(kParamRingIn2Amount));
        m.flag = on(x(kParamRingMode));
        sendParametrage(kMailboxRingMod);
        GestionConnection(x(kParamRingIn1Jack), x(kParamRingIn1Amount), kJackInRingMod1);
        GestionConnection(x(kParamRingIn2Jack), x(kParamRingIn2Amount), kJackInRingMod2);
        break;
    case ModuleGroup::Noise:
        m.levels[0] = ParamToCutOffNoise(x(kParamNoiseTimbre));
        m.levels[1] = ParamToAmount(x(kParamNoiseLevel));
        sendParametrage(kMailboxNoise);
        break;
    case ModuleGroup::SampleHold:
        m.levels[0] = ParamToAmount(x(kParamSampleHoldLevel));
        tempoFields(m, x(kParamSampleHoldMode) < 0.5f, x(kParamSampleHoldRate), tempo);
        m.rate = ParamToRateSampleHold(x(kParamSampleHoldRate));
        sendParametrage(kMailboxSampleHold);
        GestionConnection(x(kParamSampleHoldJack), x(kParamSampleHoldLevel), kJackInSampleHold);
        break;
    case ModuleGroup::Vp1:
    case ModuleGroup::Vp2:
    case ModuleGroup::Vp3:
    case ModuleGroup::Vp4:
    {
        const int n = static_cast<int>(info->group) - static_cast<int>(ModuleGroup::Vp1);
        const int mix = kParamVp1Mix + n, lag = kParamVp1Lag + n, am = kParamVp1Am + n, inverter = kParamVp1Invert + n,
                  link = kParamVp2Link - 1 + n;
        m.flag = on(x(inverter));
        m.channelValue = 0;
        m.channelIndex = 2 * n;
        m.gain = ParamToAmount(1.0f - x(mix));
        m.range = 0;
        sendParametrage(kMailboxVpInput);
        m.envelopeTimes[0] = ParamToTempsSuiveur(x(lag));
        sendParametrage(kMailboxVpLag);
        m.channelValue = n == 0 ? 0 : on(x(link));
        sendParametrage(kMailboxVpLink);
        m.gain = ParamToAmountSym(x(am));
        sendParametrage(kMailboxVpGain);
        m.channelIndex = 2 * n + 1;
        m.gain = ParamToAmount(x(mix));
        m.range = 0;
        sendParametrage(kMailboxVpInput);
        m.envelopeTimes[0] = 0.0f;
        sendParametrage(kMailboxVpLag);
        m.channelValue = 1;
        sendParametrage(kMailboxVpLink);
        m.gain = ParamToAmountSym(1.0f - x(am));
        sendParametrage(kMailboxVpGain);
        break;
    }
    case ModuleGroup::Track1:
    case ModuleGroup::Track2:
    case ModuleGroup::Track3:
    case ModuleGroup::Track4:
    {
        const int n = static_cast<int>(info->group) - static_cast<int>(ModuleGroup::Track1);
        const float f = x(kParamTrack1Frequency + n);
        m.channelIndex = n;
        m.levels[0] = ParamToAmountSym(x(kParamTrack1Amount + n));
        m.envelopeTimes[0] = ParamToTempsSuiveur(x(kParamTrack1Smooth + n));
        tempoFields(m, x(kParamTrack1Sync + n) >= 0.5f, f, tempo);
        m.rate = f == 0.0f ? 0.0f : ParamToRateSampleHold(f);
        sendParametrage(kMailboxTracking);
        break;
    }
    case ModuleGroup::Lfo:
        m.lfoValue2 = 0.5f;
        m.lfoValue3 = ParamToDelaiMs(x(kParamVibratoDelay));
        m.lfoValue4 = 0.1f;
        m.levels[0] = 0.0f;
        m.levels[1] = 0.0f;
        m.levels[2] = ParamToAmount(x(kParamLfoAmAmount));
        m.rate = ParamToRateSampleHold(x(kParamLfoSpeed));
        tempoFields(m, x(kParamLfoMode) >= 0.5f, x(kParamLfoSpeed), tempo);
        sendParametrage(kMailboxLfo);
        m.levels[0] = ParamToAmount(x(kParamVibratoDepth));
        sendParametrage(kMailboxVibratoDepth);
        GestionConnection(x(kParamVibratoJack), x(kParamVibratoDepth), kJackInVibrato);
        break;
    case ModuleGroup::Effects:
    {
        const bool door = x(kParamEffectsDoor) >= 0.5f;
        m.chorusRate = ParamToCoarseTuneLfo(x(kParamChorusRate));
        m.chorusDepth = x(kParamChorusDepth) * 0.15f;
        m.wetLevel = ParamToDryWet(x(kParamChorusDryWet));
        m.chorusMode = 0;
        m.flag = door && x(kParamChorusDryWet) != 0.0f ? 1 : 0;
        sendParametrage(kMailboxChorus);
        const bool synced = x(kParamDelayMode) >= 0.5f;
        tempoFields(m, synced, x(kParamDelayTimeLeft), tempo);
        if (synced)
            m.delaySyncRight = static_cast<long>(ParamToSyncLfo(x(kParamDelayTimeRight)));
        else
            m.tempoMultiplier = 1;
        m.delayTimeLeft = ParamToDelaiMs(x(kParamDelayTimeLeft));
        m.delayTimeRight = ParamToDelaiMs(x(kParamDelayTimeRight));
        m.delayFeedbackLeft = x(kParamDelayFeedbackLeft);
        m.delayFeedbackRight = x(kParamDelayFeedbackRight);
        m.flag = door && x(kParamDelayDryWet) != 0.0f ? 1 : 0;
        m.wetLevel = ParamToDryWet(x(kParamDelayDryWet));
        sendParametrage(kMailboxDelay);
        break;
    }
    case ModuleGroup::Step:
        m.stepIndex = index - kParamSeqStep1;
        m.stepValue = 2.0f * x(index) - 1.0f;
        m.flag = fPresetLoading ? 1 : 0;
        sendParametrage(kMailboxSeqStep);
        break;
    case ModuleGroup::Seq:
    {
        m.rate = ParamToRateSampleHold(x(kParamSeqRate));
        const bool synced = x(kParamSeqMidiSync) >= 0.5f;
        tempoFields(m, synced, x(kParamSeqRate), tempo);
        if (!synced)
            m.tempoMultiplier = 1;
        m.flag = x(kParamSeqStepSize) < 0.5f ? 1 : 0;
        m.sequencerSelect = on(x(kParamSeqRandom));
        const float gate = x(kParamSeqBus3Mode);
        m.stepGate = gate < 1.0f / 3.0f ? 0 : (gate < 2.0f / 3.0f ? 1 : 2);
        m.channelValue = on(x(kParamSeqTrigMode));
        m.levels[0] = ParamToAmount(x(kParamSeqFmAmount));
        m.levels[1] = ParamToAmountSym(x(kParamSeqPwmAmount));
        m.pulseWidth = ParamToWidthSeq(x(kParamSeqPulseWidth));
        sendParametrage(kMailboxSequencer);
        break;
    }
    case ModuleGroup::Porta:
        m.legato = on(x(kParamPlayingMode));
        m.portamentoOn = on(x(kParamPortamento));
        m.flag = 0;
        m.portamentoTime = ParamToTempsSuiveur(x(kParamPortamentoTime));
        sendParametrage(kMailboxPortamento);
        break;
    case ModuleGroup::ExtIn:
        m.levels[0] = ParamToAmount(x(kParamExtAudioAmount));
        sendParametrage(kMailboxExternalIn);
        break;
    case ModuleGroup::Bend:
        m.bend = 2.0f * x(kParamPitchBend) - 1.0f;
        sendParametrage(kMailboxBend);
        break;
    case ModuleGroup::Wheel:
        m.modWheel = x(kParamModWheel);
        sendParametrage(kMailboxModWheel);
        break;
    case ModuleGroup::Master:
        m.fine = ParamToFineTune(x(kParamGeneralTune));
        m.gain = ParamTodBGain(x(kParamGeneralVolume));
        sendParametrage(kMailboxMaster);
        break;
    case ModuleGroup::EnvStart:
        sendParametrage(x(kParamEnvStart) > 0.5f ? kMailboxGatesOn : kMailboxGatesOff);
        break;
    case ModuleGroup::EnvTrig:
        envelopeTriggerRouting();
        break;
    case ModuleGroup::Bus:
    {
        const float v = x(index);
        m.stepIndex = index - kParamSeqBus1;
        m.stepGate = v < 1.0f / 3.0f ? 2 : (v < 2.0f / 3.0f ? 1 : 0);
        sendParametrage(kMailboxSeqBus);
        break;
    }
    case ModuleGroup::SeqButtons:
        m.flag = on(x(kParamSeqNextStep));
        sendParametrage(kMailboxSeqNextStep);
        if (x(kParamSeqReset) >= 0.5f)
            sendParametrage(kMailboxSeqReset);
        if (x(kParamSeqOnOff) >= 0.5f)
            sendParametrage(kMailboxSeqOnOff);
        break;
    case ModuleGroup::Detune:
    case ModuleGroup::VoiceMode:
    {
        const float mode = x(kParamVoiceMode);
        const long voiceMode = mode < 1.0f / 3.0f ? 2 : (mode < 2.0f / 3.0f ? 1 : 0);
        const bool mono = voiceMode == 0;
        if (info->group == ModuleGroup::VoiceMode)
            m.voiceMode = voiceMode;
        m.fine = x(kParamVoiceDetune);
        sendParametrage(mono ? kMailboxDrift : kMailboxDetune);
        m.fine = 0.1f;
        sendParametrage(mono ? kMailboxDetune : kMailboxDrift);
        if (info->group == ModuleGroup::VoiceMode)
            sendParametrage(kMailboxVoiceMode);
        break;
    }
    case ModuleGroup::Hold:
        m.flag = x(kParamKeyboardHold) < 0.5f ? 1 : 0;
        sendParametrage(kMailboxHold);
        break;
    case ModuleGroup::Sw173:
        m.flag = on(x(kParamPortamentoSwitch));
        sendParametrage(kMailboxPortamentoSwitch);
        break;
    case ModuleGroup::A440:
        m.flag = on(x(kParamA440));
        sendParametrage(kMailboxTestTone);
        break;
    case ModuleGroup::Bender:
        m.bendRange = x(kParamCoarseBender);
        sendParametrage(kMailboxBendRange);
        break;
    case ModuleGroup::Jack:
    {
        long input = -1;
        if (index == kParamReverbJack)
            input = kJackInReverb;
        else if (index == kParamSampleHoldIn2Jack)
            input = kJackInSampleHoldClock;
        else if (index >= kParamVpIn1Jack && index <= kParamVpIn8Jack)
            input = kJackInVp1 + (index - kParamVpIn1Jack);
        else if (index >= kParamVpAm1Jack && index <= kParamVpAm4Jack)
            input = kJackInVpAm1 + (index - kParamVpAm1Jack);
        else if (index >= kParamTrack1Jack && index <= kParamTrack4Jack)
            input = kJackInTrack1 + (index - kParamTrack1Jack);
        else if (index == kParamLfoInJack)
            input = kJackInLfoAmplitude;
        else if (index >= kParamSeqIn1Jack && index <= kParamSeqIn10Jack)
            input = kJackInSeqFirst + (index - kParamSeqIn1Jack);
        else if (index == kParamPortamentoJack)
            input = kJackInPortamento;
        else if (index == kParamLatchJack)
            input = kJackInLatch;
        if (input >= 0)
            GestionConnection(x(index), 1.0f, input);
        break;
    }
    case ModuleGroup::SwitchJacks:
        switchJackRouting();
        break;
    case ModuleGroup::Voices:
    {
        const float repeat = x(kParamKeyboardRepeat);
        if (repeat < 1.0f / 3.0f)
        {
            m.flag = 1;
            connectOutput(kJackOutLfoSharedSquare, kJackInRepeatClock);
        }
        else if (repeat < 2.0f / 3.0f)
        {
            m.flag = 0;
            restoreNormalled(kJackInRepeatClock);
        }
        else
        {
            m.flag = 2;
            connectOutput(kJackOutLfoSharedSquare, kJackInRepeatClock);
        }
        m.voiceCount = static_cast<long>(x(kParamVoiceCount) + 1.0f);
        sendParametrage(kMailboxVoices);
        break;
    }
    case ModuleGroup::Nav:
        selectPosition(index);
        break;
    case ModuleGroup::Curve:
    {
        const long n = index - kParamReloadCurve0;
        std::atomic<bool>& busy = fCurveBusy[n];
        if (busy.exchange(true, std::memory_order_acquire))
        {
            // The editor is writing these points: reload at the next entry.
            markPending(index);
            break;
        }
        fEngine.SetCourbeTracking(n, getCurrentProgramme()->curves[n], kTrackingCurvePoints);
        busy.store(false, std::memory_order_release);
        break;
    }
    case ModuleGroup::Midi:
        fChannelFilter = static_cast<int64_t>(x(kParamMidiChannel));
        break;
    case ModuleGroup::None:
        break;
    }
}

void CVyr7391v::selectPosition(int index)
{
    // The index of the level moves at once with the cached count. With the
    // presets in memory the levels below follow at once with their counts,
    // and a program change's load happens here; otherwise refreshing the
    // counts and the load are left to the loader thread, which reads the
    // tree. A load re-applying its programme sets the position itself.
    const ParamProgramme& p = *getCurrentProgramme();
    auto x = [&p](int i) { return vyr::readParameter(p, i); };
    int request = kNavPreset;
    if (index == kParamSelectBank)
    {
        fCurrentBank = vyr::selectionPosition(fBankCount, x(kParamSelectBank));
        request = kNavBank;
    }
    else if (index == kParamSelectSubBank)
    {
        fCurrentSubBank = vyr::selectionPosition(fSubBankCount, x(kParamSelectSubBank));
        request = kNavSubBank;
    }
    else
    {
        fCurrentPreset = vyr::selectionPosition(fPresetCount, x(kParamSelectPreset));
    }
    if (fPresetLoading)
        return;

    const PresetMemory::Reader memory;
    const PresetSnapshot* presets = memory.snapshot();
    if (presets != nullptr)
    {
        if (request == kNavBank)
            fSubBankCount = presets->subBankCount(fCurrentBank);
        if (request != kNavPreset)
        {
            fCurrentSubBank = vyr::selectionPosition(fSubBankCount, x(kParamSelectSubBank));
            fPresetCount = presets->presetCount(fCurrentBank, fCurrentSubBank);
            fCurrentPreset = vyr::selectionPosition(fPresetCount, x(kParamSelectPreset));
        }
        request = 0;
    }
    if (fProgramChangePending.exchange(false))
    {
        if (presets != nullptr && loadFromMemory(*presets))
            return;
        request |= kNavPreset | kNavLoad;
    }
    if (request == 0)
        return;
    // Not in memory: an offline render reads the tree and the file here,
    // where its samples depend on nothing else; a live one leaves them to
    // the loader thread. The tree lock is only tried while the engine gate
    // is held (processEvents takes it first when it expects to need it).
    if (onAudioThread() && getCurrentProcessLevel() == kVstProcessLevelOffline)
    {
        const std::unique_lock<std::recursive_mutex> tree(treeLock(), std::try_to_lock);
        if (tree.owns_lock())
        {
            carryOutNavigation(request);
            return;
        }
    }
    if ((request & kNavLoad) != 0)
        fDeferredLoads.fetch_add(1, std::memory_order_relaxed);
    fNavRequest.fetch_or(request);
    sem_post(&fLoaderWake);
}
