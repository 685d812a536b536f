// Voltage-controlled multimode filter for up to 32 voices: an input mixer of
// five audio inputs, exponential cutoff modulation from three FM inputs, a
// slow random cutoff drift, and either a second-order filter designed by the
// bilinear transform (types 4 peak, 5 high-pass, 6 low-pass, 7 band-pass,
// 8 high shelf, 9 low shelf, 10 notch, 11 pass-through) or a four-pole
// ladder low-pass (type 12) whose feedback reaches self-oscillation, held in
// check by a peak limiter and started by a noise kick.
//
// Threads: Init and Fin on the engine owner's thread; every other call on the
// rendering thread or serialised with it by the caller. Only Init allocates.
#pragma once

#include "BufferAudio.h"
#include "EtatModule.h"
#include "FiltrageVoies.h"
#include "OutilsSignal.h"

struct ParamFiltrage
{
    long voiceCount;  // voices in use (Init, kCodeVoiceCount)
    long blockLength;
    long historyLength;
    long voice;                   // voice addressed by kCodeVoice and kCodeVoiceState
    long voiceState;              // 16 runs, 18 idle (kCodeVoiceState)
    float cutoff;                 // Hz (kCodeVoice)
    float resonance;              // as sent (kCodeVoice)
    float gain;                   // dB for peak and shelves, spread for others (kCodeVoice)
    float notchRatio;             // notch frequency / cutoff (kCodeVoice)
    long filterType;              // kCodeVoice
    float amounts[5];             // kCodeAudioLevels: input levels; kCodeFmAmounts: FM amounts in 0..2
    float driftCoefficient;       // kCodeDrift
    float driftAmount;            // kCodeDrift
    vyr::TableDescr pow512Table;  // shared tables (Init)
    vyr::TableDescr pow8Table;
    vyr::TableDescr pow10Table;
    vyr::TableDescr tanTable;
    vyr::TableDescr sineTable;
};

class CFiltrage
{
public:
    // Parametrage codes.
    static constexpr long kCodeVoice = 0;  ///< a voice's cutoff, resonance, gain, notch and type
    static constexpr long kCodeAudioLevels = 1;
    static constexpr long kCodeFmAmounts = 2;
    static constexpr long kCodeVoiceState = 4;
    static constexpr long kCodeVoiceCount = 6;
    static constexpr long kCodeDrift = 11;
    // What the engine passes to Init, which reads the record whatever the code.
    static constexpr long kInitCode = 3;

    static constexpr long kInputLag = 10;  // samples the filter reads behind its input mix

    CFiltrage() = default;
    ~CFiltrage() { Fin(); }
    CFiltrage(const CFiltrage&) = delete;
    CFiltrage& operator=(const CFiltrage&) = delete;

