// Engine lifecycle, sample-rate change, sample queues and getters.
#include "CVyr7391.h"

#include "BorneSignal.h"
#include "MailboxCodes.h"
#include "MoteurInterne.h"

#include <cmath>
#include <cstring>

using namespace vyr;

namespace {
constexpr long kFs = static_cast<long>(kInitSampleRate);

// Hands n queued samples to the host (adding them in the Add form) and moves
// the `rest` samples behind them to the front of the queue.
template<bool Add> void Livre(float* out, float* queue, long n, long rest)
{
    for (long i = 0; i < n; ++i)
        out[i] = Add ? out[i] + queue[i] : queue[i];
    std::memmove(queue, queue + n, static_cast<std::size_t>(rest) * sizeof(float));
}
}  // namespace

// -1 marks an input with no cable, which is the value RetourneConnectionEntree reports; Reset and
// Fin store it again.
CVyr7391::CVyr7391()
{
    for (std::atomic<long>& c : connectionTable_)
        c.store(-1, std::memory_order_relaxed);
}

CVyr7391::~CVyr7391()
{
    Fin();
}

// Fills the records before the modules' Init reads them. The three oscillators share one set of
// sine and power tables from tables_, so Construit must run before this.
void CVyr7391::InitRecords()
{
    // Every record starts with the voice count and block geometry it needs.
    for (long n = 0; n < 3; ++n)
    {
        ParamOscillateur& p = paramOsc_[n];
        p.voiceCount = voiceCount_;
        p.sineLength = tables_.sinus.taille;
        p.sineTable = tables_.sinus.table;
        p.pow10Table = tables_.puiss10.table;
        p.pow10Length = tables_.puiss10.taille;
        p.pow10Low = tables_.puiss10.bas;
        p.pow10High = tables_.puiss10.haut;
        p.pow16Table = tables_.puiss16.table;
        p.pow16Length = tables_.puiss16.taille;
        p.pow16Low = tables_.puiss16.bas;
        p.pow16High = tables_.puiss16.haut;
    }
    // The filter gets the table objects whole, whereas the oscillators get pointer, length and
    // range copied field by field.
    Geometrie(paramFiltre_, voiceCount_);
    paramFiltre_.pow512Table = tables_.puiss512;
    paramFiltre_.pow8Table = tables_.puiss8;
    paramFiltre_.pow10Table = tables_.puiss10;
    paramFiltre_.tanTable = tables_.tangente;
    paramFiltre_.sineTable = tables_.sinus;
    Geometrie(paramAdsr_, voiceCount_);
    Geometrie(paramAr_, voiceCount_);
    Geometrie(paramVca_, voiceCount_);
    Geometrie(paramMixe_, voiceCount_);
    Geometrie(paramNoise_, voiceCount_);
    Geometrie(paramRingMod_, voiceCount_);
    Geometrie(paramSample_, voiceCount_);
    Geometrie(paramSwitch_, voiceCount_);
    Geometrie(paramTracking_, voiceCount_);
    Geometrie(paramSuiveur_, voiceCount_);
    Geometrie(paramDiffusion_, voiceCount_);
    Geometrie(paramLfo_, voiceCount_);
    paramLfo_.sineTableSize = tables_.sinus.taille;
    paramLfo_.sineTable = tables_.sinus.table;
    // The sequencer's voice count is 16 at start, not the engine's.
    Geometrie(paramSequenceur_, 16);
    // The chorus record has no voice count; it gets only the initial rate and the block length.
    paramChorus_.sampleRate = static_cast<float>(kInitSampleRate);
    paramChorus_.blockLength = kBlockLength;
}

