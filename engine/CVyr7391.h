// The synthesis engine: owns every module of the voltage-controlled model,
// the jacks between them, the keyboard and voices, and renders stereo blocks
// of 44 samples for up to 32 voices.
//
// Threads. The engine has no threads and takes no locks; several engines in
// one process are independent (no global state).
//  - Audio thread: EntreeEchantillons, SortieEchantillons, SortieEchantillonsAdd,
//    PanicReStart.
//  - Any thread, but never while a block renders (the caller serialises these
//    with the audio callbacks): Init, Fin, Parametrage (all codes, including
//    note events), ValideConnection, LibereConnectionEntree, SetCourbeTracking,
//    ReStart.
//  - Never the audio thread, serialised likewise: InitLignesRetard.
//  - Any thread, at any time (the editor's lamps): GetEtatExterne,
//    GetClkSequenceur and GetEtatLfo read and clear their flag in one atomic
//    exchange; GetPasSequenceur, GetPositionTracking and GetActifTracking
//    read atomic words.
//  - RetourneConnectionEntree reads an atomic word (the editor's cables).
//  - The other getters (TestFifoSortie, GetToucheEnfoncee, voice
//    inspection) are plain reads: the rendering thread, or a thread
//    serialised with it.
// Rendering allocates nothing, does no I/O and touches no fresh memory: all
// memory is taken and made resident in Init and InitLignesRetard.
#pragma once

#include "BufferAudio.h"
#include "CAdsr.h"
#include "CChorus.h"
#include "CDelai.h"
#include "CDiffusion.h"
#include "CFiltrage.h"
#include "CLfo.h"
#include "CNoise.h"
#include "COscillateur.h"
#include "CRingMod.h"
#include "CSample.h"
#include "CSequenceur.h"
#include "CSuiveur.h"
#include "CSuperMixe.h"
#include "CSwitch.h"
#include "CTracking.h"
#include "CVca.h"
#include "EngineLimits.h"
#include "MailboxCodes.h"
#include "OutilsSignal.h"
#include "ParamVyr7391.h"
#include "TablesPartagees.h"

#include <atomic>
#include <cstdint>
#include <cstring>

class CVyr7391
{
public:
    CVyr7391();
    ~CVyr7391();
    CVyr7391(const CVyr7391&) = delete;
    CVyr7391& operator=(const CVyr7391&) = delete;

    // Initialises at 44100 Hz (the caller then sends code 20 with the host
    // rate). Reads only record->outputChannelCount. 0 on success, 1 when a
    // module could not be initialised; the engine then stays unrenderable.
    // Calling it again first frees what the previous Init took.
    long Init(ParamVyr7391* record);
    // Frees every buffer; the engine renders nothing afterwards.
    void Fin();
    // Init only, before code 20 announces a new sample rate (never the audio
    // thread): sizes the chorus's and the delay's lines for the rate (those
    // of the right length are kept; a lower rate gives memory back) and
    // empties them. 0, or 1 when a line could not grow (it keeps its old
    // length; its longest delays are then read at its far end).
    long InitLignesRetard(float sampleRate);
    // Applies a mailbox code; 0, or 1 when a note event was refused because
    // the note ring is full (the caller keeps it and sends it after the next
    // block).
    long Parametrage(ParamVyr7391* record, long code);

    // Audio thread. Appends count samples (zeros when samples is null).
    long EntreeEchantillons(const float* samples, long count);
    // Audio thread. Hands out up to *count samples, rendering at most one
    // block; *count becomes the number handed out, *more 1 while samples stay
    // queued. The Add form adds into left and right.
    long SortieEchantillons(float* left, float* right, long* count, long* more);
    long SortieEchantillonsAdd(float* left, float* right, long* count, long* more);
    // All notes off (from the next block) and silence of queued output.
    void PanicReStart();
    // The same without the all-notes-off event.
    void ReStart();
    void IdleFonction() {}

    // Jacks: connect output identifier 0..62 to input identifier 0..76.
    // Out-of-range identifiers are refused and record nothing. An input that
    // already has a cable keeps it.
    long ValideConnection(long output, long input);
    void LibereConnectionEntree(long input);
    // The output connected to the input, or -1.
    long RetourneConnectionEntree(long input) const;

    // Engine side of the module protocol (its own outputs and input slots).
    BufferAudio* GetAdrOutput(long type, long voice);
    void LibereAdrOutput(long type, long voice);
    void SetAdrBufferInput(long type, BufferAudio* source, long voice);
    void LibereAdrInput(long type, long voice);

