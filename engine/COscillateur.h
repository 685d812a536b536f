// Voltage-controlled audio oscillator: per voice a falling saw, a pulse, a
// triangle, a sine and a sync-position signal, for up to 32 voices.
//
// Saw and pulse are band-limited: the naive waveform goes into a per-voice
// ring and, at every jump, a band-limited step residual is added around the
// jump's exact sub-sample instant. Rendering runs one block ahead of the
// output so that residuals can reach back in time; the outputs lag the
// frequency, pulse-width and modulation inputs by one block.
//
// Threads: Init and Fin on the engine owner's thread; every other call on the
// thread that renders (or serialised with rendering by the caller). Only Init
// allocates; nothing takes locks.
#pragma once

#include "BufferAudio.h"
#include "EtatModule.h"
#include "OutilsSignal.h"
#include "TablesCreneau.h"
#include "Vecteurs.h"

#include <cstdint>

struct ParamOscillateur
{
    long voiceCount;          // voices to render (Init, kCodeVoiceCount)
    long voice;               // voice addressed by kCodeVoice and kCodeVoiceState
    float frequency;          // Hz before modulation (kCodeVoice)
    float pulseWidth;         // 0..0.99 (kCodeVoice)
    long voiceState;          // 16 runs, other: idle (kCodeVoiceState)
    long controlRateOutputs;  // 1: outputs marked control-rate (kCodeVoice)
    long syncMode;            // 0 off, 1 hard, 2 windowed (kCodeVoice)
    long lowRange;            // 1: low range (kCodeLowRange)
    float driftCoefficient;   // kCodeDrift
    float driftAmount;        // kCodeDrift
    float amounts[4];         // kCodeFmAmounts: FM amounts; kCodePwmAmount: [0] is the PWM amount
    long sineLength;          // Init
    float* sineTable;
    float* pow10Table;
    long pow10Length;
    float pow10Low;
    float pow10High;
    float* pow16Table;
    long pow16Length;
    float pow16Low;
    float pow16High;
};

class COscillateur
{
public:
    // Parametrage codes.
    static constexpr long kCodeVoiceCount = 2;
    static constexpr long kCodeVoice = 3;  ///< a voice's frequency, pulse width, sync and rate flag
    static constexpr long kCodeVoiceState = 4;
    static constexpr long kCodeFmAmounts = 5;
    static constexpr long kCodePwmAmount = 6;
    static constexpr long kCodeLowRange = 8;
    static constexpr long kCodeDrift = 9;

    static constexpr std::int64_t kNoPosition = -300000;
    static constexpr long kRing = 256;                       // ring slots per voice
    static constexpr long kLatency = 2 * vyr::kBlockLength;  // rendering runs this far ahead of reading
    static_assert((kRing & (kRing - 1)) == 0, "ring indices wrap with a mask");
    static_assert(kLatency + vyr::kBlockLength + 40 < kRing, "residuals must stay inside the ring");

    COscillateur() = default;
    ~COscillateur() { Fin(); }
    COscillateur(const COscillateur&) = delete;
    COscillateur& operator=(const COscillateur&) = delete;

    // Allocates every voice's rings and buffers; `number` is 1..3 (seeds the
    // random generators). Builds its own tables when the record has none.
    // Returns 0, or 1 when memory is missing.
    long Init(ParamOscillateur* record, long unused, long sampleRate, long number);
    void Fin();
    // Re-tunes to a new sample rate (re-selects the step table); no allocation.
    void ChgtFreq(float sampleRate);
    // One of the codes above; returns 0.
    long Parametrage(ParamOscillateur* record, long code);
    long OnOff() const { return users_.Actif(); }
    // Renders one block for every voice that runs and has a user.
    void Synthese();
    // Types 1 saw, 2 pulse, 3 triangle, 4 sine, 16 sync. Restarts the voice.
    BufferAudio* GetAdrOutput(long type, long voice);
    void LibereAdrOutput(long type, long voice);
    // Types 9..12 FM inputs 1..4, 14 pulse-width modulation, 16 sync (kind 1 only).
    void SetAdrBufferInput(long type, BufferAudio* source, long voice);
    void LibereAdrInput(long type, long voice);
    long GetNbrEchSynthese() const { return vyr::kBlockLength; }
    long GetNbrEchGarde() const { return vyr::kHistoryLength; }
    void ReStart() {}
    // The vector code that renders settled voices side by side, at most what
    // the processor has (the widest after Init); the output is the same with
    // every set. For tests.
    void ChoisitVecteurs(vyr::JeuVecteurs jeu) { jeu_ = vyr::JeuBorne(jeu); }

