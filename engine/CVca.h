// Per-voice amplifier: two audio inputs with their levels, multiplied by a
// gain formed from two control inputs, each linear or exponential (160 dB).
#pragma once

#include "BufferAudio.h"
#include "EngineLimits.h"
#include "EtatModule.h"

struct ParamVca
{
    long voiceCount;  // voices in use (Init, kCodeVoiceCount)
    long blockLength;
    long historyLength;
    long voice;       // kCodeVoiceState
    long voiceState;  // kCodeVoiceState
    float level1;     // kCodeSettings
    float level2;
    float cvAmount1;
    float cvAmount2;
    long exponential1;  // non-zero: exponential response
    long exponential2;
};

class CVca
{
public:
    // Parametrage codes.
    static constexpr long kCodeVoiceCount = 100;
    static constexpr long kCodeVoiceState = 101;
    static constexpr long kCodeSettings = 102;  ///< levels, amounts and responses

    // All calls: audio thread, or a thread serialised with rendering.
    long Init(ParamVca* p, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamVca* p, long code);
    void GestionVca();
    void ReStart() {}
    // Runs while its output has users and some input is connected.
    long OnOff() const { return utilisateurs_ > 0 && entreesConnectees_ > 0 ? 1 : 0; }
    BufferAudio* GetAdrOutput(long type, long voice);
    void LibereAdrOutput(long type, long voice);
    void SetAdrBufferInput(long type, BufferAudio* d, long voice);
    void LibereAdrInput(long type, long voice);

private:
    enum
    {
        kAudio1,
        kAudio2,
        kControle1,
        kControle2,
        kEntrees
    };
    static long Emplacement(long type);
    bool FormeGain(long v);
    static void Mixe(float* out, const float* a1, float l1, const float* a2, float l2, const float* gain);

    float fs_ = 44100.0f;
    vyr::CEtatVoix voix_;
    float niveau_[2] = {};
    float quantite_[2] = {};
    long exponentiel_[2] = {0, 1};
    float k1ms_ = 1.0f;
    float gain_[vyr::kBlockLength] = {};
    bool gainPlein_ = false;
    long entreesConnectees_ = 0;
    long utilisateurs_ = 0;
    long aEffacer_ = 0;  // ran since its outputs were last cleared

    long rendu_[vyr::kMaxVoices] = {};
    float gainExp_[vyr::kMaxVoices][2] = {};
    BufferAudio* entree_[kEntrees][vyr::kMaxVoices] = {};
    vyr::CBanqueSorties sorties_;
};
