// Low-frequency oscillator: sine, saw, square and triangle per voice and one
// square shared by all voices.
// Stand-in that follows the module protocol and produces silence. It keeps
// the sine table it is given (the engine's test tone reads it back).
#pragma once

#include "BufferAudio.h"
#include "OutilsSignal.h"

struct ParamLfo
{
    float rate;           // Hz (code 1)
    float symmetry;       // share of the period the triangle rises (code 1)
    float fadeTime;       // (code 1)
    float delayTime;      // ms before the fade-in (code 1)
    float amDepth;        // depth of the amplitude-modulation input (code 1)
    float level1;         // further level words (code 1)
    float level2;
    long blockLength;
    long historyLength;
    long voiceState;      // code 3
    long voiceCount;      // voices in use (Init code 5, code 5)
    long voice;           // voice addressed by codes 3 and 6
    long tempoSync;       // non-zero: rate from the tempo
    float tempo;          // beats per minute
    long tempoMultiplier; // cycles per beat (positive) or beats per cycle (negative)
    long sineTableSize;   // points of the sine table passed in
    float* sineTable;     // the engine's shared sine table, or null
};

class CLfo
{
public:
    // Engine thread, Init only. Uses the record's sine table when there is one.
    long Init(ParamLfo* record, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamLfo* record, long code);
    long OnOff() const { return users_ > 0 ? 1 : 0; }
    // Block routine, audio thread; runs in every block.
    void GestionLfo();
    // Types 65 sine, 67 saw, 66 square, 69 triangle (per voice), 70 shared square.
    BufferAudio* GetAdrOutput(long type, long voice);
    void LibereAdrOutput(long type, long voice);
    // Type 70: amplitude-modulation input.
    void SetAdrBufferInput(long type, BufferAudio* source, long voice);
    void LibereAdrInput(long type, long voice);
    const float* GetAdrTableSinus() const { return sineTable_; }
    long GetTailleTableSinus() const { return sineSize_; }
    // Cycle flag, cleared by the call (any thread may poll it).
    long GetEtat();
    void ReStart() {}

private:
    static long Borne(long v, long n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }
    static long OutputIndex(long type);

    vyr::CBanqueSorties sorties_;  // sine, saw, square, triangle
    vyr::CBanqueSorties carre_;    // shared square: voice 0 of output 0
    float* sineTable_ = nullptr;
    float* ownTable_ = nullptr;
    long sineSize_ = 0;
    long voiceCount_ = vyr::kMaxVoices;
    long users_ = 0;
    long outputUsers_[5] = {};
    long voiceState_[vyr::kMaxVoices] = {};
    BufferAudio* amSource_[vyr::kMaxVoices] = {};
    long cycle_ = 0;
    float sampleRate_ = 44100.0f;
};
