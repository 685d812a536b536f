/*
 * Builds the engine's lookup tables. The sine table lives in static storage and is shared by every
 * instance. The four power tables and the tangent table are carved from one heap block,
 * kTablePoints floats each. The velocity and semitone arrays live inside the object. Construit
 * always starts with Libere, so a rebuild drops the previous block first.
 */
#include "TablesPartagees.h"

#include <cmath>
#include <initializer_list>

namespace vyr {

namespace {

constexpr long kTablesAllouees = 5;  // the four power tables and the tangent

void Puissance(TableDescr& t, float* valeurs, double base)
{
    // Point i stands for exponent 6 i / kTablePoints - 3, so the middle point i = kTablePoints / 2
    // holds base^0 = 1.
    t = {kTablePoints, valeurs, -3.0f, 3.0f};
    for (long i = 0; i < kTablePoints; ++i)
        t.table[i] = static_cast<float>(std::pow(base, 6.0 * i / kTablePoints - 3.0));
}

}  // namespace

const TableDescr& SinusPartage()
{
    static float valeurs[kTablePoints + 1];
    static const TableDescr descr = [] {
        for (long i = 0; i < kTablePoints; ++i)
            valeurs[i] = static_cast<float>(std::sin(2.0 * kPi * i / kTablePoints));
        // The guard copy lets LitPeriodique read index i + 1 at the last point without leaving the
        // array.
        valeurs[kTablePoints] = valeurs[0];
        return TableDescr{kTablePoints, valeurs, 0.0f, static_cast<float>(2.0 * kPi)};
    }();
    return descr;
}

bool CTablesPartagees::Construit()
{
    Libere();
    memoire_ = AlloueTableau<float>(kTablesAllouees * kTablePoints);
    if (memoire_ == nullptr)
        return false;
    sinus = SinusPartage();
    Puissance(puiss512, memoire_.get(), 512.0);
    Puissance(puiss8, memoire_.get() + kTablePoints, 8.0);
    Puissance(puiss10, memoire_.get() + 2 * kTablePoints, 10.0);
    Puissance(puiss16, memoire_.get() + 3 * kTablePoints, 16.0);

    tangente = {kTablePoints, memoire_.get() + 4 * kTablePoints, 0.0f, static_cast<float>(kPi / 2.0)};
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
        // For k = 36, n = 12 multiplications give about 2; k = 0 gives 1 / ratio^24, about 0.25.
        for (long j = 0; j < (n < 0 ? -n : n); ++j)
            f *= 1.0594630943592953;
        demiTon[k] = static_cast<float>(n < 0 ? 1.0 / f : f);
    }
    return true;
}

void CTablesPartagees::Libere()
{
    // Descriptors are emptied before the block is freed, so none points into released memory.
    for (TableDescr* t : {&sinus, &puiss512, &puiss8, &puiss10, &puiss16, &tangente})
        *t = TableDescr{};
    memoire_.reset();
}

}  // namespace vyr
