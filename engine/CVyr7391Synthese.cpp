// The block renderer: runs the modules in their fixed order and mixes the
// voices into a stereo pair.
#include "CVyr7391.h"

#include "BorneSignal.h"
#include "MoteurInterne.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace vyr;

namespace {

// Below this the DC blocker's state is silence (some 400 dB under full scale).
constexpr float kResiduDc = 1e-20f;

// Produces or clears a single engine output that only exists while it has users.
template<typename Fill> void SortieSimple(BufferAudio& b, long users, long& filled, Fill fill)
{
    if (users > 0)
    {
        DeplaceHistorique(b);
        fill(b.data);
        filled = 1;
    }
    else if (filled != 0)
    {
        EffaceBuffer(b);
        filled = 0;
    }
}

}  // namespace

void CVyr7391::SortiesControle()
{
    // Pitch bend: one smoother step per block.
    Lisse(bendCurrent_, bendTarget_, kBend_);
    const float bend = bendCurrent_;
    SortieSimple(outputDesc_[kOutBend][0], outputUsers_[kOutBend], outputFilled_[kOutBend][0], [bend](float* d) {
        for (long i = 0; i < kBlockLength; ++i)
            d[i] = bend;
    });
    // Mod wheel: smoothed per sample while it has users.
    if (outputUsers_[kOutWheel] > 0)
    {
        BufferAudio& b = outputDesc_[kOutWheel][0];
        DeplaceHistorique(b);
        for (long i = 0; i < kBlockLength; ++i)
        {
            Lisse(wheelCurrent_, wheelTarget_, kWheel_);
            b.data[i] = wheelCurrent_;
        }
        outputFilled_[kOutWheel][0] = 1;
    }
    else if (outputFilled_[kOutWheel][0] != 0)
    {
        wheelCurrent_ = 0.0f;
        outputFilled_[kOutWheel][0] = 0;
        EffaceBuffer(outputDesc_[kOutWheel][0]);
    }
    const float hold = holdSwitch_ != 0 ? 1.0f : 0.0f;
    SortieSimple(outputDesc_[kOutFoot][0], outputUsers_[kOutFoot], outputFilled_[kOutFoot][0], [hold](float* d) {
        for (long i = 0; i < kBlockLength; ++i)
            d[i] = hold;
    });
}

void CVyr7391::EntreeExterne()
{
    BufferAudio& b = outputDesc_[kOutExternal][0];
    if (outputUsers_[kOutExternal] > 0)
    {
        if (inputPresent_ != 0)
        {
            DeplaceHistorique(b);
            // With less than a block queued the block keeps its previous samples.
            if (inputWrite_ - inputRead_ >= kBlockLength)
                for (long i = 0; i < kBlockLength; ++i)
                    b.data[i] = inputQueue_[inputRead_ + i] * inputGain_;
        }
        else
        {
            for (long i = 0; i < kBlockLength; ++i)
                b.data[i] = 0.0f;
        }
        const float s = std::fabs(b.data[0]);
        if (s > 0.1f)
            externalActive_.store(1, std::memory_order_relaxed);
        else if (s < 0.01f)
            externalActive_.store(0, std::memory_order_relaxed);
        outputFilled_[kOutExternal][0] = 1;
    }
    else if (outputFilled_[kOutExternal][0] != 0)
    {
        externalActive_.store(0, std::memory_order_relaxed);
        outputFilled_[kOutExternal][0] = 0;
        EffaceBuffer(b);
    }
    if (inputPresent_ != 0)
    {
        inputRead_ += kBlockLength;
        if (inputRead_ > kInputQueueCapacity)
            inputPresent_ = inputRead_ = inputWrite_ = 0;
    }
}

