// Step sequencer: 16 steps with a value and a three-state switch each,
// played as 16 in a row or as 8 columns of two rows, in order or in a
// pseudo-random order, advanced by an internal clock (free or tempo rate,
// modulated in rate and gate width) and by trigger inputs. The sequence is
// one for all voices; only the two quantized outputs are per voice.
#pragma once

#include "BufferAudio.h"
#include "EtatModule.h"
#include "OutilsSignal.h"

#include <atomic>

struct ParamSequenceur
{
    long voiceCount;  // voices (Init, kCodeVoiceCount)
    long blockLength;
    long historyLength;
    long stepIndex;   // 0..15 (kCodeStepValue, kCodeStepSwitch)
    long stepFlag;    // kCodeManualStep, kCodeStepValue
    float stepValue;  // kCodeStepValue
    float rate;       // Hz
    float clockFmAmount;
    float clockWidthAmount;
    float gateWidth;
    long sixteenSteps;
    long randomOrder;
    long onOffMode;
    long switchState;  // kCodeStepSwitch, kCodeSettings
    long tempoSync;
    float tempo;
    long tempoMultiplier;
};

class CSequenceur
{
public:
    // Parametrage codes.
    static constexpr long kCodeManualStep = 16;
    static constexpr long kCodeReset = 17;   ///< reset request
    static constexpr long kCodeToggle = 18;  ///< start/stop request
    static constexpr long kCodeVoiceCount = 19;
    static constexpr long kCodeStop = 20;  ///< all notes off or a new voice mode
    static constexpr long kCodeStepValue = 21;
    static constexpr long kCodeStepSwitch = 22;
    static constexpr long kCodeSettings = 23;  ///< clock, gate, order and modes

    static constexpr long kPas = 16;

    // All calls: audio thread, or a thread serialised with rendering, except
    // the lamp getters. Init allocates every buffer; returns 0.
    long Init(ParamSequenceur* record, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamSequenceur* record, long code);
    long OnOff() const { return utilisateurs_.Actif(); }
    // Block routine; the engine calls it in every block.
    void GestionSequenceur();
    // Types 48..57 (values, quantized values, clock, buses, clock gate, first step).
    BufferAudio* GetAdrOutput(long type, long voice);
    void LibereAdrOutput(long type, long voice);
    // Types 32..41 (start/stop, stop, start, width, rate, quantizer A and B,
    // keyboard, step, reset).
    void SetAdrBufferInput(long type, BufferAudio* source, long voice);
    void LibereAdrInput(long type, long voice);
    // Step lamp n = 1..16. Any thread.
    long GetEtat(long step) const;
    // Clock lamp, cleared by the call. Any thread.
    long GetEtatClk();
    void ReStart() {}
    void IncrementPas();

    long PasCourant() const { return pas_; }
    long EnMarche() const { return marche_; }
    double PeriodeBase() const { return periodeBase_; }
    long Division() const { return division_; }

private:
    enum Sortie
    {
        kA,
        kB,
        kQA,
        kQB,
        kHorloge,
        kBus1,
        kBus2,
        kBus3,
        kPorteHorloge,
        kPremier,
        kSorties
    };
    enum Entree
    {
        kMarcheArret,
        kArret,
        kDepart,
        kLargeur,
        kVitesse,
        kQuantA,
        kQuantB,
        kClavier,
        kAvance,
        kRemise,
        kEntrees
    };
    static long SortieDe(long type);
    bool Declencheur(long e) const;
    float Premier(long e) const;
    void Demarre();
    void Arrete();
    void Remet();
    void Verrouille();
    bool EtatPas(long etat) const;
    void PubliePas();
    void CalculeTemps();

    vyr::CBanqueSorties sorties_;
    long voiceCount_ = 1;
    float sampleRate_ = 44100.0f;
    double echParMs_ = 44.1;
    double dureeBlocMs_ = 44.0 / 44.1;
    float k_ = 1.0f;  // 0.1 ms smoother of the A and B values

    long marche_ = 0;
    long demandeBascule_ = 0;
    long demandeRemise_ = 0;
    long pasManuel_ = 0;
    long demandePas_ = 0;
    long porte_ = 0;
    std::atomic<long> lampe_{0};      // clock lamp: set by the block routine, cleared by GetEtatClk
    std::atomic<long> lampesPas_{1};  // bit i: step lamp i + 1 lit; written after every change of step
    std::int32_t repos_ = 0;          // blocks since the stop, 0 while running
    double accumulateur_ = 0.0;       // ms
    double vitesse_ = 1.0;
    double periodeBase_ = 1000.0;
    float largeur_ = 0.5f;
    float profondeurVitesse_ = 0.0f;
    long division_ = 1;
    float profondeurLargeur_ = 1.0f;
    long seize_ = 1;
    long aleatoire_ = 0;
    double x_ = 0.0001;
    long pas_ = 0;
    float valeurs_[kPas] = {};
    long etats_[kPas] = {};
    long modeSwitch_ = 1;
    long modeMarcheArret_ = 1;
    bool dernier_[kEntrees] = {};
    float lisseA_ = 0.0f, lisseB_ = 0.0f;
    float clavier_[vyr::kMaxVoices] = {};
    float clavierVerrou_[vyr::kMaxVoices] = {};

    vyr::CUtilisateurs utilisateurs_;
    long outputUsers_[kSorties] = {};
    long ecrit_[kSorties] = {};
    BufferAudio* inputs_[kEntrees][vyr::kMaxVoices] = {};
};
