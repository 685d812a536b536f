// Noise source with colour control.
// Stand-in that follows the module protocol and produces silence; its outputs
// are zeroed buffers owned by the module.
#pragma once

#include "BufferAudio.h"
#include "OutilsSignal.h"

struct ParamNoise
{
    long voiceCount; // voices in use (Init code 36, code 36)
    long blockLength;
    long historyLength;
    long voice; // code 38
    long voiceState; // code 38
    float level; // code 39
    float colour; // 0 white .. 1 dark (code 39)
};

class CNoise
{
public:
    // Engine thread, Init only: allocates every buffer for 32 voices; returns 0.
    long Init(ParamNoise* record, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamNoise* record, long code);
    long OnOff() const { return users_ > 0 ? 1 : 0; }
    // Block routine, audio thread.
    void GestionNoise();
    BufferAudio* GetAdrOutput(long voice);
    void LibereAdrOutput(long voice);
    void ReStart() {}

private:
    static long Borne(long v, long n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }
    long OutputIndex(long type) const;

    vyr::CBanqueSorties sorties_;
    long voiceCount_ = 1;
    long users_ = 0;
    long outputUsers_[1] = {};
    long voiceState_[vyr::kMaxVoices] = {};
    float sampleRate_ = 44100.0f;
};
