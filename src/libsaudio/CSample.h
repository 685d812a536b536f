// Sample and hold with internal or external clock.
// Stand-in that follows the module protocol and produces silence; its outputs
// are zeroed buffers owned by the module.
#pragma once

#include "BufferAudio.h"
#include "OutilsSignal.h"

struct ParamSample
{
    long voiceCount; // voices in use (Init code 52, code 52)
    long blockLength;
    long historyLength;
    long voice; // code 54
    long voiceState; // code 54
    float lagTime; // (code 55)
    float rate; // Hz (code 55)
    float level; // 0..1 (code 55)
    long tempoSync;
    float tempo; // beats per minute
    long tempoMultiplier;
};

class CSample
{
public:
    // Engine thread, Init only: allocates every buffer for 32 voices; returns 0.
    long Init(ParamSample* record, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamSample* record, long code);
    long OnOff() const { return users_ > 0 ? 1 : 0; }
    // Block routine, audio thread.
    void GestionSample();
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
    long outputUsers_[2] = {};
    long voiceState_[vyr::kMaxVoices] = {};
    BufferAudio* inputs_[2][vyr::kMaxVoices] = {};
    float sampleRate_ = 44100.0f;
};
