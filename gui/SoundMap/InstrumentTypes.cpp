/*
 * Fills the name and colour tables for the instrument types, one entry per type in type order, so
 * index t of each table describes type t.
 */
#include "InstrumentTypes.h"

const char* const sInstNames[kInstrumentTypeCount] = {
    "Other", "Pad", "Bass", "Lead", "Efx", "FM", "Brass", "Perc.", "Sequence", "Strings", "Guitar", "Keyboard",
};

const InstrumentColour sColorTable[kInstrumentTypeCount] = {
    {50, 50, 50},  {9, 88, 9},     {23, 23, 106}, {122, 21, 21},  {25, 126, 126}, {46, 122, 84},
    {45, 84, 122}, {144, 144, 46}, {156, 95, 34}, {120, 160, 80}, {72, 66, 132},  {143, 54, 121},
};

// Type 0 keeps the same grey here as in the marker table.
const InstrumentColour sHiColorTable[kInstrumentTypeCount] = {
    {50, 50, 50},  {0, 255, 0},   {0, 0, 255},   {255, 0, 0},   {0, 255, 255}, {0, 255, 128},
    {0, 128, 255}, {255, 255, 0}, {255, 128, 0}, {128, 255, 0}, {25, 0, 255},  {25, 0, 128},
};
