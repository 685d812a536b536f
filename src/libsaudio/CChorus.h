// Stereo chorus on the voice mix.
// Stand-in: adds no wet signal (the engine scales the dry signal itself).
#pragma once

struct ParamChorus
{
    float sampleRate;   // the engine writes 44100 before Init
    long blockLength;   // Init
    long mode;          // chorus setting, not read
    float modRate;      // Hz (code 25)
    float modDepth;     // exponent of the delay modulation, at most 1 (code 25)
    float spreadRate;   // Hz (code 25)
    float spread;       // (code 25)
    float delayTime;    // ms (code 25)
    float wetLevel;     // (code 25)
};

class CChorus
{
public:
    // Engine thread, Init only.
    long Init(ParamChorus* record);
    void Fin() {}
    void ChgtFreq(float sampleRate) { sampleRate_ = sampleRate; }
    long Parametrage(ParamChorus* record, long code);
    // Audio thread: add the wet signal of the mono input into left and right.
    void Traitement(float* input, float* left, float* right, long count);
    // Clears the delay lines.
    void ReStart() {}

private:
    float sampleRate_ = 44100.0f;
};
