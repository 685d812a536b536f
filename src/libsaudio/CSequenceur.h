// Step sequencer with ten outputs.
// Stand-in that follows the module protocol and produces silence; its outputs
// are zeroed buffers owned by the module.
#pragma once

#include "BufferAudio.h"
#include "OutilsSignal.h"

struct ParamSequenceur
{
    long voiceCount; // voices (Init code 19, code 19)
    long blockLength;
    long historyLength;
    long stepIndex; // 0..15 (codes 21, 22)
    long stepFlag; // codes 16, 21
    float stepValue; // code 21
    float rate; // Hz
    float clockFmAmount;
    float clockWidthAmount;
    float gateWidth;
    long sixteenSteps;
    long randomOrder;
    long onOffMode;
    long switchState; // codes 22, 23
    long tempoSync;
    float tempo;
    long tempoMultiplier;
};

class CSequenceur
{
public:
    // Engine thread, Init only: allocates every buffer for 32 voices; returns 0.
    long Init(ParamSequenceur* record, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamSequenceur* record, long code);
    long OnOff() const { return users_ > 0 ? 1 : 0; }
    // Block routine, audio thread.
    void GestionSequenceur();
    BufferAudio* GetAdrOutput(long type, long voice);
    void LibereAdrOutput(long type, long voice);
    void SetAdrBufferInput(long type, BufferAudio* source, long voice);
    void LibereAdrInput(long type, long voice);
    long GetEtat(long step) const;
    long GetEtatClk() { return 0; }
    void ReStart() {}

private:
    static long Borne(long v, long n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }
    long OutputIndex(long type) const;

    vyr::CBanqueSorties sorties_;
    long voiceCount_ = 1;
    long users_ = 0;
    long outputUsers_[10] = {};
    BufferAudio* inputs_[10][vyr::kMaxVoices] = {};
    long currentStep_ = 0;
    float sampleRate_ = 44100.0f;
};