long CVyr7391::Init(ParamVyr7391* record)
{
    // A second Init starts from scratch instead of leaking the first one's memory.
    if (allocated_ != 0)
        Fin();
    // allocated_ is set before anything is taken, so a failed Init, or a later one, goes through
    // Fin. initialised_ stays 0 until the very end, so nothing renders a half-built engine.
    allocated_ = 1;
    initialised_ = 0;

    sampleRateKHz_ = static_cast<float>(kInitSampleRate / 1000.0);
    sampleRate_ = static_cast<float>(kInitSampleRate);
    samplePeriod_ = static_cast<float>(1.0 / kInitSampleRate);
    // The DC blocker's pole is 10^(-16/fs). At 44100 Hz that is about 0.999165, so dcOneMinusPole_
    // is about 0.000835. ChgtFreqEch recomputes both.
    dcPole_ = static_cast<float>(std::pow(10.0, -16.0 / kInitSampleRate));
    dcOneMinusPole_ = static_cast<float>(1.0 - std::pow(10.0, -16.0 / kInitSampleRate));
    dcState_ = 0.0f;
    tuneFactor_ = 1.0f;
    masterTarget_ = 1.0f;
    masterLevel_ = 1.0f;
    pan_ = 0.5f;
    voiceCount_ = kInitialVoices;
    requestedVoices_ = kInitialVoices;
    // With no record the engine assumes two output channels.
    channelCount_ = record != nullptr ? record->outputChannelCount : 2;

    // A table failure still lets InitRecords fill the records, but ok then stops every module Init
    // that follows.
    bool ok = tables_.Construit();
    InitRecords();
    // Each loop and each && stops at the first failure, so the modules after it are not
    // initialised; Fin below is still called on all of them.
    for (long n = 0; ok && n < 3; ++n)
        ok = osc_[n].Init(&paramOsc_[n], COscillateur::kCodeVoiceCount, kFs, n + 1) == 0;
    // Every buffer is sized from the fixed limits; an oscillator that asks
    // for other block sizes cannot be driven.
    ok = ok && osc_[0].GetNbrEchSynthese() == kBlockLength && osc_[0].GetNbrEchGarde() == kHistoryLength;
    ok = ok && filtre_.Init(&paramFiltre_, CFiltrage::kInitCode, kFs) == 0;
    ok = ok && adsr_.Init(&paramAdsr_, CAdsr::kCodeVoiceCount, kFs) == 0;
    ok = ok && ar_.Init(&paramAr_, CAdsr::kCodeVoiceCount, kFs) == 0;
    std::memset(voiceBus_, 0, sizeof voiceBus_);
    std::memset(reverbInput_, 0, sizeof reverbInput_);
    ok = ok && vca_.Init(&paramVca_, CVca::kCodeVoiceCount, kFs) == 0;

    std::memset(inputQueue_, 0, sizeof inputQueue_);
    inputPresent_ = 0;
    // With 44-sample blocks the input queue thus lags the host by 88 samples.
    inputWrite_ = 2 * kBlockLength;  // two blocks of silence ahead of the first host sample
    inputRead_ = 0;
    bufferedCount_ = 0;
    std::memset(outputQueueLeft_, 0, sizeof outputQueueLeft_);
    std::memset(outputQueueRight_, 0, sizeof outputQueueRight_);

    ok = ok && delai_.Init(kFs) == 0;
    ok = ok && chorus_.Init(&paramChorus_) == 0;
    ok = ok && mixe_.Init(&paramMixe_, CSuperMixe::kCodeVoiceCount, kFs) == 0;
    ok = ok && noise_.Init(&paramNoise_, CNoise::kCodeVoiceCount, kFs) == 0;
    ok = ok && ringMod_.Init(&paramRingMod_, CRingMod::kCodeVoiceCount, static_cast<float>(kInitSampleRate)) == 0;
    ok = ok && sample_.Init(&paramSample_, CSample::kCodeVoiceCount, kFs) == 0;
    ok = ok && switch_.Init(&paramSwitch_, CSwitch::kCodeVoiceCount, kFs) == 0;
    // All four tracking modules are initialised from the single paramTracking_ record.
    for (long n = 0; ok && n < 4; ++n)
        ok = tracking_[n].Init(&paramTracking_, CTracking::kCodeVoiceCount, kFs) == 0;
    ok = ok && suiveur_.Init(&paramSuiveur_, CSuiveur::kCodeVoiceCount, kFs) == 0;
    ok = ok && diffusion_.Init(&paramDiffusion_, CDiffusion::kInitCode, kFs) == 0;
    ok = ok && lfo_.Init(&paramLfo_, CLfo::kCodeVoiceCount, kFs) == 0;
    ok = ok && sequenceur_.Init(&paramSequenceur_, CSequenceur::kCodeVoiceCount, kFs) == 0;

    if (ok)
    {
        // One allocation holds every engine output for every voice: kEngineOutputTypes x
        // kMaxVoices x kBufferLength floats.
        outputMemory_ = AlloueTableau<float>(kEngineOutputTypes * kMaxVoices * kBufferLength);
        // A null LFO sine table counts as a failure too.
        ok = outputMemory_ != nullptr && lfo_.GetAdrTableSinus() != nullptr;
    }
    if (!ok)
    {
        // Fin frees whatever the modules and tables took and leaves initialised_ at 0, so the
        // output calls hand out no samples.
        Fin();
        return 1;
    }
    // Reset runs before initialised_ is set, so the first rendered block sees idle voices and no
    // cables.
    Reset();
    initialised_ = 1;
    return 0;
}

