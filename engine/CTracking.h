// Curve generator: reads a user-drawn curve at a position that runs freely
// through it at a set rate, is set by a control input, or both (the input
// offsets the running position), and outputs the value per voice through a
// one-pole lag.
#pragma once

#include "BufferAudio.h"
#include "EtatModule.h"
#include "OutilsSignal.h"

#include <atomic>

struct ParamTracking
{
    long voiceCount;  // voices in use (Init, kCodeVoiceCount)
    long blockLength;
    long historyLength;
    long voice;        // kCodeVoiceState
    long voiceState;   // kCodeVoiceState
    float inputGain;   // (kCodeSettings)
    float smoothTime;  // (kCodeSettings)
    float rate;        // passes per second (kCodeSettings)
    long tempoSync;
    float tempo;
    long tempoMultiplier;
};

class CTracking
{
public:
    // Parametrage codes.
    static constexpr long kCodeVoiceCount = 36;
    static constexpr long kCodeVoiceState = 38;
    static constexpr long kCodeSettings = 39;  ///< gain, smoothing, rate and tempo

    static constexpr long kPointsMax = 255;  // points of a drawn curve

    // All calls: audio thread, or a thread serialised with rendering, except
    // the two getters marked below. Init allocates every buffer; returns 0.
    long Init(ParamTracking* record, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamTracking* record, long code);
    // Some input reads this generator. Any thread may poll it.
    long OnOff() const { return utilisateurs_.Actif(); }
    // Block routine.
    void GestionTracking();
    BufferAudio* GetAdrOutput(long type, long voice);
    void LibereAdrOutput(long type, long voice);
    void SetAdrBufferInput(long type, BufferAudio* source, long voice);
    void LibereAdrInput(long type, long voice);
    // Copies a drawn curve. The first call with at least 2 points fixes the
    // curve's length (at most 255 points); later calls copy at most that many.
    // Curves of fewer than 2 points are ignored.
    void SetCourbe(float* points, long count);
    // Display position: 2x/L - 1, +100 moving forward, -100 backward. Any thread.
    float GetPosition() const { return position_.load(std::memory_order_relaxed); }
    void ReStart() {}

    float Coef() const { return k_; }

private:
    void CalculeCoef();

    vyr::CBanqueSorties sorties_;
    vyr::CEtatVoix voix_;
    vyr::CUtilisateurs utilisateurs_;
    float sampleRate_ = 44100.0f;
    float facteurTemps_ = 441.0f;     // sample rate x 0.01: lag times are in units of 10 ms
    float delta_ = 44.0f / 44100.0f;  // block duration in s

    float courbe_[kPointsMax] = {};
    long points_ = 0;  // 0 until the first curve
    long L_ = 100, M_ = 50, Q1_ = 25, Q3_ = 75;

    float gainEntree_ = 1.0f;
    float vitesse_ = 0.1f;
    float tempsLissage_ = 0.0f;
    bool regle_ = false;
    float k_ = 0.0f;
    float P_ = 0.0f;
    std::atomic<float> position_{0.0f};  // written by the block routine, read by the editor

    long outputUsers_ = 0;
    long ecrit_[vyr::kMaxVoices] = {};
    float xp_[vyr::kMaxVoices] = {};
    float o_[vyr::kMaxVoices] = {};
    BufferAudio* inputs_[vyr::kMaxVoices] = {};
};
