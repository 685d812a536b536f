// Ring modulator with an optional 2x oversampled mode.
// Stand-in that follows the module protocol and produces silence; its outputs
// are zeroed buffers owned by the module.
#pragma once

#include "BufferAudio.h"
#include "OutilsSignal.h"

struct ParamRingMod
{
    long blockLength;
    long historyLength;
    long voiceCount; // voices in use (Init code 35, code 35)
    float gainA; // level of input A (code 34)
    float gainB; // amount of the product (code 34)
    long voice; // code 36
    long voiceState; // code 36
    long highQuality; // non-zero: 2x oversampled (code 34)
};

class CRingMod
{
public:
    // Engine thread, Init only: allocates every buffer for 32 voices; returns 0.
    long Init(ParamRingMod* record, long initCode, float sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamRingMod* record, long code);
    long OnOff() const { return users_ > 0 ? 1 : 0; }
    // Block routine, audio thread.
    void GestionRingMod();
    BufferAudio* GetAdrOutput(long voice);
    void LibereAdrOutput(long voice);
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
    BufferAudio* inputs_[2][vyr::kMaxVoices] = {};
    float sampleRate_ = 44100.0f;
};