long CVyr7391::InitLignesRetard(float sampleRate)
{
    // Before a successful Init there are no lines to size.
    if (initialised_ == 0)
        return 1;
    // The chorus result is kept aside so the delay's lines are sized even when the chorus's
    // failed; the OR is non-zero if either failed.
    const long chorus = chorus_.InitLignes(sampleRate);
    return delai_.InitLignes(sampleRate) | chorus;
}

void CVyr7391::Reset()
{
    // Every voice's states and settings are forgotten, so all of them are sent again at the next
    // block.
    OublieEtatsDits();
    for (long v = 0; v < kMaxVoices; ++v)
    {
        voiceState_[v] = kVoiceIdle;
        voiceNote_[v] = -1;
        voicePitch_[v] = 64.0f;
        voiceGate_[v] = 0;
        voiceVelocity_[v] = 0.0f;
        aftertouchTarget_[v] = 0.0f;
        aftertouchCurrent_[v] = 0.0f;
        gainA_[v] = 0.0f;
        gainB_[v] = 0.0f;
    }
    for (long n = 0; n < 3; ++n)
    {
        oscPulseWidth_[n] = 0.2f;
        oscSync_[n] = 0;
        oscFixed_[n] = 0;
        oscFrequency_[n] = 261.62f;
    }
    baseFrequency_ = 261.62f;
    kbdModDepth_ = 0.0f;
    levelA_ = 0.0f;
    levelB_ = 0.0f;
    // pan_ survives Reset (Init sets it to 0.5, giving 0.5 on each side); only the left and right
    // gains derived from it are recomputed.
    panLeft_ = 1.0f - pan_;
    panRight_ = pan_;
    DecritSorties();
    filterType_ = kFilterLowPass;
    filterNotch_ = 1.0f;
    filterResonance_ = 1.0f;
    filterCutoff_ = 10000.0f;
    filterGain_ = 1.0f;
    kv1Note_ = 60;
    kv1Scale_ = 0.25f;
    kv4Note_ = 60;
    kv4Scale_ = 1.0f;
    polyFlag_ = 1;
    unisonFlag_ = 0;
    legato_ = 0;
    portamentoAlways_ = 0;
    portamentoSwitch_ = 0;
    glideRate_ = 1.0f;
    wheelCurrent_ = wheelTarget_ = 0.0f;
    bendCurrent_ = bendTarget_ = 0.0f;
    // 1.0594631 is 2^(1/12).
    bendRange_ = 1.0594631f;
    // Coefficients for the 1, 3 and 10 ms smoothing times listed with the fields, at the current
    // rate; ChgtFreqEch recomputes them.
    kBend_ = CoefLissage(1.0, sampleRate_);
    kWheel_ = CoefLissage(3.0, sampleRate_);
    kAftertouch_ = CoefLissage(10.0, sampleRate_);
    kGain_ = CoefLissage(10.0, sampleRate_);
    delayOn_ = 0;
    delayDry_ = 0.0f;
    chorusOn_ = 0;
    chorusDry_ = 0.0f;
    for (std::atomic<long>& c : connectionTable_)
        c.store(-1, std::memory_order_relaxed);
    testTone_ = 0;
    testPhase_ = 0.0f;
    inputGain_ = 1.0f;
    externalActive_.store(0, std::memory_order_relaxed);
    reverbSendLeft_ = 0.0f;
    reverbSendRight_ = 0.0f;
    holdSwitch_ = 0;
    reverbHeld_[0] = reverbHeld_[1] = nullptr;
    repeatMode_ = 0;

    // Keyboard: detune table, note ring and bookkeeping.
    detuneGen_.Init(0.1, 0.9999999);
    ConstruitDesaccord(0.0f);
    for (long i = 0; i < kNoteRingSize; ++i)
    {
        ringNote_[i] = -1;
        ringVelocity_[i] = 0;
    }
    ringWrite_ = ringRead_ = 0;
    // This is the number of blocks in 200 ms. At 44.1 kHz with 44-sample blocks, 44.1 x 200 / 44 =
    // 200.45, truncated to 200.
    phraseBlocks_ = static_cast<long>(sampleRateKHz_ * 200.0f / static_cast<float>(kBlockLength));
    // Starts as if more than phraseBlocks_ blocks had already passed since the reference note.
    blocksSinceReference_ = phraseBlocks_ + 1;
    referenceNote_ = 72;
    allocationMode_ = 1;
    lastVoice_ = 0;
    for (long& h : heldNotes_)
        h = -1;
    heldCount_ = 0;
    soundingCount_ = 0;
}

