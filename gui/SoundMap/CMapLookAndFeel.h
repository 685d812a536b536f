// The sound map's look-and-feel, installed as the default of every GUI
// framework window of the process while a plug-in instance exists. The
// sound map gives it its own colours; until then it is the stock V3 look.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CMapLookAndFeel : public juce::LookAndFeel_V3
{
};
