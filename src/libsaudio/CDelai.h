// Two-channel feedback delay on the output, mono-in or stereo-in.
// Stand-in: adds no wet signal (the engine scales the dry signal itself).
#pragma once

struct ParamDelaiSte
{
    float timeLeft;        // ms
    long multiplierLeft;
    float feedbackLeft;
    long multiplierRight;
    float timeRight;       // ms
    float feedbackRight;
    float unused1;         // written 0, not read
    float unused2;
    long tempoSync;
    float tempo;           // beats per minute
    float wetLevel;
};

class CDelai
{
public:
    // Engine thread, Init only.
    long Init(long sampleRate);
    void Fin() {}
    void ChgtFreq(float sampleRate) { sampleRate_ = sampleRate; }
    long Parametrage(ParamDelaiSte* record, long code);
    // Audio thread: add the wet signal of n samples into the outputs.
    void TraitementMono(float* input, float* left, float* right, long count);
    void TraitementStereo(float* inLeft, float* inRight, float* left, float* right, long count);
    // Clears the delay lines.
    void ReStart() {}

private:
    float sampleRate_ = 44100.0f;
};
