// Fractional delay line: a mirrored ring (every sample is written twice, N
// apart) so that any read up to N samples back is one plain index, with no
// wrapping, and a choice of read interpolation.
#pragma once

#include "OutilsSignal.h"
#include "ZoneResidente.h"

#include <cstddef>

struct ParamGestionFifo
{
    long readMode;  // kCodeReadMode
};

class CGestionFifo
{
public:
    static constexpr long kCodeReadMode = 2;  ///< the Parametrage code
    // Read modes.
    static constexpr long kModeAllPass = 2;
    static constexpr long kModeSpline = 4;  // inverted quadratic B-spline (the default)
    static constexpr long kModeTruncate = 5;
    // Highest rate a ring is sized for: above it the longest delays are
    // read at the ring's far end.
    static constexpr double kMaxSampleRate = 192000.0;
    // Samples beyond the longest delay: the spline read's two older taps.
    static constexpr long kGuardSamples = 3;

    CGestionFifo() = default;
    ~CGestionFifo() { Fin(); }
    CGestionFifo(const CGestionFifo&) = delete;
    CGestionFifo& operator=(const CGestionFifo&) = delete;

    // Init only (never the audio thread): a ring of `maxMs` at `sampleRate`
    // (at most kMaxSampleRate), empty: every sample written before reads as
    // 0. Its memory is resident before the audio thread writes it; a new
    // length keeps the pages the ring has, populates those it adds in one
    // call and gives back those it leaves out. When the memory a longer
    // ring needs is missing, the old ring stays and 1 is returned.
    long Init(float sampleRate, float maxMs);
    // Samples of a ring of `maxMs` at `sampleRate`.
    static long LongueurPour(float sampleRate, float maxMs);
    // Init of a pair of lines (an effect's left and right) in read mode
    // `mode`; 1 when either could not be allocated.
    static long InitPaire(CGestionFifo& left, CGestionFifo& right, float sampleRate, float maxMs, long mode);
    long Parametrage(const ParamGestionFifo* record, long code);
    void ChgtFreq(float sampleRate);
    // Silences the line at once, on the audio thread too: the ring (megabytes
    // at the longest delays) is not cleared; reads count every sample written
    // before the call as 0 until new samples have replaced it.
    void ReInitFifo();
    // Allocates the ring, resident, when there is none (never the audio thread).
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
    // The same read in a read mode known when compiling (kMode one of the
    // read modes, or kModeLinear), inline for the effects' sample loops.
    template<long kMode> float Lit(float ms);
    static constexpr long kModeLinear = -1;  // any other mode value reads linearly

    long Longueur() const { return length_; }
    long Mode() const { return readMode_; }

private:
    static std::size_t RingBytes(long length);
    // The sample `age` samples older than b[0] (b[-age]), or 0 when it was
    // written before the last ReInitFifo; `ageB0` is b[0]'s own age.
    float Prend(const float* b, long ageB0, long age) const { return ageB0 + age < fresh_ ? b[-age] : 0.0f; }

    vyr::ZoneResidente zone_;
    float* buffer_ = nullptr;  // the zone's start: 2N floats
    long length_ = 0;          // N: the ring holds N samples in 2N floats
    long upper_ = 0;           // next upper write position, N..2N-1
    long newest_ = 0;          // upper position of the newest sample
    long fresh_ = 0;           // samples written since the last ReInitFifo, at most N: older ones read as 0
    float sampleRate_ = 44100.0f;
    float samplesPerMs_ = 44.1f;
    float allPassState_ = 0.0f;
    long readMode_ = kModeSpline;
};

template<long kMode> inline float CGestionFifo::Lit(float ms)
{
    const float d = ms * samplesPerMs_;
    // Beyond the ring (a rate above the one it is sized for) the read stops
    // at its far end; a negative or undefined delay reads the newest sample.
    const long i = vyr::Tronque(d, 0, length_ - 3);
    const float* b = buffer_ + newest_ - i;  // b[-k] is the sample k older than b[0]
    // Taps older than the last ReInitFifo read 0, as a cleared ring would.
    const bool tousFrais = fresh_ >= length_;
    const float b0 = tousFrais ? b[0] : Prend(b, i, 0);
    if constexpr (kMode == kModeTruncate)
    {
        return b0;
    }
    else
    {
        float f = d - static_cast<float>(i);
        if (!(f >= 0.0f && f < 1.0f))
            f = 0.0f;
        const float b1 = tousFrais ? b[-1] : Prend(b, i, 1);
        if constexpr (kMode == kModeSpline)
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
        else if constexpr (kMode == kModeAllPass)
        {
            const float y = (1.0f - f) * (b0 - allPassState_) + b1;
            allPassState_ = y;
            return y;
        }
        else
        {
            return (1.0f - f) * b0 + f * b1;
        }
    }
}
