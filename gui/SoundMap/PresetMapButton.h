// A preset's marker: a small shape in its instrument type's colours, outlined
// in red when toggled on (the current preset, or the presets of the last map
// click). Without an entry it serves as an icon (navigator, morpher view,
// list).
//
// Threads: message thread.
#pragma once

#include "PresetCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

/// The six marker shapes in a 16 x 16 design square, made once per process:
/// circle, square, triangle down, triangle up, diamond, flat bar.
class PathCreator
{
public:
    static constexpr int kShapeCount = 6;
    static const juce::Path& getShape(int index);
};

class PresetMapButton : public juce::ShapeButton
{
public:
    /// Side of a marker at zoom 1, and its largest side at any zoom.
    static constexpr int kMarkerSize = 16;
    static constexpr int kMaxMarkerSize = 32;
    static constexpr float kColourOpacity = 0.7f;

    /// A marker of a cache entry (not owned; it must outlive the marker).
    PresetMapButton(const CPresetCacheEntry* entry, int type);
    /// A marker without entry, type 0.
    explicit PresetMapButton(const juce::String& name);

    /// Size 16 x 16, the entry's name as tooltip, its type's shape.
    void init(const CPresetCacheEntry* entry);
    static const juce::Path& getShape(int index) { return PathCreator::getShape(index); }

    const CPresetCacheEntry* getEntry() const { return entry; }
    int getType() const { return type; }
    void setType(int newType);

    /// Sets the bounds (negative sizes as 0); used when zooming thousands of
    /// markers, which the parent then repaints once.
    void setBoundsFast(int x, int y, int width, int height);

    /// The type's colour at the markers' opacity.
    juce::Colour getMarkerColour() const;

    /// The marker's picture at its present size, in `g`'s coordinates.
    void paintMarker(juce::Graphics& g, bool isMouseOver, bool isButtonDown);

protected:
    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    const CPresetCacheEntry* entry = nullptr;
    int type = 0;
};
