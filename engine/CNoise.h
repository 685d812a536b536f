// Per-voice noise source: white noise from a logistic-map generator per
// voice, coloured by a two-pole low-pass whose single control runs from white
// to low-frequency noise, with a gain that keeps darker settings loud.
#pragma once

#include "BufferAudio.h"
#include "EtatModule.h"
#include "OutilsSignal.h"

struct ParamNoise
{
    long voiceCount;  // voices in use (Init, kCodeVoiceCount)
    long blockLength;
    long historyLength;
    long voice;       // kCodeVoiceState
    long voiceState;  // kCodeVoiceState
    float level;      // kCodeSettings
    float colour;     // 0 white .. 1 dark (kCodeSettings)
};

class CNoise
{
public:
    // Parametrage codes.
    static constexpr long kCodeVoiceCount = 36;
    static constexpr long kCodeVoiceState = 38;
    static constexpr long kCodeSettings = 39;  ///< colour and level

    // All calls: audio thread, or a thread serialised with rendering.
    // Init allocates every buffer for 32 voices; returns 0. The rate is not used.
    long Init(ParamNoise* record, long initCode, long sampleRate);
    void Fin();
    // The noise does not depend on the sample rate.
    void ChgtFreq(float /*sampleRate*/) {}
    long Parametrage(ParamNoise* record, long code);
    long OnOff() const { return utilisateurs_.Actif(); }
    // Block routine.
    void GestionNoise();
    BufferAudio* GetAdrOutput(long voice);
    void LibereAdrOutput(long voice);
    void ReStart() {}

    // Filter coefficients and output gain as kCodeSettings set them (for tests).
    double B0() const { return b0_; }
    double A1() const { return a1_; }
    double A2() const { return a2_; }
    float Gain() const { return gain_; }

private:
    vyr::CBanqueSorties sorties_;
    vyr::CEtatVoix voix_;
    vyr::CUtilisateurs utilisateurs_;
    float gain_ = 1.0f;
    double b0_ = 1.0, a1_ = 0.0, a2_ = 0.0;
    double x_[vyr::kMaxVoices] = {};     // generator state
    double mult_[vyr::kMaxVoices] = {};  // generator factor, slightly different per voice
    double y1_[vyr::kMaxVoices] = {};
    double y2_[vyr::kMaxVoices] = {};
};