void CVyr7391::Fin()
{
    // Fin is called on every module whatever Init reached, including from the destructor and from
    // Init's failure path.
    filtre_.Fin();
    for (COscillateur& o : osc_)
        o.Fin();
    adsr_.Fin();
    ar_.Fin();
    vca_.Fin();
    mixe_.Fin();
    ringMod_.Fin();
    sample_.Fin();
    switch_.Fin();
    for (CTracking& t : tracking_)
        t.Fin();
    suiveur_.Fin();
    noise_.Fin();
    lfo_.Fin();
    delai_.Fin();
    chorus_.Fin();
    sequenceur_.Fin();
    diffusion_.Fin();
    outputMemory_.reset();
    // The descriptors pointed into outputMemory_, so they are cleared. GetToucheEnfoncee then
    // finds null data and answers 0.
    for (auto& row : outputDesc_)
        for (BufferAudio& b : row)
            b = BufferAudio{};
    for (auto& row : slots_)
        for (BufferAudio*& s : row)
            s = nullptr;
    for (BufferAudio*& s : portamentoCable_)
        s = nullptr;
    // Cables end with the buffers they pointed at.
    for (std::atomic<long>& c : connectionTable_)
        c.store(-1, std::memory_order_relaxed);
    tables_.Libere();
    // After Fin nothing may render or hand out samples: the output operations
    // see an engine without blocks.
    initialised_ = 0;
    allocated_ = 0;
    // Queued output is dropped; Sortie hands out nothing anyway while initialised_ is 0.
    bufferedCount_ = 0;
}

long CVyr7391::MasqueMarche() const
{
    const long flags[] = {runVca_,     runNoise_,       runRing_,        runSample_,      runSwitch_,
                          runSuiveur_, runLfo_,         runFiltre_,      runOsc_[0],      runOsc_[1],
                          runOsc_[2],  runTracking_[0], runTracking_[1], runTracking_[2], runTracking_[3]};
    // Bit f is set when flag f is non-zero, in the order of flags. For example, with only runVca_
    // and runOsc_[0] on, bits 0 and 8 give 257.
    long m = 0;
    for (long f = 0; f < static_cast<long>(sizeof flags / sizeof flags[0]); ++f)
        if (flags[f] != 0)
            m |= 1L << f;
    return m;
}

