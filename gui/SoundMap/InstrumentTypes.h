// The twelve instrument types that classify a preset on the sound map: their
// names and the colours the map, the background and the list paint them in.
//
// Threads: constant tables, any thread.
#pragma once

#include <cstdint>

constexpr int kInstrumentTypeCount = 12;

struct InstrumentColour
{
    uint8_t r, g, b;
};

/// Type names, index = type.
extern const char* const sInstNames[kInstrumentTypeCount];
/// Marker and glow colours, index = type.
extern const InstrumentColour sColorTable[kInstrumentTypeCount];
/// Highlight colours, index = type.
extern const InstrumentColour sHiColorTable[kInstrumentTypeCount];

/// The type itself when it is 0..11, otherwise 0 ("Other").
constexpr int ValidInstrumentType(int type)
{
    return type >= 0 && type < kInstrumentTypeCount ? type : 0;
}
