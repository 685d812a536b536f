/*
 * Sizes, allocates and resets the mirrored delay ring, and routes each read to the Lit variant for
 * the current read mode. Init works out the length from the rate and the longest delay. It resizes
 * the resident zone only when that length changes, then empties the ring by resetting its
 * positions. InitPaire does this for a stereo pair and then sets both lines' read mode.
 */
#include "CGestionFifo.h"

#include "EngineLimits.h"
#include "OutilsSignal.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

// Example: 48000 Hz and 500 ms give 24000 + 3 = 24003 samples. A zero, negative or non-finite rate
// uses kInitSampleRate, and a non-positive or non-finite maxMs leaves only the 3 guard samples.
long CGestionFifo::LongueurPour(float sampleRate, float maxMs)
{
    double rate = sampleRate;
    if (!(rate > 0.0) || !std::isfinite(rate))
        rate = vyr::kInitSampleRate;
    rate = std::min(rate, kMaxSampleRate);
    const double ms = maxMs > 0.0f && std::isfinite(maxMs) ? maxMs : 0.0;
    return static_cast<long>(ms * rate / 1000.0) + kGuardSamples;
}

std::size_t CGestionFifo::RingBytes(long length)
{
    // Two floats per sample, since each sample is written at both i and i + N.
    return 2 * static_cast<std::size_t>(length) * sizeof(float);
}

long CGestionFifo::Init(float sampleRate, float maxMs)
{
    const long length = LongueurPour(sampleRate, maxMs);
    if (buffer_ == nullptr || length != length_)
    {
        // Resident here, off the audio thread, so the effects' first pass
        // through the ring takes no page fault. A zone that cannot grow
        // keeps its old size, which the old length still fits.
        const bool sized = zone_.Dimensionne(RingBytes(length));
        buffer_ = static_cast<float*>(zone_.Debut());
        if (!sized)
            return 1;
        // length_ changes only after the zone has grown, so it never exceeds what the zone holds.
        length_ = length;
    }
    upper_ = length_;
    newest_ = length_;
    fresh_ = 0;  // nothing written yet: every read gives 0
    allPassState_ = 0.0f;
    readMode_ = kModeSpline;
    ChgtFreq(sampleRate);
    return 0;
}

long CGestionFifo::InitPaire(CGestionFifo& left, CGestionFifo& right, float sampleRate, float maxMs, long mode)
{
    const ParamGestionFifo record{mode};
    for (CGestionFifo* line : {&left, &right})
    {
        if (line->Init(sampleRate, maxMs) != 0)
            return 1;
        // Must come after Init, which resets the mode to spline.
        line->Parametrage(&record, kCodeReadMode);
    }
    return 0;
}

long CGestionFifo::Parametrage(const ParamGestionFifo* record, long code)
{
    if (code == kCodeReadMode)
        readMode_ = record->readMode;
    return 0;
}

void CGestionFifo::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate;
    samplesPerMs_ = sampleRate * 0.001f;
}

void CGestionFifo::ReInitFifo()
{
    fresh_ = 0;
}

void CGestionFifo::AllocationFifo()
{
    if (buffer_ == nullptr && length_ > 0 && zone_.Dimensionne(RingBytes(length_)))
    {
        buffer_ = static_cast<float*>(zone_.Debut());
        fresh_ = 0;
    }
}

void CGestionFifo::Fin()
{
    zone_.Libere();
    buffer_ = nullptr;
}

float CGestionFifo::SortieFifo(float ms)
{
    switch (readMode_)
    {
    case kModeTruncate:
        return Lit<kModeTruncate>(ms);
    case kModeSpline:
        return Lit<kModeSpline>(ms);
    case kModeAllPass:
        return Lit<kModeAllPass>(ms);
    default:
        return Lit<kModeLinear>(ms);
    }
}