void CVyr7391::SortiesMixeur()
{
    if (outputUsers_[kOutMixerA] <= 0 && outputUsers_[kOutMixerB] <= 0)
        return;
    for (long v = 0; v < voiceCount_; ++v)
    {
        if (voiceState_[v] != kVoiceRunning)
            continue;
        const long types[2] = {kOutMixerA, kOutMixerB};
        const long slots[2] = {kSlotMixerA, kSlotMixerB};
        const float gains[2] = {gainA_[v], gainB_[v]};
        for (long k = 0; k < 2; ++k)
        {
            BufferAudio& out = outputDesc_[types[k]][v];
            const BufferAudio* in = slots_[slots[k]][v];
            if (outputUsers_[types[k]] > 0 && in != nullptr)
            {
                DeplaceHistorique(out);
                for (long i = 0; i < kBlockLength; ++i)
                    out.data[i] = Flush(in->data[i] * gains[k]);
                outputFilled_[types[k]][v] = 1;
            }
            else if (outputFilled_[types[k]][v] != 0)
            {
                EffaceBuffer(out);
                outputFilled_[types[k]][v] = 0;
            }
        }
    }
}

// Adds one output-mixer input to the voice bus, its gain gliding to its level.
void CVyr7391::AjouteEntreeMixeur(const BufferAudio* in, float& gain, float level, bool settled)
{
    if (in == nullptr)
        return;
    if (settled)
    {
        gain = level;
        for (long i = 0; i < kBlockLength; ++i)
            voiceBus_[i] += in->data[i] * level;
        return;
    }
    for (long i = 0; i < kBlockLength; ++i)
    {
        Lisse(gain, level, kGain_);
        voiceBus_[i] += in->data[i] * gain;
    }
}

void CVyr7391::MixeVoix()
{
    for (long v = 0; v < voiceCount_; ++v)
    {
        if (voiceState_[v] != kVoiceRunning)
            continue;
        if (const BufferAudio* p = slots_[kSlotPan][v])
        {
            for (long i = 0; i < kBlockLength; ++i)
                voiceBus_[i] += p->data[i];
            continue;
        }
        const BufferAudio* a = slots_[kSlotMixerA][v];
        const BufferAudio* b = slots_[kSlotMixerB][v];
        const bool settledA = std::fabs(gainA_[v] - levelA_) <= 0.0001f;
        const bool settledB = std::fabs(gainB_[v] - levelB_) <= 0.0001f;
        if (a != nullptr && b != nullptr && (!settledA || !settledB))
        {
            for (long i = 0; i < kBlockLength; ++i)
            {
                Lisse(gainA_[v], levelA_, kGain_);
                Lisse(gainB_[v], levelB_, kGain_);
                voiceBus_[i] += a->data[i] * gainA_[v] + b->data[i] * gainB_[v];
            }
        }
        else if (a != nullptr && b != nullptr)
        {
            gainA_[v] = levelA_;
            gainB_[v] = levelB_;
            for (long i = 0; i < kBlockLength; ++i)
                voiceBus_[i] += a->data[i] * levelA_ + b->data[i] * levelB_;
        }
        else
        {
            // One input plugged (or none): it adds its own gain times its
            // signal, whatever the other level is.
            AjouteEntreeMixeur(a, gainA_[v], levelA_, settledA);
            AjouteEntreeMixeur(b, gainB_[v], levelB_, settledB);
        }
    }
}

// Last line: a block holding a value that is not a finite number is handed
// out silent, and the output stage's own state that could keep it (DC
// blocker, smoothed gains) starts again from rest.
void CVyr7391::EcarteNonFini(float* left, float* right)
{
    // A sample is finite unless its exponent bits are all set; the test
    // takes no branch per sample.
    constexpr std::uint32_t kExposant = 0x7f800000u;
    std::uint32_t nonFini = 0;
    for (long i = 0; i < kBlockLength; ++i)
    {
        std::uint32_t l, r;
        std::memcpy(&l, left + i, sizeof l);
        std::memcpy(&r, right + i, sizeof r);
        nonFini |= static_cast<std::uint32_t>((l & kExposant) == kExposant) | ((r & kExposant) == kExposant);
    }
    if (nonFini == 0)
        return;
    for (long i = 0; i < kBlockLength; ++i)
        left[i] = right[i] = 0.0f;
    dcState_ = 0.0f;
    panLeft_ = std::isfinite(panLeft_) ? panLeft_ : 0.0f;
    panRight_ = std::isfinite(panRight_) ? panRight_ : 0.0f;
    masterLevel_ = std::isfinite(masterLevel_) ? masterLevel_ : 0.0f;
    for (long v = 0; v < kMaxVoices; ++v)
    {
        gainA_[v] = std::isfinite(gainA_[v]) ? gainA_[v] : 0.0f;
        gainB_[v] = std::isfinite(gainB_[v]) ? gainB_[v] : 0.0f;
    }
}

