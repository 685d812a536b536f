/*
 * Prepares the sine LFO. Init drops any earlier tables, takes the shared sine table, builds this
 * instance's power table and then derives the per-call time step. Parametrage only takes the rate,
 * floored at kMinRate. ChgtFreq recomputes the period and the step.
 */
#include "CLfoSin.h"

#include "EngineLimits.h"
#include "OutilsSignal.h"
#include "TablesPartagees.h"

#include <cmath>

namespace {

constexpr double kPowerBase = 4.0;
constexpr float kMinRate = 0.000001f;

}  // namespace

long CLfoSin::Init(const ParamLfoSin* record, long code)
{
    (void)code;
    Fin();
    stepSamples_ = record->stepSamples;
    sine_ = vyr::SinusPartage().table;
    power_ = vyr::AlloueTableau<float>(vyr::kTablePoints);
    if (power_ == nullptr)
        return 1;
    // power_[i] = 4^((2i - 8190) / 8190), so index 0 gives 0.25, index 4095 gives 1 and index 8190
    // gives 4.
    for (long i = 0; i < vyr::kTablePoints; ++i)
        power_[i] =
            static_cast<float>(std::pow(kPowerBase, static_cast<double>(2 * i - kPowerLastIndex) / kPowerLastIndex));
    rate_ = 0.1f;
    phase_ = 0.0f;
    last_ = 0.0f;
    ChgtFreq(record->sampleRate);
    return 0;
}

long CLfoSin::Parametrage(const ParamLfoSin* record, long code)
{
    if (code == kCodeRate)
        rate_ = record->rate < kMinRate ? kMinRate : record->rate;
    return 0;
}

void CLfoSin::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate;
    period_ = 1.0f / sampleRate;
    step_ = static_cast<float>(stepSamples_) / sampleRate;
}

void CLfoSin::Fin()
{
    sine_ = nullptr;
    power_.reset();
}
