// Fractional delay line: a mirrored ring (every sample is written twice, N
// apart) so that any read up to N samples back is one plain index, with no
// wrapping, and a choice of read interpolation.
#pragma once

#include "Allocation.h"

struct ParamGestionFifo
{
    long readMode;  // code 2
};

class CGestionFifo
{
public:
    // Read modes.
    static constexpr long kModeAllPass = 2;
    static constexpr long kModeSpline = 4;  // inverted quadratic B-spline (the default)
    static constexpr long kModeTruncate = 5;
    // Rate the ring is sized for: the longest delay fits up to this rate.
    static constexpr double kMaxSampleRate = 192000.0;

    CGestionFifo() = default;
    ~CGestionFifo() { Fin(); }
    CGestionFifo(const CGestionFifo&) = delete;
    CGestionFifo& operator=(const CGestionFifo&) = delete;

    // Init only: allocates and zeroes a ring of `maxMs` at kMaxSampleRate.
    long Init(float sampleRate, float maxMs);
    long Parametrage(const ParamGestionFifo* record, long code);
    void ChgtFreq(float sampleRate);
    // Silences the line at once, on the audio thread too: the ring (megabytes
    // at the longest delays) is not cleared; reads count every sample written
    // before the call as 0 until new samples have replaced it.
    void ReInitFifo();
    void AllocationFifo();
    void Fin();

    void EntreeFifo(float x)
    {
        buffer_[upper_] = x;
        buffer_[upper_ - length_] = x;
        newest_ = upper_;
        if (fresh_ < length_)
            ++fresh_;
        if (++upper_ == 2 * length_)
            upper_ = length_;
    }
    // The signal `ms` milliseconds before the newest sample (0 reads it).
    float SortieFifo(float ms);

    long Longueur() const { return length_; }
    long Mode() const { return readMode_; }

private:
    // The sample `age` samples older than b[0] (b[-age]), or 0 when it was
    // written before the last ReInitFifo; `ageB0` is b[0]'s own age.
    float Prend(const float* b, long ageB0, long age) const { return ageB0 + age < fresh_ ? b[-age] : 0.0f; }

    vyr::Tableau<float> buffer_;
    long length_ = 0;  // N: the ring holds N samples in 2N floats
    long upper_ = 0;   // next upper write position, N..2N-1
    long newest_ = 0;  // upper position of the newest sample
    long fresh_ = 0;   // samples written since the last ReInitFifo, at most N: older ones read as 0
    float sampleRate_ = 44100.0f;
    float samplesPerMs_ = 44.1f;
    float allPassState_ = 0.0f;
    long readMode_ = kModeSpline;
};