void CVyr7391::EtageSortie(float* left, float* right)
{
    // DC blocker over the voice mix. Once the mix falls silent its state
    // decays until the flush's rounding holds it at a tiny constant (some
    // 1e-29), which would keep the output from ever reaching zero: while the
    // mix is silent, a state below kResiduDc is taken as 0.
    for (long i = 0; i < kBlockLength; ++i)
    {
        const float x = voiceBus_[i];
        const float dc = Flush(dcOneMinusPole_ * x + dcPole_ * dcState_);
        dcState_ = x == 0.0f && std::fabs(dc) < kResiduDc ? 0.0f : dc;
        voiceBus_[i] = x - dcState_;
    }

    // Reverb: fed by its input jack (voice 0) or by the voice mix.
    const bool sends = reverbSendLeft_ != 0.0f || reverbSendRight_ != 0.0f;
    // The source's descriptor belongs to its producer and is not written here.
    if (const BufferAudio* r = slots_[kSlotReverb][0])
    {
        std::memcpy(reverbInput_, r->data, sizeof reverbInput_);
        if (sends)
            diffusion_.GestionDiffusion(reverbInput_);
    }
    else if (sends)
    {
        diffusion_.GestionDiffusion(voiceBus_);
    }

    // Panner with the delay's and chorus's dry levels.
    float gL = 1.0f - pan_;
    float gR = pan_;
    if (delayOn_ != 0)
    {
        gL *= delayDry_;
        gR *= delayDry_;
    }
    if (chorusOn_ != 0)
    {
        gL *= chorusDry_;
        gR *= chorusDry_;
    }
    if (std::fabs(panLeft_ - gL) > 0.0001f || std::fabs(panRight_ - gR) > 0.0001f)
    {
        for (long i = 0; i < kBlockLength; ++i)
        {
            Lisse(panLeft_, gL, kGain_);
            Lisse(panRight_, gR, kGain_);
            left[i] = panLeft_ * voiceBus_[i];
            right[i] = panRight_ * voiceBus_[i];
        }
    }
    else
    {
        panLeft_ = gL;
        panRight_ = gR;
        for (long i = 0; i < kBlockLength; ++i)
        {
            left[i] = gL * voiceBus_[i];
            right[i] = gR * voiceBus_[i];
        }
    }

    // Direct outputs replace the panner's result.
    const long directSlots[2] = {kSlotLeft, kSlotRight};
    float* directOut[2] = {left, right};
    for (long k = 0; k < 2; ++k)
    {
        bool connected = false;
        for (long v = 0; v < voiceCount_ && !connected; ++v)
            connected = slots_[directSlots[k]][v] != nullptr;
        if (!connected)
            continue;
        float* out = directOut[k];
        for (long i = 0; i < kBlockLength; ++i)
            out[i] = 0.0f;
        for (long v = 0; v < voiceCount_; ++v)
        {
            const BufferAudio* s = slots_[directSlots[k]][v];
            if (s == nullptr || voiceState_[v] != kVoiceRunning)
                continue;
            for (long i = 0; i < kBlockLength; ++i)
                out[i] += s->data[i];
        }
    }

    // Reverb returns.
    const float sendLevels[2] = {reverbSendLeft_, reverbSendRight_};
    for (long k = 0; k < 2; ++k)
    {
        if (sendLevels[k] != 0.0f)
        {
            if (reverbHeld_[k] == nullptr)
                reverbHeld_[k] = diffusion_.GetAdrOutput(k + 1, 0);
            if (reverbHeld_[k] != nullptr)
                for (long i = 0; i < kBlockLength; ++i)
                    directOut[k][i] += reverbHeld_[k]->data[i] * sendLevels[k];
        }
        else if (reverbHeld_[k] != nullptr)
        {
            diffusion_.LibereAdrOutput(k + 1, 0);
            reverbHeld_[k] = nullptr;
        }
    }

    // Effects.
    if (chorusOn_ != 0)
    {
        chorus_.Traitement(voiceBus_, left, right, kBlockLength);
        if (delayOn_ != 0)
            delai_.TraitementStereo(left, right, left, right, kBlockLength);
    }
    else if (delayOn_ != 0)
    {
        delai_.TraitementMono(voiceBus_, left, right, kBlockLength);
    }

    // Before outputs 22 and 21, which cables may carry back into the voices.
    EcarteNonFini(left, right);

    // Outputs 22 (left) and 21 (right), within the rails: a cable from them
    // back to the direct outputs or the voice mix closes a loop whose gain
    // is the number of voices summed.
    const long stereoTypes[2] = {kOutLeft, kOutRight};
    for (long k = 0; k < 2; ++k)
    {
        if (outputUsers_[stereoTypes[k]] <= 0)
            continue;
        BufferAudio& b = outputDesc_[stereoTypes[k]][0];
        DeplaceHistorique(b);
        for (long i = 0; i < kBlockLength; ++i)
            b.data[i] = BorneSignal(directOut[k][i]);
    }

    // Master level.
    if (std::fabs(masterLevel_ - masterTarget_) > 0.0001f)
    {
        for (long i = 0; i < kBlockLength; ++i)
        {
            Lisse(masterLevel_, masterTarget_, kGain_);
            left[i] = Flush(left[i] * masterLevel_);
            right[i] = Flush(right[i] * masterLevel_);
        }
    }
    else
    {
        masterLevel_ = masterTarget_;
        if (masterTarget_ == 0.0f)
        {
            for (long i = 0; i < kBlockLength; ++i)
                left[i] = right[i] = 0.0f;
        }
        else
        {
            for (long i = 0; i < kBlockLength; ++i)
            {
                left[i] *= masterTarget_;
                right[i] *= masterTarget_;
            }
        }
    }

    EcarteNonFini(left, right);
    // The stereo output within the rails too: voices summed, effects and
    // loops closed by cables can each stay finite and still add up beyond
    // them.
#if defined(__SSE2__)
    // Four at a time: the block length is a multiple of four.
    for (long i = 0; i < kBlockLength; i += 4)
    {
        _mm_storeu_ps(left + i, BorneSignal4(_mm_loadu_ps(left + i)));
        _mm_storeu_ps(right + i, BorneSignal4(_mm_loadu_ps(right + i)));
    }
#else
    for (long i = 0; i < kBlockLength; ++i)
    {
        left[i] = BorneSignal(left[i]);
        right[i] = BorneSignal(right[i]);
    }
#endif
}