    // Getters.
    long TestFifoSortie() const { return bufferedCount_; }
    long GetToucheEnfoncee(long voice) const;
    void SetCourbeTracking(long n, float* curve, long count);
    float GetPositionTracking(long n, long& position) const;
    long GetActifTracking(long n) const;
    long GetPasSequenceur(long step) const { return sequenceur_.GetEtat(step); }
    long GetClkSequenceur() { return sequenceur_.GetEtatClk(); }
    long GetEtatSuiveur() const { return suiveur_.GetEtat(); }
    long GetEtatLfo() { return lfo_.GetEtat(); }
    long GetEtatExterne();

    // Voice inspection (tests and tools): the voice's note (negative when
    // released), key state (0 off, 1 on, 2 retrigger), block state (16 or 18)
    // and current pitch in semitones.
    long GetNombreVoix() const { return voiceCount_; }
    long GetNoteVoix(long voice) const { return voiceNote_[Voix(voice)]; }
    long GetToucheVoix(long voice) const { return voiceGate_[Voix(voice)]; }
    long GetEtatVoix(long voice) const { return voiceState_[Voix(voice)]; }
    float GetHauteurVoix(long voice) const { return voicePitch_[Voix(voice)]; }
    float GetDesaccordVoix(long voice) const { return voiceDetune_[Voix(voice)]; }
    float GetFrequenceOscillateur(long n) const { return oscFrequency_[n < 0 ? 0 : (n > 2 ? 2 : n)]; }
    float GetLargeurOscillateur(long n) const { return oscPulseWidth_[n < 0 ? 0 : (n > 2 ? 2 : n)]; }
    float GetGlissement() const { return glideRate_; }
    float GetTessitureBend() const { return bendRange_; }
    float GetGainMaitre() const { return masterTarget_; }
    float GetGainEntree() const { return inputGain_; }
    long GetRepetition() const { return repeatMode_; }
    // Blocks the reverb has processed (tests and tools).
    long GetBlocsReverb() const { return diffusion_.Blocks(); }

private:
    // The mailbox codes' settings (CVyr7391Parametrage.cpp).
    struct Reglage;

    static long Voix(long v) { return vyr::VoixBornee(v); }

    // Rendering.
    void Synthese(float* left, float* right);
    void ChgtFreqEch(float fs);
    void DitEtatVoix(long voice, long state, bool everyModule);
    // The modules' run flags of this block as bits, for DitEtatVoix's record.
    long MasqueMarche() const;
    // Every voice's states and settings are sent again at its next block.
    void OublieEtatsDits();
    void ReposEnveloppes();  // every voice of both envelopes idle
    void SortiesControle();
    void EntreeExterne();
    void SortiesMixeur();
    void MixeVoix();
    void AjouteEntreeMixeur(const BufferAudio* in, float& gain, float level, bool settled);
    void EtageSortie(float* left, float* right);
    void EcarteNonFini(float* left, float* right);
    template<bool Add> long Sortie(float* left, float* right, long* count, long* more);

    // Jacks.
    BufferAudio* RechercheAdresseSortie(long output, long voice);
    void LibereAdresseSortie(long output, long voice);
    void InitAdresseEntree(long input, BufferAudio* source, long voice);
    void LibereAdresseEntree(long input, long voice);
    bool OutputIsPerVoice(long type) const;
    void DecritSorties();

    // Keyboard and voices.
    bool EcritAnneau(long note, long velocity);
    void VideAnneau();
    void NoteOn(long note, long velocity, long reference);
    void NoteOff(long note);
    void RelacheTout();  // every voice released, nothing held
    void ResetClavier();
    void ProgPolyphonique(long n);
    void PorteDeclencheur(long voice);
    long EtatPremierePorte(long voice) const;
    void Portamento(long voice);
    void EcritTensions(long voice, float pitch);
    void SortieConstante(long type, long voice, float value);
    void RedemarreLfo(long voice);
    void ConstruitDesaccord(float amount);
    float Premier(long slot, long voice) const;

    void InitRecords();
    void Reset();

    // Engine state.
    long initialised_ = 0;
    long allocated_ = 0;
    long bufferedCount_ = 0;
    float sampleRateKHz_ = 0.0f;
    float sampleRate_ = 0.0f;
    float samplePeriod_ = 0.0f;
    long channelCount_ = 2;
    long holdSwitch_ = 0;
    float tuneFactor_ = 1.0f;
    float masterTarget_ = 1.0f;
    float masterLevel_ = 1.0f;

