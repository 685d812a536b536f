// Sample and hold: per voice, samples the signal input at both edges of a
// clock (the external clock input, or an internal square wave at a free or a
// tempo rate) and holds the value, scaled and lightly lagged.
#pragma once

#include "BufferAudio.h"
#include "EtatModule.h"
#include "OutilsSignal.h"

struct ParamSample
{
    long voiceCount;  // voices in use (Init, kCodeVoiceCount)
    long blockLength;
    long historyLength;
    long voice;       // kCodeVoiceState
    long voiceState;  // kCodeVoiceState
    float lagTime;    // (kCodeSettings)
    float rate;       // Hz (kCodeSettings)
    float level;      // 0..1 (kCodeSettings)
    long tempoSync;
    float tempo;  // beats per minute
    long tempoMultiplier;
};

class CSample
{
public:
    // Parametrage codes.
    static constexpr long kCodeVoiceCount = 52;
    static constexpr long kCodeVoiceState = 54;
    static constexpr long kCodeSettings = 55;  ///< lag, rate, level and tempo

    // All calls: audio thread, or a thread serialised with rendering.
    // Init allocates every buffer for 32 voices; returns 0.
    long Init(ParamSample* record, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamSample* record, long code);
    long OnOff() const { return utilisateurs_.Actif(); }
    // Block routine.
    void GestionSample();
    // Type 4: the held value; type 5: the internal clock.
    BufferAudio* GetAdrOutput(long type, long voice);
    void LibereAdrOutput(long type, long voice);
    // Type 1: signal; type 2: external clock.
    void SetAdrBufferInput(long type, BufferAudio* source, long voice);
    void LibereAdrInput(long type, long voice);
    void ReStart() {}

    float FrequenceBascule() const { return frequence_; }
    float CoefRetard() const { return k_; }

private:
    enum
    {
        kValeur,
        kHorloge
    };
    void Efface(long v);
    float Periode() const;

    vyr::CBanqueSorties sorties_;
    vyr::CEtatVoix voix_;
    vyr::CUtilisateurs utilisateurs_;
    float sampleRate_ = 44100.0f;
    float facteurTemps_ = 441.0f;  // sample rate x 0.01: lag times are in units of 10 ms
    float frequence_ = 10.0f;      // toggles of the internal clock per second
    float retard_ = 0.01f;
    float k_ = 1.0f;
    float niveau_ = 0.0f;
    long outputUsers_[2] = {};
    long ecrit_[vyr::kMaxVoices] = {};
    float phase_[vyr::kMaxVoices] = {};  // in samples
    float niveauHorloge_[vyr::kMaxVoices] = {};
    long bas_[vyr::kMaxVoices] = {};
    float tenu_[vyr::kMaxVoices] = {};
    float lisse_[vyr::kMaxVoices] = {};
    BufferAudio* inputs_[2][vyr::kMaxVoices] = {};
};