    // Settled voices rendered side by side at most.
    static constexpr long kEnAttente = 8;

private:
    enum Sortie
    {
        kSaw = 0,
        kPulse,
        kTriangle,
        kSine,
        kSync,
        kOutputs
    };
    enum Entree
    {
        kFm1 = 0,
        kPwm = 4,
        kSyncIn = 5,
        kInputs = 6
    };

    // The fields every block reads come first, side by side, so that a
    // voice's turn touches few cache lines; the rings come last. Voices are
    // laid out on cache-line boundaries (see Init).
    struct ChampsVoix
    {
        long w;      // next ring slot to render
        long state;  // 16 runs
        long users[kOutputs];

        float requested;     // Hz from the engine (kCodeVoice)
        float pwRequested;   // kCodeVoice
        long syncRequested;  // kCodeVoice
        long controlRate;    // kCodeVoice: the flag last given to the outputs

        double f;         // current frequency after drift and FM
        double inc;       // phase step per sample: f / fs
        double s;         // phase: +0.5 down to -0.5 over a period
        double position;  // sub-steps since the period began
        double sineInc;
        float pwSmoothed;
        float pwApplied;
        bool pwPending;
        bool pulseHigh;
        bool restart;
        bool started;
        long syncMode;  // latched

        BufferAudio* inputs[kInputs];
        BufferAudio out[kOutputs];

        double sinePhase;  // in table points
        float triGain;     // audio-range gain b, or low-range fade-in
        float triTarget;   // g
        float lp, dc;
        float leak, dcCoef;

        float saw[kRing];
        float pulse[kRing];
        float triangle[kRing];  // low-range triangle
        float sine[kRing];
        std::int64_t positions[kRing];
    };
    static constexpr long kLigne = 64;  // bytes in a cache line
    struct Voix : ChampsVoix
    {
        char reserve[kLigne - sizeof(ChampsVoix) % kLigne];  // whole lines
    };

    struct Besoins
    {
        bool phase, saw, pulse, triangle, sine, sync;
    };

    static long OutputIndex(long type);
    static long InputIndex(long type);
    // A voice index limited to the `n` voices in use.
    static long Borne(long v, long n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }

    void ConstantesTaux(float fs);
    void ResetVoix(Voix& v);
    void EffaceSorties(Voix& v);
    void CompteModulations();
    void GenereBloc(Voix& v, const Besoins& b);
    void Tete(Voix& v, const Besoins& b);
    void Suite(Voix& v, const Besoins& b, bool update);
    static const BufferAudio* Maitre(const Voix& v);
    void Vide();
    void PistesSse2();
    void PistesAvx();
    void EvenementPiste(long lane, long n);
    template<bool Saw, bool Pulse> void Consomme(Voix& v, const Besoins& b, long lane);
    template<bool Saw, bool Pulse> void AjouteNaifs(Voix& v, long w, long n0, long n1, long lane, float level);
    void BlocRapide(Voix& v, const Besoins& b, long i, bool lowTriangle);
    // BlocRapide with the outputs to render fixed at compile time, so that the
    // sample loop carries no tests of them.
    template<bool Saw, bool Pulse, bool Sync, bool Sine, bool LowTriangle>
    void BlocRapideT(Voix& v, const Besoins& b, long i);
    bool MiseAJour(Voix& v, const Besoins& b, long i);
    void CalculeParametres(Voix& v, const Besoins& b);
    void Redemarre(Voix& v, const Besoins& b);
    void AppliqueLargeur(Voix& v, const Besoins& b);
    void Evenements(Voix& v, const Besoins& b, double& s, double decalage);
    void AjouteResidu(float* ring, long w, double saut, double t) const;
    void CopieSorties(Voix& v, const Besoins& b);
    double Jitter();
    float Puissance16(float x) const;