    // Note ring and keyboard.
    long ringNote_[vyr::kNoteRingSize] = {};
    long ringVelocity_[vyr::kNoteRingSize] = {};
    long ringWrite_ = 0;
    long ringRead_ = 0;
    long phraseBlocks_ = 0;
    long blocksSinceReference_ = 0;
    long referenceNote_ = 72;
    long allocationMode_ = 1;
    long lastVoice_ = 0;
    long heldNotes_[vyr::kHeldNotes] = {};
    long heldCount_ = 0;
    long soundingCount_ = 0;
    long voiceCount_ = vyr::kInitialVoices;
    long requestedVoices_ = vyr::kInitialVoices;
    long polyFlag_ = 1;
    long unisonFlag_ = 0;
    long voiceState_[vyr::kMaxVoices] = {};
    long voiceNote_[vyr::kMaxVoices] = {};
    float voiceVelocity_[vyr::kMaxVoices] = {};
    float voicePitch_[vyr::kMaxVoices] = {};
    long voiceGate_[vyr::kMaxVoices] = {};
    // The envelopes were set idle since the last gate step: a gate still
    // open then has no envelope behind it, and a note that takes its voice
    // closes it for a block before opening it (ReposEnveloppes, NoteOn); a
    // gate the hold switch latched closes too (PorteDeclencheur).
    bool envelopesReset_ = false;
    float voiceDetune_[vyr::kMaxVoices] = {};
    float aftertouchTarget_[vyr::kMaxVoices] = {};
    float aftertouchCurrent_[vyr::kMaxVoices] = {};
    long legato_ = 0;
    long portamentoAlways_ = 0;
    long portamentoSwitch_ = 0;
    float glideRate_ = 1.0f;
    float bendRange_ = 1.0594631f;
    float bendTarget_ = 0.0f;
    float bendCurrent_ = 0.0f;
    float wheelTarget_ = 0.0f;
    float wheelCurrent_ = 0.0f;
    long repeatMode_ = 0;
    float kbdModDepth_ = 0.0f;
    long kv1Note_ = 60;
    float kv1Scale_ = 0.25f;
    long kv4Note_ = 60;
    float kv4Scale_ = 1.0f;
    vyr::CLogistique detuneGen_;

    // Oscillator and filter settings, sent per voice in every block.
    float oscFrequency_[3] = {};
    float oscPulseWidth_[3] = {};
    long oscSync_[3] = {};
    long oscFixed_[3] = {};
    float baseFrequency_ = 261.62f;
    float filterCutoff_ = 10000.0f;
    float filterResonance_ = 1.0f;
    long filterType_ = vyr::kFilterLowPass;
    float filterNotch_ = 1.0f;
    float filterGain_ = 1.0f;

    // Output stage.
    float outputQueueLeft_[vyr::kOutputQueueCapacity] = {};
    float outputQueueRight_[vyr::kOutputQueueCapacity] = {};
    float voiceBus_[vyr::kBlockLength] = {};
    float reverbInput_[vyr::kBlockLength] = {};
    float levelA_ = 0.0f;
    float levelB_ = 0.0f;
    float gainA_[vyr::kMaxVoices] = {};
    float gainB_[vyr::kMaxVoices] = {};
    float pan_ = 0.5f;
    float panLeft_ = 0.5f;
    float panRight_ = 0.5f;
    float dcState_ = 0.0f;
    float dcPole_ = 0.0f;
    float dcOneMinusPole_ = 0.0f;
    float kBend_ = 0.0f;        // 1 ms
    float kWheel_ = 0.0f;       // 3 ms
    float kAftertouch_ = 0.0f;  // 10 ms
    float kGain_ = 0.0f;        // 10 ms: voice gains, pan and master
    float reverbSendLeft_ = 0.0f;
    float reverbSendRight_ = 0.0f;
    BufferAudio* reverbHeld_[2] = {};
    long delayOn_ = 0;
    float delayDry_ = 0.0f;
    long chorusOn_ = 0;
    float chorusDry_ = 0.0f;
    long testTone_ = 0;
    float testPhase_ = 0.0f;

    // External input queue.
    float inputQueue_[vyr::kInputQueueCapacity] = {};
    long inputRead_ = 0;
    long inputWrite_ = 0;
    long inputPresent_ = 0;
    float inputGain_ = 1.0f;
    std::atomic<long> externalActive_{0};  // input lamp: set by rendering, cleared by the editor's read

