/*
 * Builds the lookup tables shared by the modules and frees them. These are a sine period with one
 * extra point, power tables of bases 512, 8, 10 and 16 over exponents -3 to 3, a tangent over 0 to
 * pi/2, velocity steps and semitone ratios. Construit starts with Libere, and Libere returns every
 * heap table and resets its descriptor. A failure returns false, and any tables built before it
 * stay allocated until Libere.
 */
#include "TablesPartagees.h"

#include <cmath>
#include <new>

namespace vyr {

namespace {

constexpr double kPi = 3.14159265358979323846;

float* NouvelleTable(long n)
{
    // Value-initialised, so every point starts at zero; allocation failure gives null rather than
    // an exception.
    return new (std::nothrow) float[static_cast<std::size_t>(n)]();
}

bool Puissance(TableDescr& t, double base)
{
    t.table = NouvelleTable(kTablePoints);
    if (t.table == nullptr)
        return false;
    t.taille = kTablePoints;
    t.bas = -3.0f;
    t.haut = 3.0f;
    for (long i = 0; i < kTablePoints; ++i)
        t.table[i] = static_cast<float>(std::pow(base, 6.0 * i / kTablePoints - 3.0));
    return true;
}

void Rend(TableDescr& t)
{
    delete[] t.table;
    // The descriptor is reset, so a second Libere deletes a null pointer, which does nothing.
    t = TableDescr{};
}

}  // namespace

bool CTablesPartagees::Construit()
{
    Libere();
    sinus.table = NouvelleTable(kTablePoints + 1);
    if (sinus.table == nullptr)
        return false;
    sinus.taille = kTablePoints;
    sinus.bas = 0.0f;
    sinus.haut = static_cast<float>(2.0 * kPi);
    for (long i = 0; i < kTablePoints; ++i)
        sinus.table[i] = static_cast<float>(std::sin(2.0 * kPi * i / kTablePoints));
    // The extra point repeats the start of the period, so reading one point past the last index
    // stays in the array.
    sinus.table[kTablePoints] = sinus.table[0];

    // The calls stop at the first failure, and the later tables stay unbuilt.
    if (!Puissance(puiss512, 512.0) || !Puissance(puiss8, 8.0) || !Puissance(puiss10, 10.0)
        || !Puissance(puiss16, 16.0))
        return false;

    tangente.table = NouvelleTable(kTablePoints);
    if (tangente.table == nullptr)
        return false;
    tangente.taille = kTablePoints;
    tangente.bas = 0.0f;
    tangente.haut = static_cast<float>(kPi / 2.0);
    for (long i = 0; i < kTablePoints; ++i)
        tangente.table[i] = static_cast<float>(std::tan(i * (kPi / 2.0) / kTablePoints));

    for (long i = 0; i < kVelocitySteps; ++i)
        velocite[i] = static_cast<float>((i + 1) / 127.0);
    double f = 1.0;
    for (long k = 0; k < kSemitoneSteps; ++k)
    {
        // Powers of the semitone ratio, counted from the table's middle (k = 24).
        const long n = k - 24;
        f = 1.0;
        // The ratio 2^(1/12) is multiplied |n| times: k = 0 gives n = -24, so the point is 1/4; k
        // = 36 gives about 2.
        for (long j = 0; j < (n < 0 ? -n : n); ++j)
            f *= 1.0594630943592953;
        demiTon[k] = static_cast<float>(n < 0 ? 1.0 / f : f);
    }
    return true;
}

void CTablesPartagees::Libere()
{
    Rend(sinus);
    Rend(puiss512);
    Rend(puiss8);
    Rend(puiss10);
    Rend(puiss16);
    Rend(tangente);
}

}  // namespace vyr
