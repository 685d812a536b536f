// Envelope follower: per voice, the rectified input smoothed by a one-pole
// filter whose time the user sets.
#pragma once

#include "BufferAudio.h"
#include "EtatModule.h"
#include "OutilsSignal.h"

struct ParamSuiveur
{
    long voiceCount;  // voices in use (Init, kCodeVoiceCount)
    long blockLength;
    long historyLength;
    long voice;            // kCodeVoiceState
    long voiceState;       // kCodeVoiceState
    float followTime;      // (kCodeSettings)
    float thresholdLevel;  // dB (kCodeSettings); kept by the record, not read
};

class CSuiveur
{
public:
    // Parametrage codes.
    static constexpr long kCodeVoiceCount = 36;
    static constexpr long kCodeVoiceState = 38;
    static constexpr long kCodeSettings = 39;  ///< follow time

    // All calls: audio thread, or a thread serialised with rendering.
    // Init allocates every buffer for 32 voices; returns 0.
    long Init(ParamSuiveur* record, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamSuiveur* record, long code);
    long OnOff() const { return utilisateurs_.Actif(); }
    // Block routine.
    void GestionSuiveur();
    BufferAudio* GetAdrOutput(long type, long voice);
    void LibereAdrOutput(long type, long voice);
    void SetAdrBufferInput(long type, BufferAudio* source, long voice);
    void LibereAdrInput(long type, long voice);
    // The follower reports no state. Any thread.
    long GetEtat() const { return 0; }
    void ReStart() {}

    float Coef() const { return k_; }

private:
    vyr::CBanqueSorties sorties_;
    vyr::CEtatVoix voix_;
    vyr::CUtilisateurs utilisateurs_;
    float sampleRate_ = 44100.0f;
    float facteurTemps_ = 441.0f;  // sample rate x 0.01: follow times are in units of 10 ms
    float temps_ = 20.0f;
    float k_ = 1.0f;
    long rapide_ = 0;  // follow time below 10: the output may be audio
    long outputUsers_ = 0;
    long ecrit_[vyr::kMaxVoices] = {};
    float e_[vyr::kMaxVoices] = {};
    BufferAudio* inputs_[vyr::kMaxVoices] = {};
};