    vyr::Tableau<unsigned char> memoireVoix_;  // the voices, from a line boundary on
    Voix* voix_ = nullptr;
    vyr::Tableau<float> memory_;            // float outputs: 4 x 32 x (H + N)
    vyr::Tableau<std::int64_t> posMemory_;  // sync outputs: 32 x (H + N)
    vyr::Tableau<float> ownPow16_;          // built here when the record had none

    const float* sine_ = nullptr;
    long sineLength_ = 8192;
    vyr::TableDescr pow16_;

    long number_ = 1;
    long voiceCount_ = 1;
    vyr::CUtilisateurs users_;  // cables reading any output
    long lowRange_ = 0;
    long modulations_ = 0;  // FM and PWM inputs plugged, over all voices
    long r_ = 0;            // read slot, common to all voices

    // Modulation of the block being rendered.
    float fmSum_[vyr::kBlockLength] = {};
    bool fmAudio_ = false;
    bool fmAny_ = false;
    float pwmValue_ = 0.0f;
    float amounts_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float pwmAmount_ = 1.0f;

    // Drift and random generators (logistic maps), per oscillator.
    double driftX_ = 0.2;
    double driftY_ = 0.0;
    float driftCoef_ = 2e-6f;
    float driftAmount_ = 1.0f;
    double startX_ = 0.1;
    double jitterX_ = 0.01;
    double drifted_ = 0.0;  // frequency of the voice being rendered after drift

    // Voices of the block waiting to be rendered side by side (Vide), in
    // voice order, and their phases and positions by sample and lane.
    struct Attente
    {
        long voice;
        Besoins b;
    };
    Attente attente_[kEnAttente] = {};
    long nAttente_ = 0;
    double pisteS_[vyr::kBlockLength][kEnAttente] = {};
    double pisteP_[vyr::kBlockLength][kEnAttente] = {};
    // Lane state while the phases run: phase, position, step and edge.
    double s_[kEnAttente] = {}, p_[kEnAttente] = {}, inc_[kEnAttente] = {}, edge_[kEnAttente] = {};
    int actives_ = 0;  // lanes still running, one bit each
    // A jump noted by a lane: its sample, its time in sub-steps before it,
    // and what it does.
    struct Saut
    {
        enum Genre
        {
            kDescente,     // the pulse falls
            kRetour,       // the phase wraps, the pulse rises
            kRepriseHaut,  // runaway restart, pulse high
            kRepriseBas,   // runaway restart, pulse low
        };
        long n;
        double t;
        Genre genre;
    };
    static constexpr long kGardeSauts = 16;  // jumps handled at one sample at most
    static constexpr long kSautsPiste = 64;
    struct Piste
    {
        double s0, p0;  // phase and position before the block
        float niveau0;  // pulse level before the block
        long arret;     // first sample the lane did not render
        long sauts;     // jumps noted
    };
    Piste pistes_[kEnAttente] = {};
    Saut sauts_[kEnAttente][kSautsPiste] = {};
    vyr::JeuVecteurs jeu_ = vyr::JeuVecteurs::kSse2;

    // Rate constants.
    float fs_ = 44100.0f;
    const vyr::TableCreneau* step_ = nullptr;
    double stepCentre_ = 0.0;  // E / 2
    double subSteps_ = 512.0;  // D
    float k03_ = 0.0f, k2_ = 0.0f, k10_ = 0.0f;
};
