// Measuring helpers for the oscillator and filter tests: an FFT, tone
// amplitude by correlation, frequency from zero crossings, and small drivers
// that run one module the way the engine does, block by block.
#pragma once

#include "BufferAudio.h"
#include "CFiltrage.h"
#include "COscillateur.h"

#include <cmath>
#include <complex>
#include <vector>

namespace oftest {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFs = 44100.0;
constexpr long kN = vyr::kBlockLength;

inline double Db(double x)
{
    return 20.0 * std::log10(x < 1e-30 ? 1e-30 : x);
}

inline double Cents(double measured, double expected)
{
    return 1200.0 * std::log2(measured / expected);
}

// In-place radix-2 FFT; the size must be a power of two.
inline void Fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> wl = std::polar(1.0, -2.0 * kPi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Magnitude spectrum (amplitude of a full-scale sine reads 1 at its bin)
// with a 4-term Blackman-Harris window.
inline std::vector<double> Spectre(const std::vector<float>& x, size_t start, size_t n)
{
    std::vector<std::complex<double>> a(n);
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        a[i] = x[start + i] * w;
        sum += w;
    }
    Fft(a);
    std::vector<double> mag(n / 2);
    for (size_t i = 0; i < n / 2; ++i)
        mag[i] = 2.0 * std::abs(a[i]) / sum;
    return mag;
}

// Amplitude of the component at frequency f over samples [start, start + n).
inline double Amplitude(const std::vector<float>& x, size_t start, size_t n, double f)
{
    double c = 0.0, s = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double ph = 2.0 * kPi * f * static_cast<double>(i) / kFs;
        c += x[start + i] * std::cos(ph);
        s += x[start + i] * std::sin(ph);
    }
    return 2.0 * std::sqrt(c * c + s * s) / static_cast<double>(n);
}

// Times (in samples) where x crosses `level` going up, linearly interpolated.
inline std::vector<double> Montees(const std::vector<float>& x, size_t start, float level = 0.0f)
{
    std::vector<double> t;
    for (size_t i = start + 1; i < x.size(); ++i)
        if (x[i - 1] < level && x[i] >= level)
            t.push_back(static_cast<double>(i - 1) + (level - x[i - 1]) / (x[i] - x[i - 1]));
    return t;
}

// Frequency from the first and last upward crossing.
inline double Frequence(const std::vector<float>& x, size_t start, float level = 0.0f)
{
    const std::vector<double> t = Montees(x, start, level);
    if (t.size() < 3)
        return 0.0;
    return kFs * static_cast<double>(t.size() - 1) / (t.back() - t.front());
}

// A signal source other modules can read: one voice, history in front.
struct Source
{
    float mem[vyr::kBufferLength] = {};
    BufferAudio desc{};
    explicit Source(long controlRate = 0)
    {
        desc.controlRate = controlRate;
        desc.data = mem + vyr::kHistoryLength;
        desc.historyLength = vyr::kHistoryLength;
        desc.blockLength = kN;
    }
    void Fill(float v)
    {
        vyr::DeplaceHistorique(desc);
        for (long i = 0; i < kN; ++i)
            desc.data[i] = v;
    }
};

// One oscillator with its own tables, drift off, driven like the engine does.
struct Osc
{
    COscillateur osc;
    ParamOscillateur rec{};

    explicit Osc(long number = 1, long voices = 1)
    {
        rec.voiceCount = voices;
        osc.Init(&rec, 2, 44100, number);
        rec.driftAmount = 0.0f;
        rec.driftCoefficient = 2e-6f;
        osc.Parametrage(&rec, 9);
    }
    void Voice(long v, float freq, float pw = 0.5f, long sync = 0)
    {
        rec.voice = v;
        rec.voiceState = vyr::kVoiceRunning;
        osc.Parametrage(&rec, 4);
        rec.frequency = freq;
        rec.pulseWidth = pw;
        rec.syncMode = sync;
        rec.controlRateOutputs = 0;
        osc.Parametrage(&rec, 3);
    }
    // Renders blocks, appending output `type` of voice v after each.
    std::vector<float> Render(long blocks, const BufferAudio* out, std::vector<float> y = {})
    {
        for (long b = 0; b < blocks; ++b)
        {
            osc.Synthese();
            y.insert(y.end(), out->data, out->data + kN);
        }
        return y;
    }
};

}  // namespace oftest
