// Where the skins print what they print around the widgets: the module
// frames, their headers, every control's label, the captions of grid columns
// and the knobs' scales. Everything follows from the widgets' rectangles in
// the panel layout table:
// - each label goes into free space next to what it names (below, then
//   above, then beside), clear of every widget and every other text, in the
//   territory of its own module, where it reads as naming its own control
//   and no other (readsAsItsOwn), and names of one row keep kRowSpacing
//   between them; a column of a grid is named once, over or between its
//   widgets;
// - a module's header stands above its first row, on a compact bar in the
//   band above that row where a full bar finds no room;
// - a module's frame is the area around its widgets, texts and header, grown
//   by a margin and filled out row by row and column by column; where two
//   modules reach for the same pixels the nearer module's widgets win (but a
//   module keeps the pixels next to its own texts, so no outline runs
//   through a text), and a gutter is left between them, so frames never
//   overlap;
// - the door modules' texts and frames stay inside their door's rectangle
//   (their headers above it), every other module's outside both doors.
// The layout is the same for the three skins; only the colours differ.
//
// Threads: any; computed once, on first use.
#pragma once

#include "PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace editor::artwork {

enum class TextRole
{
    Label,    ///< a control's name
    Caption,  ///< the name of a column or pair of controls, or of a door's button
    Header,   ///< a module's name, on its header bar
    Numeral,  ///< a number of a knob's scale
};

/// A text in the skin picture's pixels.
struct PlacedText
{
    std::string text;  ///< one or two lines ("\n" between)
    TextRole role;
    Module module;
    juce::Rectangle<float> box;  ///< the box it is fitted into, centred
    juce::Rectangle<float> ink;  ///< where its glyphs land
    juce::Font font;
    /// What it names: the widget, or the widgets of its column; empty for
    /// a header.
    juce::Rectangle<float> subject;
};

/// A module's frame in the skin picture's pixels.
struct PlacedFrame
{
    Module module;
    juce::RectangleList<int> area;
    juce::Rectangle<float> bar;  ///< the header's bar, inside the area
};

/// The tick marks around a knob: 11 ticks between the radii, over the knob's
/// 300-degree sweep.
struct KnobScale
{
    juce::Point<float> centre;
    float inner, outer;
};

struct SkinLayout
{
    std::vector<PlacedFrame> frames;
    std::vector<PlacedText> texts;
    std::vector<KnobScale> scales;
    /// Texts that found no free place (a fault of the layout data).
    std::vector<std::string> unplaced;
};

const SkinLayout& skinLayout();

/// Names of one row keep at least this much room between their glyphs
/// (about two word spaces of the 9-pixel type).
constexpr float kRowSpacing = 4.0f;

/// Whether a name whose glyphs land at ink reads as naming its own controls
/// rather than another: it stands straight above, below or beside them (the
/// centre of its glyphs within their span across or along), and no other
/// control comes nearer its glyphs than the nearest of its own.
bool readsAsItsOwn(const juce::Rectangle<float>& ink, const std::vector<juce::Rectangle<float>>& own,
                   const std::vector<juce::Rectangle<float>>& others);

/// The fonts of labels and captions (and numerals), and of headers.
juce::Font labelFont();
juce::Font headerFont();

/// A widget's rectangle in its module panel (its style's size).
juce::Rectangle<int> widgetRect(const LayoutEntry& entry);

/// A box as a rectangle, in the same pixels.
juce::Rectangle<int> toRectangle(const Box& box);

/// A box of a module panel (in the panel's pixels) in the skin picture.
juce::Rectangle<int> inSkin(Panel panel, const Box& box);

/// The rectangle of a door's picture in the skin picture.
juce::Rectangle<int> doorInSkin(const Door& door);

}  // namespace editor::artwork
