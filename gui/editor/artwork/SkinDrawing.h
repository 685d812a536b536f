// What the skin and door pictures print besides their pixels: every text
// (its box, font, fitting and colour) and every module frame, told by the
// painter as it draws them, so that a program can measure the layout that is
// really drawn (overlaps, cut texts, contrast) rather than a copy of it.
#pragma once

#include "PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace editor::artwork {

/// One text as the painter draws it.
struct DrawnText
{
    std::string text;
    juce::Rectangle<float> box;
    juce::Font font;
    juce::Justification justification;
    int maxLines;  ///< fitted into the box on up to this many lines; 0: one line, cut with "..." when too long
    juce::Colour colour;
    bool namesControl;  ///< a control's, a column's or a module's name (not a door's inscription)
    /// What a control's or a column's name names (its widget, or the widgets
    /// of its column); empty for other texts.
    juce::Rectangle<float> subject;
    /// How much heavier than the font its strokes are painted: the width of
    /// an outline of the glyphs drawn over them (0: none).
    float weight;
};

/// One module frame: the modules it stands for and the pixels it covers.
struct DrawnFrame
{
    std::vector<Module> modules;
    juce::RectangleList<int> area;
};

struct Drawing
{
    std::vector<DrawnText> texts;
    std::vector<DrawnFrame> frames;
};

/// Paints a skin's picture (kSkinWidth × kSkinHeight) into image, with or
/// without its texts, and tells what it printed, in the picture's pixels.
Drawing drawSkin(int skin, juce::Image& image, bool withText = true);

/// Paints the closed door (frame 0) of a skin the same way, in the door
/// picture's pixels.
Drawing drawClosedDoor(int skin, bool tracking, juce::Image& image, bool withText = true);

/// The glyphs of a drawn text where the painter puts them.
juce::GlyphArrangement arrangeText(const DrawnText& text);

/// Draws a text and adds it to drawing (when given); with withText false
/// only adds it.
void printText(juce::Graphics& g, const DrawnText& text, Drawing* drawing, bool withText);

}  // namespace editor::artwork
