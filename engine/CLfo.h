// The engine's low-frequency oscillator: one sine phase and one triangle core
// for the whole engine, evaluated once per block at a free or a tempo rate.
// Every voice gets its own copy of sine, saw, square and triangle, scaled by a
// per-voice fade-in that restarts at each note (delayed vibrato) and by the
// amplitude-modulation input; one square is shared by all voices as it is.
#pragma once

#include "BufferAudio.h"
#include "EtatModule.h"
#include "OutilsSignal.h"

#include <atomic>

struct ParamLfo
{
    float rate;       // Hz (kCodeSettings)
    float symmetry;   // share of the period the triangle rises (kCodeSettings)
    float fadeTime;   // (kCodeSettings)
    float delayTime;  // ms before the fade-in (kCodeSettings)
    float amDepth;    // depth of the amplitude-modulation input (kCodeSettings)
    float level1;     // further level words (kCodeSettings), not read
    float level2;
    long blockLength;
    long historyLength;
    long voiceState;       // kCodeVoiceState
    long voiceCount;       // voices in use (Init, kCodeVoiceCount)
    long voice;            // voice addressed by kCodeVoiceState and kCodeVoiceRestart
    long tempoSync;        // non-zero: rate from the tempo
    float tempo;           // beats per minute
    long tempoMultiplier;  // cycles per beat (positive) or beats per cycle (negative)
    long sineTableSize;    // points of the sine table passed in
    float* sineTable;      // the engine's shared sine table, or null
};

class CLfo
{
public:
    // Parametrage codes.
    static constexpr long kCodeSettings = 1;  ///< rate, shape, delay, fade, depth and tempo
    static constexpr long kCodeVoiceState = 3;
    static constexpr long kCodeVoiceCount = 5;
    static constexpr long kCodeVoiceRestart = 6;  ///< a note restarts the voice's delay and fade-in

    CLfo() = default;
    ~CLfo() { Fin(); }
    CLfo(const CLfo&) = delete;
    CLfo& operator=(const CLfo&) = delete;

    // All calls: audio thread, or a thread serialised with rendering.
    // Init allocates every buffer for 32 voices and uses the record's sine
    // table when there is one (else builds its own); returns 0.
    long Init(ParamLfo* record, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamLfo* record, long code);
    long OnOff() const { return utilisateurs_.Actif(); }
    // Block routine; the engine calls it in every block.
    void GestionLfo();
    // Types 65 sine, 67 saw, 66 square, 69 triangle (per voice), 70 shared square.
    BufferAudio* GetAdrOutput(long type, long voice);
    void LibereAdrOutput(long type, long voice);
    // Type 70: amplitude-modulation input.
    void SetAdrBufferInput(long type, BufferAudio* source, long voice);
    void LibereAdrInput(long type, long voice);
    const float* GetAdrTableSinus() const { return sineTable_; }
    long GetTailleTableSinus() const { return sineSize_; }
    // Cycle flag, cleared by the call; the editor polls it from its thread.
    long GetEtat();
    void ReStart() {}

    long RetardBlocs() const { return retardBlocs_; }
    float CoefFondu() const { return g_; }
    float Frequence() const { return frequence_; }

private:
    enum
    {
        kSinus,
        kDent,
        kCarre,
        kTriangle,
        kSorties
    };
    static long Sortie(long type);
    void CalculeTemps();

    vyr::CBanqueSorties sorties_;  // sine, saw, square, triangle
    vyr::CBanqueSorties carre_;    // shared square: voice 0 of output 0
    float* sineTable_ = nullptr;   // the record's table, or the engine's one sine table
    long sineSize_ = 0;
    vyr::CEtatVoix voix_;
    float sampleRate_ = 44100.0f;
    float blocsParMs_ = 44100.0f / 44000.0f;

    float frequence_ = 0.1f;
    float phase_ = 0.0f;        // in table points
    double c_ = 0.0, d_ = 0.0;  // triangle core: ramp and triangle
    long montee_ = 0;
    double s1_ = 0.0, s2_ = 0.0, u_ = 0.0;
    float profondeur_ = 0.0f;
    // Stored so that a rate change can recompute the delay and the fade.
    float tempsRetard_ = 0.0f;
    float tempsFondu_ = 0.0f;
    bool regle_ = false;
    float g_ = 0.0f;
    long retardBlocs_ = 0;
    long compteur_[vyr::kMaxVoices] = {};
    float q_[vyr::kMaxVoices] = {};
    BufferAudio* amSource_[vyr::kMaxVoices] = {};
    std::atomic<long> cycle_{0};  // set by the block routine, cleared by GetEtat

    vyr::CUtilisateurs utilisateurs_;
    long outputUsers_[kSorties] = {};
    long carreUsers_ = 0;
    long noyauUsers_ = 0;  // users of any output of the triangle core
};
