// The pictures of the editor's toolbar (its buttons, menus, name fields, MIDI
// lamp and page and size buttons) and of the MIDI-learn window and menu, and
// the toolbar strip printed at the top of every skin. Internal to the
// artwork: Artwork.cpp lists, caches and serves them with the others.
//
// The toolbar's background is the first skin's picture whatever the skin, so
// its pictures are drawn once, in the dark look of that strip.
#pragma once

#include "Artwork.h"

#include <vector>

namespace editor::artwork::detail {

/// Appends the toolbar's and the learn window's pictures to the list.
void addToolbarShapes(std::vector<BitmapShape>& shapes);

/// Whether number is one of those pictures.
bool isToolbarPicture(int number);

/// Draws every frame of one of those pictures into image (frames stacked
/// vertically, image already cleared to transparent).
void paintToolbarPicture(juce::Image& image, const BitmapShape& shape);

/// The toolbar strip at the top of a skin: its ground, lower edge, group
/// grooves and the printed names of the channel, polyphony and skin menus.
void paintToolbarStrip(juce::Graphics& g, int skin, int width);

}  // namespace editor::artwork::detail