void CVyr7391::Synthese(float* left, float* right)
{
    if (initialised_ == 0)
        return;

    VideAnneau();
    ++blocksSinceReference_;

    runVca_ = vca_.OnOff();
    runNoise_ = noise_.OnOff();
    runRing_ = ringMod_.OnOff();
    runSample_ = sample_.OnOff();
    runSwitch_ = switch_.OnOff();
    runSuiveur_ = suiveur_.OnOff();
    runLfo_ = lfo_.OnOff();
    runFiltre_ = filtre_.OnOff();
    for (long n = 0; n < 3; ++n)
        runOsc_[n] = osc_[n].OnOff();
    for (long n = 0; n < 4; ++n)
        runTracking_[n] = tracking_[n].OnOff();

    const long runMask = MasqueMarche();

    SortiesControle();
    for (long v = 0; v < voiceCount_; ++v)
        PorteDeclencheur(v);
    envelopesReset_ = false;

    lfo_.GestionLfo();
    sequenceur_.GestionSequenceur();
    adsr_.GestionAdsr();
    ar_.GestionAdsr();

    EntreeExterne();

    for (long v = 0; v < voiceCount_; ++v)
    {
        const bool idle = adsr_.SortieEtat(v) == kEnvelopeIdle && ar_.SortieEtat(v) == kEnvelopeIdle && v != 0
            && (v > 7 || levelA_ == 0.0f);
        if (idle)
        {
            aftertouchCurrent_[v] = aftertouchTarget_[v] = 0.0f;
            if (voiceState_[v] != kVoiceIdle)
            {
                voiceState_[v] = kVoiceIdle;
                DitEtatVoix(v, kVoiceIdle, false);
            }
            continue;
        }
        voiceState_[v] = kVoiceRunning;
        if (etatDit_[v] != runMask)
        {
            DitEtatVoix(v, kVoiceRunning, false);
            etatDit_[v] = runMask;
        }

        BufferAudio& at = outputDesc_[kOutAftertouch][v];
        if (outputUsers_[kOutAftertouch] > 0)
        {
            DeplaceHistorique(at);
            for (long i = 0; i < kBlockLength; ++i)
            {
                Lisse(aftertouchCurrent_[v], aftertouchTarget_[v], kAftertouch_);
                at.data[i] = aftertouchCurrent_[v];
            }
            outputFilled_[kOutAftertouch][v] = 1;
        }
        else if (outputFilled_[kOutAftertouch][v] != 0)
        {
            EffaceBuffer(at);
            outputFilled_[kOutAftertouch][v] = 0;
            aftertouchCurrent_[v] = 0.0f;
        }

        Portamento(v);

        if (runFiltre_)
        {
            paramFiltre_.voice = v;
            paramFiltre_.cutoff = filterCutoff_ * tuneFactor_ * voiceDetune_[v];
            paramFiltre_.resonance = filterResonance_;
            paramFiltre_.gain = filterGain_;
            paramFiltre_.filterType = filterType_;
            paramFiltre_.notchRatio = filterNotch_;
            const float f[4] = {paramFiltre_.cutoff, paramFiltre_.resonance, paramFiltre_.gain,
                                paramFiltre_.notchRatio};
            if (NouvelEnvoi(envoiFiltre_[v], f, paramFiltre_.filterType, 0))
                filtre_.Parametrage(&paramFiltre_, CFiltrage::kCodeVoice);
        }
        for (long n = 0; n < 3; ++n)
        {
            if (!runOsc_[n])
                continue;
            ParamOscillateur& p = paramOsc_[n];
            p.voice = v;
            p.frequency = oscFrequency_[n] * voiceDetune_[v] * tuneFactor_;
            p.pulseWidth = oscPulseWidth_[n];
            p.syncMode = oscSync_[n];
            p.controlRateOutputs = oscFixed_[n];
            const float f[4] = {p.frequency, p.pulseWidth, 0.0f, 0.0f};
            if (NouvelEnvoi(envoiOsc_[n][v], f, p.syncMode, p.controlRateOutputs))
                osc_[n].Parametrage(&p, COscillateur::kCodeVoice);
        }
    }

    for (long n = 0; n < 4; ++n)
        if (runTracking_[n])
            tracking_[n].GestionTracking();
    for (long n = 0; n < 3; ++n)
        if (runOsc_[n])
            osc_[n].Synthese();
    if (runFiltre_)
        filtre_.Filtrage();
    mixe_.GestionSuperMixe();
    if (runNoise_)
        noise_.GestionNoise();
    if (runRing_)
        ringMod_.GestionRingMod();
    if (runSample_)
        sample_.GestionSample();
    if (runSwitch_)
        switch_.GestionSwitch();
    if (runSuiveur_)
        suiveur_.GestionSuiveur();
    if (runVca_)
        vca_.GestionVca();

    SortiesMixeur();

    std::memset(voiceBus_, 0, sizeof voiceBus_);
    if (testTone_ != 0)
    {
        // The phase stays in [0, size): the table's guard point covers i + 1.
        const float* table = lfo_.GetAdrTableSinus();
        const float size = static_cast<float>(lfo_.GetTailleTableSinus());
        const float step = samplePeriod_ * size * 440.0f;
        for (long i = 0; i < kBlockLength; ++i)
        {
            testPhase_ = RamenePhase(testPhase_ + step, size);
            voiceBus_[i] = 0.25f * LitPeriodique(table, testPhase_);
        }
    }

    MixeVoix();
    EtageSortie(left, right);
}
