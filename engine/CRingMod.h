// Ring modulator: per voice, input A times input B, with the level of B
// cross-fading between plain A and the product. A high-quality mode forms the
// product at twice the rate (both inputs interpolated by a 66-tap low-pass,
// multiplied, filtered and decimated back) so that no alias folds down.
#pragma once

#include "BufferAudio.h"
#include "EtatModule.h"
#include "OutilsSignal.h"
#include "Vecteurs.h"

struct ParamRingMod
{
    long blockLength;
    long historyLength;
    long voiceCount;   // voices in use (Init, kCodeVoiceCount)
    float gainA;       // level of input A (kCodeSettings)
    float gainB;       // amount of the product (kCodeSettings)
    long voice;        // kCodeVoiceState
    long voiceState;   // kCodeVoiceState
    long highQuality;  // non-zero: 2x oversampled (kCodeSettings)
};

class CRingMod
{
public:
    // Parametrage codes.
    static constexpr long kCodeSettings = 34;  ///< gains and quality
    static constexpr long kCodeVoiceCount = 35;
    static constexpr long kCodeVoiceState = 36;

    static constexpr long kLongueurFiltre = 66;
    static constexpr long kFacteur = 2;
    static constexpr long kLongueurPhase = 33;
    // Low-pass FIR for the doubled rate, linear phase (h[65 - n] = h[n]).
    static const double sCoefficients[kLongueurFiltre];

    CRingMod() = default;
    ~CRingMod() { Fin(); }
    CRingMod(const CRingMod&) = delete;
    CRingMod& operator=(const CRingMod&) = delete;

    // All calls: audio thread, or a thread serialised with rendering.
    // Init allocates every buffer for 32 voices; returns 0.
    long Init(ParamRingMod* record, long initCode, float sampleRate);
    void Fin();
    // The product does not depend on the sample rate.
    void ChgtFreq(float /*sampleRate*/) {}
    long Parametrage(ParamRingMod* record, long code);
    long OnOff() const { return utilisateurs_.Actif(); }
    // Block routine.
    void GestionRingMod();
    BufferAudio* GetAdrOutput(long voice);
    void LibereAdrOutput(long voice);
    void SetAdrBufferInput(long type, BufferAudio* source, long voice);
    void LibereAdrInput(long type, long voice);
    void ReStart() {}
    // The vector code the oversampling filters use, at most what the
    // processor has (the widest after Init); the result is the same with
    // every set. For tests.
    void ChoisitVecteurs(vyr::JeuVecteurs jeu) { jeu_ = vyr::JeuBorne(jeu); }

private:
    // The last values written into one filter's delay line, oldest first,
    // kept in double (the sums' precision; the values are floats).
    template<long N> struct Historique
    {
        double d[N];
        void Efface()
        {
            for (double& x : d)
                x = 0.0;
        }
    };
    // Each interpolator reads the 32 values before its newest one; the
    // decimator the 64 before the newest pair, kept as its 32 even and its
    // 32 odd values.
    static constexpr long kHistInterp = kLongueurPhase - 1;
    static constexpr long kHistDecim = (kLongueurFiltre - kFacteur) / kFacteur;
    struct Filtres
    {
        Historique<kHistInterp> a;  // interpolator of input A
        Historique<kHistInterp> b;  // interpolator of input B
        Historique<kHistDecim> pair;
        Historique<kHistDecim> impair;
    };

    void Traitement(long v);
    // Interpolation by 2 of a block: `hist` followed by the block's values.
    static void SurEchantillonnage2(Historique<kHistInterp>& hist, const float* x, float* out0, float* out1,
                                    vyr::JeuVecteurs jeu);
    // Filters and decimates a block of product pairs `a[i]`, `b[i]` by 2.
    static void Decimation(Filtres& f, const float* a, const float* b, float* out, vyr::JeuVecteurs jeu);

    vyr::CBanqueSorties sorties_;
    vyr::CEtatVoix voix_;
    vyr::CUtilisateurs utilisateurs_;
    float gainA_ = 0.0f;
    float gainB_ = 0.0f;
    long highQuality_ = 0;
    vyr::JeuVecteurs jeu_ = vyr::JeuVecteurs::kSse2;
    long ecrit_[vyr::kMaxVoices] = {};
    BufferAudio* inputs_[2][vyr::kMaxVoices] = {};
    vyr::Tableau<Filtres> filtres_;  // per voice
};