    // Allocates every voice's buffers; builds the tables the record lacks.
    // Returns 0, or 1 when memory is missing.
    long Init(ParamFiltrage* record, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    // One of the codes above; returns 0.
    long Parametrage(ParamFiltrage* record, long code);
    long OnOff() const { return users_.Actif(); }
    // Renders one block for every running voice.
    void Filtrage();
    BufferAudio* GetAdrOutput(long voice);
    void LibereAdrOutput(long voice);
    // Types 0..2 FM inputs 1..3, 3..7 audio inputs 1..5.
    void SetAdrBufferInput(long type, BufferAudio* source, long voice);
    void LibereAdrInput(long type, long voice);
    void ReStart() {}
    // Which code runs the voices' sample loops (tests compare them); a mode
    // the processor lacks falls back to the fastest one it has. Init picks
    // the fastest.
    void ChoisitModeVoies(vyr::ModeVoies mode);
    vyr::ModeVoies ModeVoies() const { return mode_; }

private:
    static constexpr long kN = vyr::kBlockLength;
    static constexpr long kH = vyr::kHistoryLength;

    struct Voix
    {
        float mix[kInputLag + kN];          // last 10 mixed samples, then the new block
        float outMem[kH + kN + kInputLag];  // history, block, spare
        BufferAudio out;
        BufferAudio* inputs[8];

        float requested;  // Hz (kCodeVoice)
        double drifted;
        long type;
        long latchedType;
        bool ladder;
        bool latchedLadder;
        float resValue;  // Q of a biquad, feedback of the ladder
        float gain;
        float notch;
        long state;     // 16 runs
        long runState;  // 18: reinitialise at the next block

        // Biquad (coefficients and state live in the lanes' rows, column = voice).
        double lastFc, lastQ, lastGain, lastNotch;
        long lastType;
        double fcCur;
        bool settled;  // this block: the coefficients sit at their targets

        // Ladder.
        double lx[4];
        double ly[4];
        double p[5];
        double nw;  // w^4
        double prevFc;
        double k;  // smoothed feedback
        float peak;
        float scale;
        float scaleTarget;
        long kick;  // blocks of start-up noise left
        float kickPeriod;
        bool glide;         // this block: the cutoff glides sample by sample
        double heldTarget;  // this block: where a large step glides to
    };

    void ConstantesTaux(float fs);
    void VoixBloc(Voix& V, long v);
    // A voice's block set-up (restart, coefficients, start-up kick), then its
    // samples one voice at a time; the lanes take the samples of the voices
    // whose block set-up allows it.
    void BiquadDebut(Voix& V, long v);
    void Biquad(Voix& V, long v, const float* x);
    bool LadderDebut(Voix& V);
    void Ladder(Voix& V, const float* x);
    // With lanes: notes a design voice v's block needs (column v of the
    // design lanes), then designs every noted voice at once.
    void NoteConception(long v, long type, double fc, double q, double gainDb, double notch);
    void ConceptionEnVoies();
    // Whether voice v's coefficients sit at their targets (then they are set to them).
    bool Pose(long v);
    // The second-order voices whose cutoff holds over the block: settled
    // ones with a target that is not finite run here one at a time, the
    // others in the lanes.
    void BiquadEnVoies();
    void LadderEnVoies();
    // Coefficients {b0, b1, b2, a1, a2} of a second-order type at cutoff fc
    // (Hz, already limited) with quality q, gain in dB and notch ratio.
    void CoefficientsBiquad(long type, double fc, double q, double gainDb, double notch, double c[5]) const;
    void CoefficientsLadder(Voix& V, double fc) const;
    double Puissance512(float x) const { return vyr::LitTable(pow512_, x); }
    // 10^(dB / 20), kept for the last level asked.
    double Gain(double gainDb) const;
    double Derive();
    long BlocsKick(float period) const;

    vyr::Tableau<Voix> voix_;
    vyr::Tableau<float> ownTables_;  // power and tangent tables when the record had none
    vyr::TableDescr pow512_;
    vyr::TableDescr tan_;

    long voiceCount_ = 1;
    vyr::CUtilisateurs users_;

    float levels_[5] = {};
    float fmAmounts_[3] = {};
    float fmSum_[kN] = {};
    bool fmControl_ = true;

    double driftX_ = 0.1;
    double driftY_ = 0.0;
    float driftCoef_ = 2e-6f;
    float driftAmount_ = 1.0f;

    float fs_ = 44100.0f;
    double maxFc_ = 0.45 * 44100.0;
    float k03_ = 0.0f, k5_ = 0.0f, k05_ = 0.0f;  // 0.3, 5 and 0.5 ms smoothers

    mutable double gainDb_ = 0.0;  // the last level Gain converted, and its result
    mutable double gainLin_ = 1.0;

    // Voices whose samples run in lanes this block, in lane order.
    vyr::ModeVoies mode_ = vyr::ModeVoies::Sse2;
    long biquadVoix_[vyr::kMaxVoices] = {};
    long biquadCount_ = 0;
    long ladderVoix_[vyr::kMaxVoices] = {};
    long ladderCount_ = 0;
    long conceptionVoix_[vyr::kMaxVoices] = {};  // voices in the design lanes' order
    long conceptionCount_ = 0;
    vyr::Tableau<vyr::VoiesConception> conception_;
    vyr::Tableau<vyr::VoiesBiquad> biquadVoies_;  // one each, aligned for the lanes
    vyr::Tableau<vyr::VoiesLadder> ladderVoies_;
};
