// Table sine oscillator with an exponential output map, stepped once per
// call: the chorus's modulation and spread oscillators.
#pragma once

#include "Allocation.h"
#include "EngineLimits.h"

struct ParamLfoSin
{
    float rate;        // Hz (kCodeRate)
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

    // Steps the phase and returns the sine there (inline: the chorus calls
    // both once per sample).
    float GestionLfo();
    // About 4^(x * last sine value), read from the power table.
    float SortieLfoPuissance(float x) const;

    void SetPhase(float phase) { phase_ = phase; }
    float Phase() const { return phase_; }

private:
    static constexpr float kPowerScale = 4095.0f;  // the power table's argument scale and offset
    static constexpr long kPowerLastIndex = 8190;  // highest index read (i + 1 stays inside)
    // A phase this far out (a rate of infinity or not a number) restarts at 0
    // instead of being brought back one table length at a time.
    static constexpr float kPhaseLimit = 1.0e6f;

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

inline float CLfoSin::GestionLfo()
{
    constexpr float kPoints = static_cast<float>(vyr::kTablePoints);
    phase_ = phase_ + step_ * kPoints * rate_;
    if (!(phase_ < kPhaseLimit))
        phase_ = 0.0f;
    while (phase_ > kPoints - 1.0f)
        phase_ -= kPoints;
    // The phase may stand just below 0 after the wrap: i is then 0 and the
    // fraction negative, still within the table.
    const long i = static_cast<long>(phase_);
    const float f = phase_ - static_cast<float>(i);
    last_ = (1.0f - f) * sine_[i] + f * sine_[i + 1];
    return last_;
}

inline float CLfoSin::SortieLfoPuissance(float x) const
{
    float u = x * last_ * kPowerScale + kPowerScale;
    if (!(u >= 0.0f))
        u = 0.0f;  // below the table (x < -1) or not a number
    else if (u > kPhaseLimit)
        u = static_cast<float>(kPowerLastIndex);  // far beyond the top: the last point
    long i = static_cast<long>(u);
    const float f = u - static_cast<float>(i);
    if (i > kPowerLastIndex)
        i = kPowerLastIndex;
    return (1.0f - f) * power_[i] + f * power_[i + 1];
}
