// Small helpers of the toolkit: its millisecond clock, the pointer's
// visibility, rectangle union and colours.
#pragma once

#include "DrawingTypes.h"

#include <cstdint>

/// The toolkit's clock (milliseconds) for every delay; tests replace it
/// through drawing::ManualClock.
std::int64_t getTimeMillis();

/// Hide or show the mouse pointer over every open frame (applied at their
/// next idle).
void hideCursor();
void showCursor();
void hideMousePointer();
void showMousePointer();
bool isCursorHidden();

/// The empty rectangle as the toolkit writes it.
inline const CRect kEmptyRect(-1, -1, -1, -1);

/// a becomes the bounding box of a and b; an empty operand does not count.
void unionRect(CRect& a, CRect b);

CColor MakeCColor(int r, int g, int b, int a);
/// Hue, saturation and lightness in 0..1 to a colour (alpha 0).
CColor HSL2RGB(float h, float s, float l);
float Hue_2_RGB(float low, float high, float h);
