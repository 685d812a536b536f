// The editor's pictures, drawn by code: knob filmstrips, slider handles,
// switches, lamps, jacks, buttons, the sliding doors, the on-screen keyboard's
// slices and the three skins with their module labels, jack sockets and
// control labels painted in. Every picture is addressed by its bitmap number,
// made the first time it is asked for and kept for the rest of the process:
// unpacked from the pack the build painted (usePack, BakedArtwork.h), or
// painted here.
//
// Filmstrips stack their frames vertically (frame f starts at row f × frame
// height). Transparent parts have zero alpha; no picture uses pure green, the
// colour the drawing layer keys out.
//
// Threads: any; the cache is locked.
#pragma once

#include "PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <vector>

namespace editor::artwork {

enum class Mode
{
    Panel,       ///< the instrument-panel look
    Diagnostic,  ///< every frame one flat colour of its own, for tests
};

/// Size and frame count of one numbered picture.
struct BitmapShape
{
    int number;
    int frameWidth;
    int frameHeight;
    int frames;
};

/// Every picture the editor names.
const std::vector<BitmapShape>& bitmapShapes();
/// The size and frame count of picture `number`, or null.
const BitmapShape* findShape(int number);

/// The picture of number (an invalid image for an unknown number): in
/// panel mode from the pack in use, if any, else painted; made once per
/// process.
juce::Image bitmap(int number, Mode mode = Mode::Panel);

/// The picture of number painted afresh (what the build packs).
juce::Image paintBitmap(int number, Mode mode = Mode::Panel);

/// Serves the panel pictures from a pack (ArtworkPack.h) from now on; its
/// bytes must live as long as the process. A pack that cannot be read, or
/// a picture it lacks, is painted instead.
void usePack(const void* data, std::size_t size);

/// The flat colour of one frame in diagnostic mode (unique over all frames).
juce::Colour diagnosticColour(int number, int frame);

/// Registers every picture with the drawing layer's bitmap-by-number table.
void registerArtwork(Mode mode = Mode::Panel);

/// A knob's pointer and scale turn over this many degrees, from 7 to 5
/// o'clock.
constexpr float kKnobSweepDegrees = 300.0f;

/// A knob's round body is its frame's smaller side less this.
constexpr float kKnobInset = 4.0f;

/// The angle of a knob's pointer or scale at position (0..1), in radians
/// clockwise from 12 o'clock.
float knobAngle(float position);

/// WCAG contrast ratio of two opaque colours (1 .. 21).
double contrastRatio(juce::Colour a, juce::Colour b);

/// How many skins there are, and the skin picture's size.
constexpr int kSkinCount = 3;
constexpr int kSkinWidth = 920;
constexpr int kSkinHeight = 1120;

/// The on-screen keyboard picture's size.
constexpr int kKeyboardWidth = kKeyboardArea.w;
constexpr int kKeyboardHeight = kKeyboardArea.h;

/// The on-screen keyboard's perspective: the keyboard is this many pixels
/// narrower at its top edge than at its bottom edge, narrowing towards its
/// centre line; a key's top edge is kKeyboardTopScale of its bottom width.
/// The keyboard component undoes the same perspective when it maps a point
/// to a note.
constexpr int kKeyboardTopNarrowing = 42;
constexpr float kKeyboardTopScale =
    static_cast<float>(kKeyboardWidth - kKeyboardTopNarrowing) / static_cast<float>(kKeyboardWidth);

}  // namespace editor::artwork