void CVyr7391::OublieEtatsDits()
{
    // -1 matches no mask MasqueMarche returns (those are 0 or above), and an invalid Envoi never
    // compares equal, so every message goes out again.
    for (long& e : etatDit_)
        e = -1;
    for (Envoi& e : envoiFiltre_)
        e.valide = false;
    for (auto& row : envoiOsc_)
        for (Envoi& e : row)
            e.valide = false;
}

void CVyr7391::DitEtatVoix(long voice, long state, bool everyModule)
{
    // Forgetting this voice's told mask makes the next block tell its run state again, after the
    // explicit state sent here.
    etatDit_[voice] = -1;
    // Voice-state codes of the modules that run (of all with everyModule);
    // the mixer is always told.
    if (everyModule || runVca_)
        DitEtat(vca_, paramVca_, voice, state);
    DitEtat(mixe_, paramMixe_, voice, state);
    if (everyModule || runNoise_)
        DitEtat(noise_, paramNoise_, voice, state);
    if (everyModule || runRing_)
        DitEtat(ringMod_, paramRingMod_, voice, state);
    if (everyModule || runSample_)
        DitEtat(sample_, paramSample_, voice, state);
    if (everyModule || runSwitch_)
        DitEtat(switch_, paramSwitch_, voice, state);
    for (long n = 0; n < 4; ++n)
        if (everyModule || runTracking_[n])
            DitEtat(tracking_[n], paramTracking_, voice, state);
    if (everyModule || runSuiveur_)
        DitEtat(suiveur_, paramSuiveur_, voice, state);
    if (everyModule || runLfo_)
        DitEtat(lfo_, paramLfo_, voice, state);
    if (everyModule || runFiltre_)
        DitEtat(filtre_, paramFiltre_, voice, state);
    for (long n = 0; n < 3; ++n)
        if (everyModule || runOsc_[n])
            DitEtat(osc_[n], paramOsc_[n], voice, state);
}

void CVyr7391::ReposEnveloppes()
{
    // Flags the reset for NoteOn and PorteDeclencheur. It then idles every one of the kMaxVoices
    // voices in both envelopes, not just the voices in use.
    envelopesReset_ = true;
    for (long v = 0; v < kMaxVoices; ++v)
    {
        // The record's voice field selects the voice the idle code applies to, so it is set before
        // each call.
        paramAdsr_.voice = v;
        adsr_.Parametrage(&paramAdsr_, CAdsr::kCodeVoiceIdle);
        paramAr_.voice = v;
        ar_.Parametrage(&paramAr_, CAdsr::kCodeVoiceIdle);
    }
}

