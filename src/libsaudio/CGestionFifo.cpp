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
    if (code == 2)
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
    const float d = ms * samplesPerMs_;
    // Beyond the ring (a rate above the one it is sized for) the read stops
    // at its far end; a negative or undefined delay reads the newest sample.
    const long i = vyr::Tronque(d, 0, length_ - 3);
    float f = d - static_cast<float>(i);
    if (!(f >= 0.0f && f < 1.0f))
        f = 0.0f;
    const float* b = buffer_.get() + newest_ - i;  // b[-k] is the sample k older than b[0]
    // Taps older than the last ReInitFifo read 0, as a cleared ring would.
    const bool tousFrais = fresh_ >= length_;
    const float b0 = tousFrais ? b[0] : Prend(b, i, 0);
    const float b1 = tousFrais ? b[-1] : Prend(b, i, 1);
    switch (readMode_)
    {
    case kModeTruncate:
        return b0;
    case kModeSpline:
    {
        const double fd = f;
        const double w0 = -0.5 * (1.0 - fd) * (1.0 - fd);
        const double w1 = 1.5 * fd * fd - 0.5 * (fd + 1.0) * (fd + 1.0);
        const double w2 = -0.5 * fd * fd;
        const float b2 = tousFrais ? b[-2] : Prend(b, i, 2);
        float sum = static_cast<float>(w0 * b0);
        sum = static_cast<float>(sum + w1 * b1);
        return static_cast<float>(sum + w2 * b2);
    }
    case kModeAllPass:
    {
        const float y = (1.0f - f) * (b0 - allPassState_) + b1;
        allPassState_ = y;
        return y;
    }
    default:
        return (1.0f - f) * b0 + f * b1;
    }
}
