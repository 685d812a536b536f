// Electronic switch: per voice, passes input A or input B, chosen by a
// control compared against a threshold that adapts to the range the control
// has shown, with hysteresis; each change is softened by a short lag.
#pragma once

#include "BufferAudio.h"
#include "EtatModule.h"
#include "OutilsSignal.h"

struct ParamSwitch
{
    long voiceCount;  // voices in use (Init, kCodeVoiceCount)
    long blockLength;
    long historyLength;
    long voice;       // kCodeVoiceState
    long voiceState;  // kCodeVoiceState
};

class CSwitch
{
public:
    // Parametrage codes.
    static constexpr long kCodeVoiceCount = 52;
    static constexpr long kCodeVoiceState = 54;

    // All calls: audio thread, or a thread serialised with rendering.
    // Init allocates every buffer for 32 voices; returns 0.
    long Init(ParamSwitch* record, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamSwitch* record, long code);
    long OnOff() const { return utilisateurs_.Actif(); }
    // Block routine.
    void GestionSwitch();
    BufferAudio* GetAdrOutput(long type, long voice);
    void LibereAdrOutput(long type, long voice);
    // Type 1: input A; 2: input B; 3: control.
    void SetAdrBufferInput(long type, BufferAudio* source, long voice);
    void LibereAdrInput(long type, long voice);
    void ReStart() {}

    float Coef() const { return k_; }

private:
    enum
    {
        kA,
        kB,
        kControle
    };
    void Reinitialise(long v);

    vyr::CBanqueSorties sorties_;
    vyr::CEtatVoix voix_;
    vyr::CUtilisateurs utilisateurs_;
    float sampleRate_ = 44100.0f;
    float facteurTemps_ = 441.0f;  // sample rate x 0.01
    float k_ = 1.0f;
    long outputUsers_ = 0;
    long ecrit_[vyr::kMaxVoices] = {};
    float u_[vyr::kMaxVoices] = {};  // lagged output
    float s_[vyr::kMaxVoices] = {};  // selected value
    float min_[vyr::kMaxVoices] = {};
    float max_[vyr::kMaxVoices] = {};
    BufferAudio* inputs_[3][vyr::kMaxVoices] = {};
};
