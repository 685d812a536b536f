// The parameter setter's engine step: every module group converts the stored
// values of all its members and sends them through the mailbox codes, then
// makes or breaks the group's cable connections. Runs with the engine gate
// held, on the setter's thread; bounded work, no allocation.
#include "ConversionCurves.h"
#include "ParameterTable.h"
#include "Vyr7391v.h"

#include <cmath>

namespace
{
using vyr::ModuleGroup;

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
} // namespace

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
        const int fine = 1 + 8 * k, coarse = 2 + 8 * k, range = 118 + 2 * k;
        m.oscillatorIndex = k;
        m.pulseWidth = k == 0 ? 0.499f : ParamToWidth(x(k == 1 ? 8 : 16));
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
            if (x(119) < 0.5f)
            {
                m.syncMode = 0;
                restoreNormalled(5);
            }
            else
            {
                m.syncMode = 1;
                connectOutput(9, 5);
            }
        }
        else
        {
            m.syncMode = 0;
        }
        sendParametrage(3);
        break;
    }
    case ModuleGroup::Osc1Mod:
    case ModuleGroup::Osc2Mod:
    case ModuleGroup::Osc3Mod:
    {
        const int k = info->group == ModuleGroup::Osc1Mod ? 0 : (info->group == ModuleGroup::Osc2Mod ? 1 : 2);
        m.oscillatorIndex = k;
        for (int i = 0; i < 4; ++i)
            m.levels[i] = ParamToAmount(x(3 + 8 * k + i));
        m.levels[4] = ParamToAmount(x(7 + 8 * k));
        sendParametrage(4);
        for (int i = 0; i < 4; ++i)
            GestionConnection(x(178 + 5 * k + i), x(3 + 8 * k + i), 6 * k + i);
        GestionConnection(x(182 + 5 * k), x(7 + 8 * k), 6 * k + 4);
        break;
    }
    case ModuleGroup::Filter:
    {
        m.cutoffFrequency = ParamToCoarseFreqFiltre(x(25)) * ParamToFineTune(x(24));
        m.notchRatio = ParamToNotchFreq(x(27));
        m.filterAux = 0.0f;
        m.resonance = ParamToResonnanceFiltre(x(26));
        const float t = x(124);
        m.filterType = t < 0.2f ? 10 : (t < 0.4f ? 7 : (t < 0.6f ? 5 : (t < 0.8f ? 6 : 12)));
        if (m.filterType == 12)
            m.resonance = ParamToResonnanceFiltreLadder(x(26));
        sendParametrage(5);
        for (int i = 0; i < 5; ++i)
            m.levels[i] = ParamToAmount(x(28 + i));
        sendParametrage(6);
        // The tuned FM amount goes to the engine as one ninth, and the stored
        // amount takes the setter's snap again (its jack may have changed).
        m.levels[0] = TunedAmountToEngine(x(33), x(198));
        {
            // Re-stored only when the snap changes it: an unconditional write
            // could put back an older value over a change another thread just
            // stored.
            const float amount = x(33);
            if (SnapTunedAmount(vyr::sanitiseParameter(vyr::kParamFilterFm1Amount, amount), x(198)) != amount)
                vyr::storeParameter(*getCurrentProgramme(), vyr::kParamFilterFm1Amount, amount);
        }
        m.levels[1] = ParamToAmount(x(34));
        m.levels[2] = ParamToAmount(x(35));
        sendParametrage(7);
        for (int i = 0; i < 7; ++i)
            GestionConnection(x(193 + i), x(28 + i), 18 + i);
        GestionConnection(x(200), x(35), 25);
        break;
    }
    case ModuleGroup::Adsr:
        m.envelopeTimes[0] = ParamToEnvAttack(x(36));
        m.envelopeTimes[1] = ParamToEnvDecay(x(37));
        m.envelopeTimes[2] = ParamToEnvRelease(x(39));
        m.envelopeTimes[3] = x(38);
        sendParametrage(1);
        break;
    case ModuleGroup::Ar:
        m.envelopeTimes[0] = ParamToEnvAttack(x(40));
        m.envelopeTimes[2] = ParamToEnvRelease(x(41));
        sendParametrage(2);
        break;
    case ModuleGroup::Vca:
        for (int i = 0; i < 4; ++i)
            m.levels[i] = ParamToAmount(x(42 + i));
        m.flag = on(x(207));
        m.channelValue = on(x(208));
        sendParametrage(18);
        for (int i = 0; i < 4; ++i)
            GestionConnection(x(203 + i), x(42 + i), 28 + i);
        break;
    case ModuleGroup::Mixer:
        m.levels[0] = ParamToAmount(x(46));
        m.levels[1] = ParamToAmount(x(47));
        m.levels[2] = ParamToPanoramique(x(48));
        sendParametrage(57);
        GestionConnection(x(209), x(46), 33);
        GestionConnection(x(210), x(47), 34);
        GestionConnection(x(211), 1.0f, 35);
        GestionConnection(x(212), 1.0f, 36);
        GestionConnection(x(213), 1.0f, 32);
        break;
    case ModuleGroup::Reverb:
        m.levels[0] = ParamToAmount(x(49));
        m.levels[1] = ParamToAmount(x(50));
        m.flag = 6;
        sendParametrage(70);
        break;
    case ModuleGroup::Follower:
        m.envelopeTimes[0] = ParamToTempsSuiveur(x(51));
        m.envelopeTimes[3] = 0.5f;
        sendParametrage(51);
        GestionConnection(x(215), x(51), 39);
        break;
    case ModuleGroup::Ring:
        m.levels[0] = ParamToAmount(x(52));
        m.levels[1] = ParamToAmount(x(53));
        m.flag = on(x(128));
        sendParametrage(53);
        GestionConnection(x(216), x(52), 40);
        GestionConnection(x(217), x(53), 41);
        break;
    case ModuleGroup::Noise:
        m.levels[0] = ParamToCutOffNoise(x(54));
        m.levels[1] = ParamToAmount(x(55));
        sendParametrage(32);
        break;
    case ModuleGroup::SampleHold:
        m.levels[0] = ParamToAmount(x(56));
        tempoFields(m, x(142) < 0.5f, x(57), tempo);
        m.rate = ParamToRateSampleHold(x(57));
        sendParametrage(52);
        GestionConnection(x(218), x(56), 42);
        break;
    case ModuleGroup::Vp1:
    case ModuleGroup::Vp2:
    case ModuleGroup::Vp3:
    case ModuleGroup::Vp4:
    {
        const int n = static_cast<int>(info->group) - static_cast<int>(ModuleGroup::Vp1);
        const int mix = 58 + n, lag = 62 + n, am = 66 + n, inverter = 132 + n, link = 128 + n;
        m.flag = on(x(inverter));
        m.channelValue = 0;
        m.channelIndex = 2 * n;
        m.gain = ParamToAmount(1.0f - x(mix));
        m.range = 0;
        sendParametrage(9);
        m.envelopeTimes[0] = ParamToTempsSuiveur(x(lag));
        sendParametrage(67);
        m.channelValue = n == 0 ? 0 : on(x(link));
        sendParametrage(17);
        m.gain = ParamToAmountSym(x(am));
        sendParametrage(16);
        m.channelIndex = 2 * n + 1;
        m.gain = ParamToAmount(x(mix));
        m.range = 0;
        sendParametrage(9);
        m.envelopeTimes[0] = 0.0f;
        sendParametrage(67);
        m.channelValue = 1;
        sendParametrage(17);
        m.gain = ParamToAmountSym(1.0f - x(am));
        sendParametrage(16);
        break;
    }
    case ModuleGroup::Track1:
    case ModuleGroup::Track2:
    case ModuleGroup::Track3:
    case ModuleGroup::Track4:
    {
        const int n = static_cast<int>(info->group) - static_cast<int>(ModuleGroup::Track1);
        const float f = x(78 + n);
        m.channelIndex = n;
        m.levels[0] = ParamToAmountSym(x(70 + n));
        m.envelopeTimes[0] = ParamToTempsSuiveur(x(74 + n));
        tempoFields(m, x(143 + n) >= 0.5f, f, tempo);
        m.rate = f == 0.0f ? 0.0f : ParamToRateSampleHold(f);
        sendParametrage(66);
        break;
    }
    case ModuleGroup::Lfo:
        m.lfoValue2 = 0.5f;
        m.lfoValue3 = ParamToDelaiMs(x(84));
        m.lfoValue4 = 0.1f;
        m.levels[0] = 0.0f;
        m.levels[1] = 0.0f;
        m.levels[2] = ParamToAmount(x(85));
        m.rate = ParamToRateSampleHold(x(82));
        tempoFields(m, x(141) >= 0.5f, x(82), tempo);
        sendParametrage(35);
        m.levels[0] = ParamToAmount(x(83));
        sendParametrage(68);
        GestionConnection(x(239), x(83), 37);
        break;
    case ModuleGroup::Effects:
    {
        const bool door = x(263) >= 0.5f;
        m.chorusRate = ParamToCoarseTuneLfo(x(86));
        m.chorusDepth = x(87) * 0.15f;
        m.wetLevel = ParamToDryWet(x(88));
        m.chorusMode = 0;
        m.flag = door && x(88) != 0.0f ? 1 : 0;
        sendParametrage(34);
        const bool synced = x(138) >= 0.5f;
        tempoFields(m, synced, x(136), tempo);
        if (synced)
            m.delaySyncRight = static_cast<long>(ParamToSyncLfo(x(137)));
        else
            m.tempoMultiplier = 1;
        m.delayTimeLeft = ParamToDelaiMs(x(136));
        m.delayTimeRight = ParamToDelaiMs(x(137));
        m.delayFeedbackLeft = x(89);
        m.delayFeedbackRight = x(90);
        m.flag = door && x(91) != 0.0f ? 1 : 0;
        m.wetLevel = ParamToDryWet(x(91));
        sendParametrage(33);
        break;
    }
    case ModuleGroup::Step:
        m.stepIndex = index - 92;
        m.stepValue = 2.0f * x(index) - 1.0f;
        m.flag = fPresetLoading ? 1 : 0;
        sendParametrage(36);
        break;
    case ModuleGroup::Seq:
    {
        m.rate = ParamToRateSampleHold(x(108));
        const bool synced = x(165) >= 0.5f;
        tempoFields(m, synced, x(108), tempo);
        if (!synced)
            m.tempoMultiplier = 1;
        m.flag = x(163) < 0.5f ? 1 : 0;
        m.sequencerSelect = on(x(164));
        const float gate = x(169);
        m.stepGate = gate < 1.0f / 3.0f ? 0 : (gate < 2.0f / 3.0f ? 1 : 2);
        m.channelValue = on(x(170));
        m.levels[0] = ParamToAmount(x(109));
        m.levels[1] = ParamToAmountSym(x(110));
        m.pulseWidth = ParamToWidthSeq(x(111));
        sendParametrage(37);
        break;
    }
    case ModuleGroup::Porta:
        m.legato = on(x(175));
        m.portamentoOn = on(x(174));
        m.flag = 0;
        m.portamentoTime = ParamToTempsSuiveur(x(112));
        sendParametrage(21);
        break;
    case ModuleGroup::ExtIn:
        m.levels[0] = ParamToAmount(x(113));
        sendParametrage(69);
        break;
    case ModuleGroup::Bend:
        m.bend = 2.0f * x(114) - 1.0f;
        sendParametrage(23);
        break;
    case ModuleGroup::Wheel:
        m.modWheel = x(115);
        sendParametrage(24);
        break;
    case ModuleGroup::Master:
        m.fine = ParamToFineTune(x(117));
        m.gain = ParamTodBGain(x(116));
        sendParametrage(56);
        break;
    case ModuleGroup::EnvStart:
        sendParametrage(x(125) > 0.5f ? 64 : 65);
        break;
    case ModuleGroup::EnvTrig:
        envelopeTriggerRouting();
        break;
    case ModuleGroup::Bus:
    {
        const float v = x(index);
        m.stepIndex = index - 147;
        m.stepGate = v < 1.0f / 3.0f ? 2 : (v < 2.0f / 3.0f ? 1 : 0);
        sendParametrage(41);
        break;
    }
    case ModuleGroup::SeqButtons:
        m.flag = on(x(166));
        sendParametrage(38);
        if (x(167) >= 0.5f)
            sendParametrage(39);
        if (x(168) >= 0.5f)
            sendParametrage(40);
        break;
    case ModuleGroup::Detune:
    case ModuleGroup::VoiceMode:
    {
        const float mode = x(253);
        const long voiceMode = mode < 1.0f / 3.0f ? 2 : (mode < 2.0f / 3.0f ? 1 : 0);
        const bool mono = voiceMode == 0;
        if (info->group == ModuleGroup::VoiceMode)
            m.voiceMode = voiceMode;
        m.fine = x(171);
        sendParametrage(mono ? 55 : 54);
        m.fine = 0.1f;
        sendParametrage(mono ? 54 : 55);
        if (info->group == ModuleGroup::VoiceMode)
            sendParametrage(19);
        break;
    }
    case ModuleGroup::Hold:
        m.flag = x(172) < 0.5f ? 1 : 0;
        sendParametrage(50);
        break;
    case ModuleGroup::Sw173:
        m.flag = on(x(173));
        sendParametrage(71);
        break;
    case ModuleGroup::A440:
        m.flag = on(x(176));
        sendParametrage(49);
        break;
    case ModuleGroup::Bender:
        m.bendRange = x(177);
        sendParametrage(22);
        break;
    case ModuleGroup::Jack:
    {
        long input = -1;
        if (index == 214)
            input = 38;
        else if (index == 219)
            input = 43;
        else if (index >= 223 && index <= 230)
            input = 47 + (index - 223);
        else if (index >= 231 && index <= 234)
            input = 71 + (index - 231);
        else if (index >= 235 && index <= 238)
            input = 55 + (index - 235);
        else if (index == 240)
            input = 70;
        else if (index >= 241 && index <= 250)
            input = 59 + (index - 241);
        else if (index == 251)
            input = 75;
        else if (index == 252)
            input = 76;
        if (input >= 0)
            GestionConnection(x(index), 1.0f, input);
        break;
    }
    case ModuleGroup::SwitchJacks:
        switchJackRouting();
        break;
    case ModuleGroup::Voices:
    {
        const float repeat = x(255);
        if (repeat < 1.0f / 3.0f)
        {
            m.flag = 1;
            connectOutput(42, 69);
        }
        else if (repeat < 2.0f / 3.0f)
        {
            m.flag = 0;
            restoreNormalled(69);
        }
        else
        {
            m.flag = 2;
            connectOutput(42, 69);
        }
        m.voiceCount = static_cast<long>(x(254) + 1.0f);
        sendParametrage(48);
        break;
    }
    case ModuleGroup::Nav:
        selectPosition(index);
        break;
    case ModuleGroup::Curve:
    {
        const long n = index - vyr::kParamReloadCurve0;
        fEngine.SetCourbeTracking(n, getCurrentProgramme()->curves[n], kTrackingCurvePoints);
        break;
    }
    case ModuleGroup::Midi:
        fChannelFilter = static_cast<int64_t>(x(vyr::kParamMidiChannel));
        break;
    case ModuleGroup::None:
        break;
    }
}

void CVyr7391v::selectPosition(int index)
{
    // The index of the level moves at once with the cached count. The audio
    // thread reads no tree and loads no file: refreshing the counts of the
    // levels below and a program change's load are left to the loader
    // thread. A load re-applying its programme sets the position itself.
    const ParamProgramme& p = *getCurrentProgramme();
    const float x = vyr::readParameter(p, index);
    int request = kNavPreset;
    if (index == vyr::kParamSelectBank)
    {
        fCurrentBank = vyr::selectionPosition(fBankCount, x);
        request = kNavBank;
    }
    else if (index == vyr::kParamSelectSubBank)
    {
        fCurrentSubBank = vyr::selectionPosition(fSubBankCount, x);
        request = kNavSubBank;
    }
    else
    {
        fCurrentPreset = vyr::selectionPosition(fPresetCount, x);
    }
    if (fPresetLoading)
        return;
    if (fProgramChangePending.exchange(false))
        request |= kNavLoad;
    fNavRequest.fetch_or(request);
    sem_post(&fLoaderWake);
}
