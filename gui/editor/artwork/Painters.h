// Drawing helpers shared by the artwork's source files: the skins' colours,
// the embedded font and the small controls every picture family draws the
// same way. Internal to the artwork.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace editor::artwork::detail {

/// The colours of one skin.
struct Palette
{
    juce::Colour panel, panelLow, line, text, textDim, socketSquare;
    bool woodCheeks;
};

Palette palette(int skin);

/// The flat colour of the toolbar strip at the top of a skin.
juce::Colour stripColour(int skin);

/// The embedded font at a height in pixels.
juce::Font font(float height, bool bold);

/// A slider handle with its centre line (across a vertical slider's travel,
/// along a horizontal one's), or its shadow.
void drawHandle(juce::Graphics& g, juce::Rectangle<float> r, bool shadow, bool horizontal);

/// A round LED, dark when off, glowing with a halo when on.
void drawLamp(juce::Graphics& g, juce::Rectangle<float> r, bool on, juce::Colour hue);

/// Low-contrast noise over the whole image (the panels' matte texture).
void drawNoise(juce::Image& image, int seed);

}  // namespace editor::artwork::detail
