#include "CLfoSin.h"

#include "EngineLimits.h"
#include "OutilsSignal.h"
#include "TablesPartagees.h"

#include <cmath>

namespace {

constexpr float kPowerScale = 4095.0f;  // the power table's argument scale and offset
constexpr long kPowerLastIndex = 8190;  // highest index read (i + 1 stays inside)
constexpr double kPowerBase = 4.0;
constexpr float kMinRate = 0.000001f;
// A phase this far out (a rate of infinity or not a number) restarts at 0
// instead of being brought back one table length at a time.
constexpr float kPhaseLimit = 1.0e6f;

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

float CLfoSin::GestionLfo()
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

float CLfoSin::SortieLfoPuissance(float x) const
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
