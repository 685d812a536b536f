#include "CGestionFifo.h"

#include "OutilsSignal.h"

#include <cstring>
#include <new>

long CGestionFifo::Init(float sampleRate, float maxMs)
{
    Fin();
    length_ = static_cast<long>(static_cast<double>(maxMs) * (kMaxSampleRate / 1000.0));
    AllocationFifo();
    if (buffer_ == nullptr)
        return 1;
    upper_ = length_;
    newest_ = length_;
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
    if (buffer_ != nullptr)
        std::memset(buffer_, 0, sizeof(float) * static_cast<size_t>(2 * length_));
}

void CGestionFifo::AllocationFifo()
{
    if (buffer_ == nullptr && length_ > 0)
        buffer_ = new (std::nothrow) float[static_cast<size_t>(2 * length_)]();
}

void CGestionFifo::Fin()
{
    delete[] buffer_;
    buffer_ = nullptr;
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
    const float* b = buffer_ + newest_ - i;  // b[-k] is the sample k older than b[0]
    switch (readMode_)
    {
    case kModeTruncate:
        return b[0];
    case kModeSpline:
    {
        const double fd = f;
        const double w0 = -0.5 * (1.0 - fd) * (1.0 - fd);
        const double w1 = 1.5 * fd * fd - 0.5 * (fd + 1.0) * (fd + 1.0);
        const double w2 = -0.5 * fd * fd;
        float sum = static_cast<float>(w0 * b[0]);
        sum = static_cast<float>(sum + w1 * b[-1]);
        return static_cast<float>(sum + w2 * b[-2]);
    }
    case kModeAllPass:
    {
        const float y = (1.0f - f) * (b[0] - allPassState_) + b[-1];
        allPassState_ = y;
        return y;
    }
    default:
        return (1.0f - f) * b[0] + f * b[-1];
    }
}
