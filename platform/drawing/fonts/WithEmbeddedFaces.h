// A look-and-feel that gives every font the embedded faces (EmbeddedFonts.h)
// whatever its name, over any of the framework's look-and-feels:
//   class MyLook : public fonts::WithEmbeddedFaces<juce::LookAndFeel_V3> ...
//
// The framework asks the process's default look-and-feel for the typeface of
// every font any window draws (its own dialogs, boxes and file choosers
// included, whatever look-and-feel a component has), so a process whose
// default look-and-feel is one of these lists none of the machine's fonts.
// The plug-ins' default comes from juceInit (juce_utilities/JuceInit.h), the
// updater's from its start.
//
// Threads: the framework's message thread, as every look-and-feel.
#pragma once

#include "EmbeddedFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace fonts {
template<typename Look> class WithEmbeddedFaces : public Look
{
public:
    using Look::Look;

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override { return typefaceFor(font); }
};
}  // namespace fonts
