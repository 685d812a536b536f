// Amplifier with two audio and two control inputs.
// Stand-in that follows the module protocol and produces silence; its outputs
// are zeroed buffers owned by the module.
#pragma once

#include "BufferAudio.h"
#include "OutilsSignal.h"

struct ParamVca
{
    long voiceCount; // voices in use (Init code 100, code 100)
    long blockLength;
    long historyLength;
    long voice; // code 101
    long voiceState; // code 101
    float level1; // code 102
    float level2;
    float cvAmount1;
    float cvAmount2;
    long exponential1; // non-zero: exponential response
    long exponential2;
};

class CVca
{
public:
    // Engine thread, Init only: allocates every buffer for 32 voices; returns 0.
    long Init(ParamVca* record, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamVca* record, long code);
    long OnOff() const { return users_ > 0 ? 1 : 0; }
    // Block routine, audio thread.
    void GestionVca();
    BufferAudio* GetAdrOutput(long type, long voice);
    void LibereAdrOutput(long type, long voice);
    void SetAdrBufferInput(long type, BufferAudio* source, long voice);
    void LibereAdrInput(long type, long voice);
    void ReStart() {}

private:
    static long Borne(long v, long n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }
    long OutputIndex(long type) const;

    vyr::CBanqueSorties sorties_;
    long voiceCount_ = 1;
    long users_ = 0;
    long outputUsers_[1] = {};
    long voiceState_[vyr::kMaxVoices] = {};
    BufferAudio* inputs_[4][vyr::kMaxVoices] = {};
    float sampleRate_ = 44100.0f;
};
