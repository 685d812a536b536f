// Stereo chorus on the voice mix: two modulated delay lines read with the
// inverting spline, their delays moved by a modulation and a spread
// oscillator. Adds its wet signal into the outputs; the engine scales the
// dry signal itself.
#pragma once

#include "CGestionFifo.h"
#include "CLfoSin.h"

struct ParamChorus
{
    float sampleRate;  // the engine writes 44100 before Init
    long blockLength;  // Init
    long mode;         // chorus setting, not read
    float modRate;     // Hz (kCodeSettings)
    float modDepth;    // exponent of the delay modulation, at most 1 (kCodeSettings)
    float spreadRate;  // Hz (kCodeSettings)
    float spread;      // (kCodeSettings)
    float delayTime;   // ms (kCodeSettings)
    float wetLevel;    // (kCodeSettings)
};

class CChorus
{
public:
    static constexpr long kCodeSettings = 25;
    static constexpr float kLineMs = 1000.0f;

    // Engine thread, Init only.
    long Init(ParamChorus* record);
    // Init only (never the audio thread): both lines sized for a new rate,
    // kept when their length is right, empty afterwards; the settings stay.
    long InitLignes(float sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamChorus* record, long code);
    // Audio thread: add the wet signal of the mono input into left and right.
    void Traitement(float* input, float* left, float* right, long count);
    // Clears the delay lines.
    void ReStart();

private:
    float sampleRate_ = 44100.0f;
    float k_ = 0.0f;  // 0.3 ms glide coefficient
    float wetTarget_ = 1.0f, wet_ = 1.0f;
    float depthTarget_ = 0.0f, depth_ = 0.5f;
    float delayTarget_ = 0.0f, delay_ = 5.0f;  // ms
    CGestionFifo lineLeft_, lineRight_;
    CLfoSin modulation_, spreadOsc_;
    float modFactor_ = 0.0f;
    float spread_ = 0.1f;
    float offsetLeft_ = 0.0f, offsetRight_ = 0.0f;  // ms
};
