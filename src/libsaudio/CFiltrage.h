// Voltage-controlled multimode filter, up to 32 voices.
// Stand-in that follows the module protocol and produces silence; its outputs
// are zeroed buffers owned by the module.
#pragma once

#include "BufferAudio.h"
#include "OutilsSignal.h"

struct ParamFiltrage
{
    long voiceCount; // voices in use (Init, code 6)
    long blockLength;
    long historyLength;
    long voice; // voice addressed by codes 0 and 4
    long voiceState; // 16 runs, 18 idle (code 4)
    float cutoff; // Hz (code 0)
    float resonance; // as sent (code 0)
    float gain; // dB for peak and shelves, spread for others (code 0)
    float notchRatio; // notch frequency / cutoff (code 0)
    long filterType; // (code 0)
    float amounts[5]; // code 1: audio input levels; code 2: FM amounts 0..2
    float driftCoefficient; // code 11
    float driftAmount; // code 11
    vyr::TableDescr pow512Table; // shared tables (Init)
    vyr::TableDescr pow8Table;
    vyr::TableDescr pow10Table;
    vyr::TableDescr tanTable;
    vyr::TableDescr sineTable;
};

class CFiltrage
{
public:
    // Engine thread, Init only: allocates every buffer for 32 voices; returns 0.
    long Init(ParamFiltrage* record, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamFiltrage* record, long code);
    long OnOff() const { return users_ > 0 ? 1 : 0; }
    // Block routine, audio thread.
    void Filtrage();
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
    BufferAudio* inputs_[8][vyr::kMaxVoices] = {};
    float sampleRate_ = 44100.0f;
};
