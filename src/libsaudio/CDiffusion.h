// Reverb: a diffusion line feeding two circulating tanks, two outputs.
// Stand-in that follows the module protocol and produces silence.
#pragma once

#include "BufferAudio.h"

struct ParamDiffusion
{
    long voiceCount;   // Init code 1
    long blockLength;
    long historyLength;
    long reverbType;   // code 2; 6 is the only type that sets a structure up
};

class CDiffusion
{
public:
    // Engine thread, Init only.
    long Init(ParamDiffusion* record, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamDiffusion* record, long code);
    long OnOff() const { return users_ > 0 ? 1 : 0; }
    // Block routine, audio thread: one block of input into both outputs.
    void GestionDiffusion(float* input);
    // Type 1: output 1 (left), type 2: output 2 (right); one for all voices.
    BufferAudio* GetAdrOutput(long type, long voice);
    void LibereAdrOutput(long type, long voice);
    void ReStart() {}

private:
    vyr::CBanqueSorties sorties_;
    long users_ = 0;
    long reverbType_ = 0;
    float sampleRate_ = 44100.0f;
};
