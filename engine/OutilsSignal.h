// Small numeric helpers shared by the engine and its modules: the one-pole
// smoother, the logistic-map random generator and table lookup.
#pragma once

#include <cmath>
#include <cstring>

namespace vyr {

constexpr double kPi = 3.14159265358979323846;

// One-pole coefficient for a time constant of `ms` milliseconds at `fs` Hz:
// 1 - exp(-1 / (T * fs / 1000)).
inline float CoefLissage(double ms, double fs)
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (ms * fs / 1000.0)));
}

// The same coefficient for a time `t` in units of 10 ms, with `facteur` the
// sample rate x 0.01 (the lag and follow times of the control modules).
inline float CoefTemps(float t, float facteur)
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(t) * facteur)));
}

// Rate of a tempo-synchronised clock, in cycles per second: `multiplier`
// cycles per beat when positive, one cycle per -`multiplier` beats when
// negative. T is float or double, the precision the caller computes in.
template<typename T> inline T FrequenceTempo(T tempo, long multiplier)
{
    const T battements = tempo / static_cast<T>(60);
    return multiplier >= 0 ? battements * static_cast<T>(multiplier) : battements / static_cast<T>(-multiplier);
}

// Whether a setting is a finite number within lo..hi: the modules refuse
// any other value at their entry and keep the one they had, since a value
// that is not a number would stay in their smoothers for good.
inline bool ReglageValide(float x, float lo, float hi)
{
    return x >= lo && x <= hi;  // false for not-a-number
}

// The constant of the denormal flush, hidden from the optimiser so that it
// never folds the add-and-subtract away. On x86 an empty asm statement keeps
// the value in a register; elsewhere a volatile read does it, through memory.
inline float ConstanteFlush()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
    float flush = 1e-25f;
    __asm__("" : "+x"(flush));
    return flush;
#else
    volatile float flush = 1e-25f;
    return flush;
#endif
}

// Flushes a value that decays toward zero out of the denormal range: adding
// and subtracting 1e-25 leaves 0 for anything much smaller.
inline float Flush(float y)
{
    const float flush = ConstanteFlush();
    return y + flush - flush;
}

// One smoother step of y toward target, flushed.
inline void Lisse(float& y, float target, float k)
{
    y = Flush(y - (y - target) * k);
}

// Whether one Lisse step leaves y as it is, bit for bit: each step is the
// same function of y, so every further step toward the same target does too.
inline bool LisseTient(float y, float target, float k)
{
    float z = y;
    Lisse(z, target, k);
    return std::memcmp(&z, &y, sizeof z) == 0;
}

// Truncates v toward zero and limits it to lo..hi. Values beyond the ends,
// infinities and NaN (taken as lo) never reach the conversion to an integer,
// which is undefined for them.
inline long Tronque(float v, long lo, long hi)
{
    if (v >= static_cast<float>(hi))
        return hi;
    if (!(v > static_cast<float>(lo)))
        return lo;
    return static_cast<long>(v);
}

// Logistic-map generator x <- 4 * factor * x * (1 - x) in double precision.
// Every user keeps its own state and seed; nothing uses a library generator.
struct CLogistique
{
    double x = 0.1;
    double facteur = 0.9999999;

    void Init(double seed, double factor)
    {
        x = seed;
        facteur = factor;
    }
    double Suivant()
    {
        x = 4.0 * facteur * x * (1.0 - x);
        return x;
    }
};

// A shared lookup table as modules receive it.
struct TableDescr
{
    long taille = 0;  // point count
    float* table = nullptr;
    float bas = 0.0f;   // domain low
    float haut = 0.0f;  // domain high
};

// Linear interpolation of a table over [bas, haut]: arguments at or beyond
// the ends give the end points, NaN the first point (it never reaches the
// conversion to an index).
inline float LitTable(const TableDescr& t, float x)
{
    const long n = t.taille;
    if (x >= t.haut)
        return t.table[n - 1];
    if (!(x > t.bas))
        return t.table[0];
    const float span = t.haut - t.bas;
    const float p = x * static_cast<float>(n) / span - static_cast<float>(n) * t.bas / span;
    long i = static_cast<long>(p);
    if (i < 0)
        i = 0;
    if (i > n - 1)
        i = n - 1;
    const float frac = p - static_cast<float>(i);
    const long j = (i + 1 < n) ? i + 1 : n - 1;
    return t.table[i] * (1.0f - frac) + t.table[j] * frac;
}

// Brings a phase that has run past the end back into [0, size), as
// LitPeriodique needs it. The remainder is exact, so it equals repeated
// subtraction of `size`, but takes no time however far the phase ran; a
// negative phase, or one that is not a number (a rate of infinity), restarts
// at 0.
inline float RamenePhase(float phase, float size)
{
    if (phase >= size)
        phase = std::fmod(phase, size);
    if (!(phase >= 0.0f))
        phase = 0.0f;
    return phase;
}

// Reads a periodic table of `size` points (with a guard copy of point 0 at
// index size) at a phase in [0, size).
inline float LitPeriodique(const float* table, float phase)
{
    const long i = static_cast<long>(phase);
    const float frac = phase - static_cast<float>(i);
    return table[i] * (1.0f - frac) + table[i + 1] * frac;
}

}  // namespace vyr
