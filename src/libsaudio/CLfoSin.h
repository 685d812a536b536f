// Table sine oscillator with an exponential output map, stepped once per
// call: the chorus's modulation and spread oscillators.
#pragma once

#include "Allocation.h"

struct ParamLfoSin
{
    float rate;        // Hz (code 113)
    float sampleRate;  // Init
    long stepSamples;  // samples per call (Init)
};

class CLfoSin
{
public:
    static constexpr long kCodeRate = 113;

    CLfoSin() = default;
    ~CLfoSin() { Fin(); }
    CLfoSin(const CLfoSin&) = delete;
    CLfoSin& operator=(const CLfoSin&) = delete;

    // Init only: builds the instance's power table.
    long Init(const ParamLfoSin* record, long code);
    long Parametrage(const ParamLfoSin* record, long code);
    void ChgtFreq(float sampleRate);
    void Fin();

    // Steps the phase and returns the sine there.
    float GestionLfo();
    // About 4^(x * last sine value), read from the power table.
    float SortieLfoPuissance(float x) const;

    void SetPhase(float phase) { phase_ = phase; }
    float Phase() const { return phase_; }

private:
    const float* sine_ = nullptr;  // the engine's one sine table, kTablePoints + 1 points
    vyr::Tableau<float> power_;    // kTablePoints
    float sampleRate_ = 44100.0f;
    float period_ = 1.0f / 44100.0f;
    float step_ = 1.0f / 44100.0f;  // seconds per call
    long stepSamples_ = 1;
    float phase_ = 0.0f;  // in table points
    float rate_ = 0.1f;   // Hz
    float last_ = 0.0f;
};
