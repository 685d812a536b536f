// Mixer and voltage processor: eight channels with modulation inputs.
// Stand-in that follows the module protocol and produces silence; its outputs
// are zeroed buffers owned by the module.
#pragma once

#include "BufferAudio.h"
#include "OutilsSignal.h"

struct ParamSuperMixe
{
    long voiceCount; // voices in use (Init code 116, code 116)
    long blockLength;
    long historyLength;
    long voice; // code 118
    long channel; // 0..7 (codes 119, 120, 121, 128)
    long voiceState; // code 118
    float gain; // code 119: gain; code 120: modulation amount
    long chained; // code 121
    long decibels; // non-zero: gain in dB (code 119)
    long inverted; // non-zero: sign -1 (code 119)
    float lagTime; // ms, 0: no lag (code 128)
};

class CSuperMixe
{
public:
    // Engine thread, Init only: allocates every buffer for 32 voices; returns 0.
    long Init(ParamSuperMixe* record, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamSuperMixe* record, long code);
    long OnOff() const { return users_ > 0 ? 1 : 0; }
    // Block routine, audio thread.
    void GestionSuperMixe();
    BufferAudio* GetAdrOutput(long channel, long voice);
    void LibereAdrOutput(long channel, long voice);
    void SetAdrBufferInput(long type, BufferAudio* source, long voice);
    void LibereAdrInput(long type, long voice);
    void SetAdrBufferModulation(long channel, BufferAudio* source, long voice);
    void LibereAdrMod(long channel, long voice);
    void ReStart() {}

private:
    static long Borne(long v, long n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }
    long OutputIndex(long type) const;

    vyr::CBanqueSorties sorties_;
    long voiceCount_ = 1;
    long users_ = 0;
    long outputUsers_[8] = {};
    long voiceState_[vyr::kMaxVoices] = {};
    BufferAudio* inputs_[8][vyr::kMaxVoices] = {};
    BufferAudio* modulations_[8][vyr::kMaxVoices] = {};
    float sampleRate_ = 44100.0f;
};
