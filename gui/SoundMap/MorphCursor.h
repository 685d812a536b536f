// The mouse cursor of the morph views.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/// Hot spot of the cursor on both axes, in pixels.
constexpr int kMorphCursorHotSpot = 8;

/// The four-way arrow cursor (GUI thread).
juce::MouseCursor GetMorphCursor();