    // Jacks.
    // Written with the engine serialised, read by the editor at any time.
    std::atomic<long> connectionTable_[vyr::kInputIds] = {};
    vyr::Tableau<float> outputMemory_;  // kEngineOutputTypes x kMaxVoices x kBufferLength
    BufferAudio outputDesc_[vyr::kEngineOutputTypes][vyr::kMaxVoices] = {};
    long outputUsers_[vyr::kEngineOutputTypes] = {};
    long outputFilled_[vyr::kEngineOutputTypes][vyr::kMaxVoices] = {};
    BufferAudio* slots_[vyr::kEngineSlots][vyr::kMaxVoices] = {};
    BufferAudio* portamentoCable_[vyr::kMaxVoices] = {};  // input 75's own source

    // Which modules run in the current block.
    long runVca_ = 0, runNoise_ = 0, runRing_ = 0, runSample_ = 0, runSwitch_ = 0;
    long runSuiveur_ = 0, runLfo_ = 0, runFiltre_ = 0;
    long runOsc_[3] = {};
    long runTracking_[4] = {};
    // Per voice, the run flags (MasqueMarche) of the modules last told that
    // the voice runs, or -1: a module keeps the state it was told, so the
    // message is sent again only when a flag changed or a voice went idle.
    long etatDit_[vyr::kMaxVoices] = {};
    // Per keyboard output and voice, what its history and block hold when
    // each is one value (as bits; a cleared buffer holds +0 in both). A fill
    // with the value both hold changes nothing and is skipped. The keyboard
    // voltages and the velocity are only recorded here while no cable reads
    // them, and written out from here when one asks for the buffer.
    struct Constante
    {
        std::uint32_t histoire = 0;
        std::uint32_t bloc = 0;
        bool histoireConnue = true;
        bool blocConnu = true;
    };
    Constante constantes_[vyr::kEngineOutputTypes][vyr::kMaxVoices] = {};
    void EcritConstante(long type, long voice);
    // The per-voice settings last sent to the filter and to each oscillator
    // (their kCodeVoice), as bits. Those codes only store the record's
    // values, so the same values again change nothing and are not sent.
    struct Envoi
    {
        std::uint32_t valeurs[4] = {};
        long entiers[2] = {};
        bool valide = false;
    };
    // True, and the values recorded, when they differ from the last sent.
    static bool NouvelEnvoi(Envoi& e, const float (&valeurs)[4], long a, long b)
    {
        std::uint32_t bits[4];
        std::memcpy(bits, valeurs, sizeof bits);
        if (e.valide && bits[0] == e.valeurs[0] && bits[1] == e.valeurs[1] && bits[2] == e.valeurs[2]
            && bits[3] == e.valeurs[3] && a == e.entiers[0] && b == e.entiers[1])
            return false;
        std::memcpy(e.valeurs, bits, sizeof bits);
        e.entiers[0] = a;
        e.entiers[1] = b;
        e.valide = true;
        return true;
    }
    Envoi envoiFiltre_[vyr::kMaxVoices] = {};
    Envoi envoiOsc_[3][vyr::kMaxVoices] = {};

    vyr::CTablesPartagees tables_;

    // Modules and their records.
    COscillateur osc_[3];
    CFiltrage filtre_;
    CAdsr adsr_;
    CAdsr ar_;
    CVca vca_;
    CSuperMixe mixe_;
    CNoise noise_;
    CLfo lfo_;
    CSuiveur suiveur_;
    CRingMod ringMod_;
    CSample sample_;
    CSwitch switch_;
    CTracking tracking_[4];
    CDelai delai_;
    CChorus chorus_;
    CDiffusion diffusion_;
    CSequenceur sequenceur_;

    ParamOscillateur paramOsc_[3] = {};
    ParamFiltrage paramFiltre_ = {};
    ParamAdsr paramAdsr_ = {};
    ParamAdsr paramAr_ = {};
    ParamVca paramVca_ = {};
    ParamSuperMixe paramMixe_ = {};
    ParamNoise paramNoise_ = {};
    ParamLfo paramLfo_ = {};
    ParamSuiveur paramSuiveur_ = {};
    ParamRingMod paramRingMod_ = {};
    ParamSample paramSample_ = {};
    ParamSwitch paramSwitch_ = {};
    ParamTracking paramTracking_ = {};
    ParamDelaiSte paramDelai_ = {};
    ParamChorus paramChorus_ = {};
    ParamDiffusion paramDiffusion_ = {};
    ParamSequenceur paramSequenceur_ = {};
};
