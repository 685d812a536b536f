// Voltage-controlled audio oscillator: saw, pulse, triangle, sine and a sync
// position signal per voice, up to 32 voices.
// Stand-in that follows the module protocol and produces silence; its sync
// outputs carry "no position" (-300000).
#pragma once

#include "BufferAudio.h"
#include "OutilsSignal.h"

#include <cstdint>

struct ParamOscillateur
{
    long voiceCount;          // voices to render (Init, code 2)
    long voice;               // voice addressed by codes 3 and 4
    float frequency;          // Hz before modulation (code 3)
    float pulseWidth;         // 0..0.99 (code 3)
    long voiceState;          // 16 runs, other: idle (code 4)
    long controlRateOutputs;  // 1: outputs marked control-rate (code 3)
    long syncMode;            // 0 off, 1 hard, 2 windowed (code 3)
    long lowRange;            // 1: low range (code 8)
    float driftCoefficient;   // code 9
    float driftAmount;        // code 9
    float amounts[4];         // code 5: FM amounts; code 6: [0] is the PWM amount
    long sineLength;          // Init
    float* sineTable;
    float* pow10Table;
    long pow10Length;
    float pow10Low;
    float pow10High;
    float* pow16Table;
    long pow16Length;
    float pow16Low;
    float pow16High;
};

class COscillateur
{
public:
    static constexpr std::int64_t kNoPosition = -300000;

    // Engine thread, Init only. `number` is the oscillator number 1..3.
    long Init(ParamOscillateur* record, long unused, long sampleRate, long number);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamOscillateur* record, long code);
    long OnOff() const { return users_ > 0 ? 1 : 0; }
    // Block routine, audio thread.
    void Synthese();
    // Types 1 saw, 2 pulse, 3 triangle, 4 sine, 16 sync.
    BufferAudio* GetAdrOutput(long type, long voice);
    void LibereAdrOutput(long type, long voice);
    // Types 9..12 FM inputs, 14 pulse-width modulation, 16 sync (kind 1 only).
    void SetAdrBufferInput(long type, BufferAudio* source, long voice);
    void LibereAdrInput(long type, long voice);
    long GetNbrEchSynthese() const { return vyr::kBlockLength; }
    long GetNbrEchGarde() const { return vyr::kHistoryLength; }
    void ReStart() {}

private:
    static long Borne(long v, long n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }
    static long OutputIndex(long type);
    static long InputIndex(long type);
    void EffacePositions(long voice);

    vyr::CBanqueSorties sorties_;  // saw, pulse, triangle, sine, sync
    std::int64_t* positions_ = nullptr;
    long number_ = 1;
    long voiceCount_ = 1;
    long users_ = 0;
    long outputUsers_[5] = {};
    long voiceState_[vyr::kMaxVoices] = {};
    BufferAudio* inputs_[6][vyr::kMaxVoices] = {};
    float sampleRate_ = 44100.0f;
};