void CVyr7391::ChgtFreqEch(float fs)
{
    // A rate that is not a positive number (0, negative, infinite, NaN) would
    // make the smoothers, the DC blocker and the table phases diverge.
    if (!(fs > 0.0f) || !std::isfinite(fs))
        fs = static_cast<float>(kInitSampleRate);
    sampleRate_ = fs;
    sampleRateKHz_ = fs / 1000.0f;
    samplePeriod_ = 1.0f / fs;
    const double pole = std::pow(10.0, -16.0 / static_cast<double>(fs));
    dcPole_ = static_cast<float>(pole);
    dcOneMinusPole_ = static_cast<float>(1.0 - pole);
    // Before a successful Init only the engine's own rate values change; the modules are not
    // touched.
    if (initialised_ == 0)
        return;

    // All voices go idle and every module, running or not, is told so. Each module then processes
    // one block with those states before any of them gets the new rate.
    ReposEnveloppes();
    for (long v = 0; v < kMaxVoices; ++v)
    {
        voiceState_[v] = kVoiceIdle;
        DitEtatVoix(v, kVoiceIdle, true);
    }

    sequenceur_.GestionSequenceur();
    adsr_.GestionAdsr();
    ar_.GestionAdsr();
    for (COscillateur& o : osc_)
        o.Synthese();
    filtre_.Filtrage();
    mixe_.GestionSuperMixe();
    noise_.GestionNoise();
    suiveur_.GestionSuiveur();
    ringMod_.GestionRingMod();
    sample_.GestionSample();
    switch_.GestionSwitch();
    for (CTracking& t : tracking_)
        t.GestionTracking();
    lfo_.GestionLfo();
    vca_.GestionVca();

    // Every module, the delay, chorus and reverb included, gets the new rate only after that pass.
    filtre_.ChgtFreq(fs);
    for (COscillateur& o : osc_)
        o.ChgtFreq(fs);
    adsr_.ChgtFreq(fs);
    ar_.ChgtFreq(fs);
    vca_.ChgtFreq(fs);
    mixe_.ChgtFreq(fs);
    noise_.ChgtFreq(fs);
    suiveur_.ChgtFreq(fs);
    ringMod_.ChgtFreq(fs);
    sample_.ChgtFreq(fs);
    switch_.ChgtFreq(fs);
    for (CTracking& t : tracking_)
        t.ChgtFreq(fs);
    lfo_.ChgtFreq(fs);
    delai_.ChgtFreq(fs);
    chorus_.ChgtFreq(fs);
    diffusion_.ChgtFreq(fs);
    sequenceur_.ChgtFreq(fs);

    kAftertouch_ = CoefLissage(10.0, fs);
    kWheel_ = CoefLissage(3.0, fs);
    kBend_ = CoefLissage(1.0, fs);
    kGain_ = CoefLissage(10.0, fs);
    // Recomputed from the new rate: at 48 kHz, 48 x 200 / 44 = 218.18, giving 218 blocks.
    phraseBlocks_ = static_cast<long>(sampleRateKHz_ * 200.0f / static_cast<float>(kBlockLength));
}

long CVyr7391::EntreeEchantillons(const float* samples, long count)
{
    if (initialised_ == 0)
        return 0;
    inputPresent_ = 1;
    // A write index behind the read index is inconsistent, so both restart at 0 and drop what was
    // queued.
    if (inputWrite_ < inputRead_)
        inputWrite_ = inputRead_ = 0;
    // count is clamped to 0..kInputQueueCapacity before any index arithmetic.
    if (count > kInputQueueCapacity)
        count = kInputQueueCapacity;
    if (count < 0)
        count = 0;
    // When count no longer fits behind inputWrite_, the unread samples move to the front; with
    // inputRead_ at 100, the queue gains 100 places.
    if (inputWrite_ >= kInputQueueCapacity - count)
    {
        std::memmove(inputQueue_, inputQueue_ + inputRead_,
                     static_cast<std::size_t>(inputWrite_ - inputRead_) * sizeof(float));
        inputWrite_ -= inputRead_;
        inputRead_ = 0;
    }
    // n is the part of count that fits; only n samples are copied or zeroed.
    const long room = kInputQueueCapacity - inputWrite_;
    const long n = count < room ? count : room;
    if (samples != nullptr)
    {
        // A host may pass on infinities or NaN from upstream: they would
        // stick in every filter and smoother they reach.
        for (long i = 0; i < n; ++i)
            inputQueue_[inputWrite_ + i] = BorneSignal(samples[i]);
    }
    else
        std::memset(inputQueue_ + inputWrite_, 0, static_cast<std::size_t>(n) * sizeof(float));
    // The write index advances by count but never past the capacity.
    inputWrite_ = inputWrite_ + count < kInputQueueCapacity ? inputWrite_ + count : kInputQueueCapacity;
    return 0;
}

