// Lookup tables built once by the engine's Init and lent to the modules.
#pragma once

#include "Allocation.h"
#include "EngineLimits.h"
#include "OutilsSignal.h"

namespace vyr {

// The engine's one sine table: sin(2 pi i / kTablePoints) for i = 0 ..
// kTablePoints - 1, plus a guard copy of point 0, over 0..2 pi. Every
// module that reads a sine reads this one. Static storage filled on the first
// call, which takes well under a millisecond: make it from Init. Thread-safe;
// later calls only read.
const TableDescr& SinusPartage();

class CTablesPartagees
{
public:
    CTablesPartagees() = default;
    ~CTablesPartagees() { Libere(); }
    CTablesPartagees(const CTablesPartagees&) = delete;
    CTablesPartagees& operator=(const CTablesPartagees&) = delete;

    // Allocates and fills every table; false when memory is missing. Init only.
    bool Construit();
    void Libere();

    TableDescr sinus;     // SinusPartage()
    TableDescr puiss512;  // 512^(6 i / 8192 - 3), domain -3..3
    TableDescr puiss8;
    TableDescr puiss10;
    TableDescr puiss16;
    TableDescr tangente;  // tan(i (pi/2) / 8192), domain 0..pi/2

    float velocite[kVelocitySteps] = {};  // (i + 1) / 127
    float demiTon[kSemitoneSteps] = {};   // 2^((k - 24) / 12)

private:
    Tableau<float> memoire_;  // the power and tangent tables, kTablePoints each
};

}  // namespace vyr
