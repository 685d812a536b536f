#include "CGestionFifo.h"

#include "OutilsSignal.h"

long CGestionFifo::Init(float sampleRate, float maxMs)
{
    Fin();
    length_ = static_cast<long>(static_cast<double>(maxMs) * (kMaxSampleRate / 1000.0));
    AllocationFifo();
    if (buffer_ == nullptr)
        return 1;
    upper_ = length_;
    newest_ = length_;
    fresh_ = length_;  // the new ring is zeroed
    allPassState_ = 0.0f;
    readMode_ = kModeSpline;
    ChgtFreq(sampleRate);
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
    if (buffer_ == nullptr && length_ > 0)
        buffer_ = vyr::AlloueTableau<float>(2 * length_);
}

void CGestionFifo::Fin()
{
    buffer_.reset();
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
