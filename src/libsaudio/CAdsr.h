// Envelope generator (used as the ADSR and as the AR).
// Stand-in that follows the module protocol and produces silence; its outputs
// are zeroed buffers owned by the module.
#pragma once

#include "BufferAudio.h"
#include "OutilsSignal.h"

struct ParamAdsr
{
    long voiceCount; // voices in use (Init code 52, code 52)
    long blockLength;
    long historyLength;
    float attackTime; // ms (code 54)
    float slopeTime; // ms (code 54)
    float decayTime; // ms (code 54)
    float releaseTime; // ms (code 54)
    float unused1; // written 0, not read
    float unused2; // written 1, not read
    float peakLevel; // (code 54)
    float sustainLevel; // (code 54)
    int word; // written 0, not read
    long flag; // kept by code 54
    long voice; // voice set idle by code 53
};

class CAdsr
{
public:
    // Engine thread, Init only: allocates every buffer for 32 voices; returns 0.
    long Init(ParamAdsr* record, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamAdsr* record, long code);
    long OnOff() const { return users_ > 0 ? 1 : 0; }
    // Block routine, audio thread.
    void GestionAdsr();
    BufferAudio* GetAdrOutput(long type, long voice);
    void LibereAdrOutput(long type, long voice);
    void SetAdrBufferInput(BufferAudio* source, long voice);
    void LibereAdrInput(long voice);
    // Segment state of the voice: 72 (idle) while the output has no user.
    long SortieEtat(long voice) const;
    void ReStart() {}

private:
    static long Borne(long v, long n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }
    long OutputIndex(long type) const;

    vyr::CBanqueSorties sorties_;
    long voiceCount_ = 1;
    long users_ = 0;
    long outputUsers_[1] = {};
    long segment_[vyr::kMaxVoices] = {};
    BufferAudio* inputs_[1][vyr::kMaxVoices] = {};
    float sampleRate_ = 44100.0f;
};
