#include "TablesCreneau.h"

#include "OutilsSignal.h"

#include <cmath>

namespace vyr {
namespace {

// Modified Bessel function of the first kind, order 0 (Kaiser window).
double BesselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 60; ++k)
    {
        const double h = x / (2.0 * k);
        term *= h * h;
        sum += term;
        if (term < 1e-18 * sum)
            break;
    }
    return sum;
}

constexpr long kE44 = 16384;
constexpr long kE48 = 34950;
constexpr long kE96 = 40400;
constexpr long kD44 = 512;
constexpr long kD48 = 1024;
constexpr long kD96 = 2048;

// Entries of a table by sub-step: (D + 1) rows of E / D + 1 columns.
constexpr long Colonnes(long e, long d)
{
    return e / d + 1;
}
constexpr long TailleLignes(long e, long d)
{
    return (d + 1) * Colonnes(e, d);
}

double Noyau(long k, long d, long e, double fc, double beta, double i0Beta)
{
    const long centre = e / 2;
    const double halfSpan = static_cast<double>(centre) / static_cast<double>(d);
    const double t = static_cast<double>(k - centre) / static_cast<double>(d);
    const double x = 2.0 * fc * t;
    const double sinc = x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
    const double r = t / halfSpan;
    const double w = std::fabs(r) >= 1.0 ? 0.0 : BesselI0(beta * std::sqrt(1.0 - r * r)) / i0Beta;
    return sinc * w;
}

// Integrates a Kaiser-windowed sinc of cutoff `fc` (cycles per sample) that
// spans the whole table, and normalises the integral to end at 1. Beta 8
// keeps everything above 0.55 cycles per sample at least 80 dB down, so the
// harmonics that fold back land above 0.45 of the sample rate.
void Integre(float* out, long d, long e, double fc)
{
    constexpr double kBeta = 8.0;
    const double i0Beta = BesselI0(kBeta);
    double total = 0.0;
    for (long k = 0; k < e; ++k)
        total += Noyau(k, d, e, fc, kBeta, i0Beta);
    double acc = 0.0;
    for (long k = 0; k < e; ++k)
    {
        const double hk = Noyau(k, d, e, fc, kBeta, i0Beta);
        out[k] = static_cast<float>((acc + 0.5 * hk) / total);  // trapezoid
        acc += hk;
    }
}

// Static storage rather than the heap: the tables live as long as the
// process, are built once by whichever oscillator initialises first, and are
// only read afterwards.
struct Tables
{
    float v44[kE44];
    float v48[kE48];
    float v96[kE96];
    float l44[TailleLignes(kE44, kD44)];
    float l48[TailleLignes(kE48, kD48)];
    float l96[TailleLignes(kE96, kD96)];
    TableCreneau t44, t48, t96;

    Tables()
    {
        Remplit(t44, v44, l44, kD44, kE44, 0.45);
        Remplit(t48, v48, l48, kD48, kE48, 0.45);
        Remplit(t96, v96, l96, kD96, kE96, 0.30);
    }
    static void Remplit(TableCreneau& t, float* v, float* l, long d, long e, double fc)
    {
        Integre(v, d, e, fc);
        const long m = Colonnes(e, d);
        for (long p = 0; p <= d; ++p)
            for (long q = 0; q < m; ++q)
            {
                const long k = p + q * d;
                l[p * m + q] = k < e ? v[k] : 0.0f;
            }
        t.sousPas = d;
        t.entrees = e;
        t.valeurs = v;
        t.coupure = fc;
        t.lignes = l;
        t.colonnes = m;
    }
};

const Tables& LesTables()
{
    static const Tables tables;  // sCreneau44, sCreneau48, sCreneau96
    return tables;
}

}  // namespace

const TableCreneau& TableCreneauPour(double fs)
{
    const Tables& t = LesTables();
    if (fs <= 44100.0)
        return t.t44;
    if (fs <= 48000.0)
        return t.t48;
    return t.t96;
}

}  // namespace vyr