template<bool Add> long CVyr7391::Sortie(float* left, float* right, long* count, long* more)
{
    // Before Init, or after Fin or a failed Init, no samples render and none are handed out.
    if (initialised_ == 0)
    {
        *count = 0;
        *more = 0;
        return 0;
    }
    // A zero or negative request renders nothing, but *more still reports queued samples.
    if (*count <= 0)
    {
        *count = 0;
        *more = bufferedCount_ > 0 ? 1 : 0;
        return 0;
    }
    // One block is rendered at the end of the queue only when fewer samples are queued than asked.
    // With 44-sample blocks and an empty queue, a request of 30 hands out 30 and keeps 14 (*more
    // 1). A request of 64 hands out only 44 (*more 0).
    if (bufferedCount_ < *count)
    {
        Synthese(outputQueueLeft_ + bufferedCount_, outputQueueRight_ + bufferedCount_);
        bufferedCount_ += kBlockLength;
    }
    const long n = *count < bufferedCount_ ? *count : bufferedCount_;
    *count = n;
    if (n > 0)
    {
        Livre<Add>(left, outputQueueLeft_, n, bufferedCount_ - n);
        // With one channel only left is written; right is left untouched.
        if (channelCount_ == 2)
            Livre<Add>(right, outputQueueRight_, n, bufferedCount_ - n);
        bufferedCount_ -= n;
    }
    *more = bufferedCount_ > 0 ? 1 : 0;
    return 0;
}

long CVyr7391::SortieEchantillons(float* left, float* right, long* count, long* more)
{
    return Sortie<false>(left, right, count, more);
}

long CVyr7391::SortieEchantillonsAdd(float* left, float* right, long* count, long* more)
{
    return Sortie<true>(left, right, count, more);
}

void CVyr7391::ReStart()
{
    // Before Init there are no envelopes or lines to reset.
    if (initialised_ == 0)
        return;
    ReposEnveloppes();
    chorus_.ReStart();
    delai_.ReStart();
    // The queued samples become silence, but bufferedCount_ and the input indices are kept, so the
    // next reads deliver zeros.
    std::memset(outputQueueLeft_, 0, sizeof outputQueueLeft_);
    std::memset(outputQueueRight_, 0, sizeof outputQueueRight_);
    std::memset(inputQueue_, 0, sizeof inputQueue_);
}

void CVyr7391::PanicReStart()
{
    if (initialised_ == 0)
        return;
    // The all-notes-off event must not be lost: when the ring is full, the
    // waiting events are dropped, since this one releases every note anyway.
    if (!EcritAnneau(-1, 0))
    {
        // Setting the read index to the write index empties the ring, so the second write has
        // room.
        ringRead_ = ringWrite_;
        EcritAnneau(-1, 0);
    }
    ReStart();
}

long CVyr7391::GetToucheEnfoncee(long voice) const
{
    // Voix bounds the voice index. Before Init or after Fin the gate has no data and the answer is
    // 0; otherwise a gate counts as down above 0.5.
    const BufferAudio& gate = outputDesc_[kOutGate][Voix(voice)];
    return gate.data != nullptr && gate.data[0] > 0.5f ? 1 : 0;
}

void CVyr7391::SetCourbeTracking(long n, float* curve, long count)
{
    if (n >= 0 && n <= 3)
        tracking_[n].SetCourbe(curve, count);
}

float CVyr7391::GetPositionTracking(long n, long& position) const
{
    (void)position;
    // Indices outside 0..3 give 0, as in GetActifTracking.
    return n >= 0 && n <= 3 ? tracking_[n].GetPosition() : 0.0f;
}

long CVyr7391::GetActifTracking(long n) const
{
    return n >= 0 && n <= 3 ? tracking_[n].OnOff() : 0;
}

long CVyr7391::GetEtatExterne()
{
    // One exchange: a lamp lit by the block rendering at the same time is
    // not lost.
    return externalActive_.exchange(0, std::memory_order_relaxed);
}
