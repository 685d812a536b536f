// Band-limited unit steps used by the oscillators to correct the jumps of the
// naive saw and pulse (residual = step table - naive step, added around the
// exact sub-sample instant of each jump).
#pragma once

namespace vyr {

// One step table: `entrees` values of a band-limited step from 0 to 1,
// sampled at `sousPas` sub-steps per output sample. Entry k stands for the
// time (k - entrees/2) / sousPas samples relative to the jump.
struct TableCreneau
{
    long sousPas = 0;  // D
    long entrees = 0;  // E
    const float* valeurs = nullptr;
    double coupure = 0;  // -6 dB point of the step's slope, in cycles per output sample
    // The same values by sub-step: row p (0..sousPas) holds the entries
    // p, p + D, p + 2D ... (`colonnes` of them, 0 past the end), so that the
    // entries one residual reads lie side by side, and row p + 1 right after.
    const float* lignes = nullptr;
    long colonnes = 0;
};

// Fills the three tables (static storage, no heap) on the first call, which
// takes a few milliseconds: make it from Init. Thread-safe. Answers the table
// for `fs`: sCreneau44 up to 44100 Hz, sCreneau48 up to 48000 Hz, sCreneau96
// above. Later calls only read, so they may come from the audio thread.
const TableCreneau& TableCreneauPour(double fs);

}  // namespace vyr
