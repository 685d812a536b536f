// The map view's spatial index: a uniform grid over the view's pixels that
// finds the markers within an area without looking at the others. Each
// marker is filed under the cell of its top-left corner; a search widens the
// area by the largest marker side, so markers reaching in from the left or
// from above are found too.
//
// Threads: message thread (owned by the map view).
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

class MarkerGrid
{
public:
    /// Side of a cell in view pixels: a few markers wide.
    static constexpr int kCellSide = 64;

    /// Files the markers' bounds (marker k at index k) over a view of
    /// `width` x `height`; bounds outside the view go to its border cells.
    void build(std::vector<juce::Rectangle<int>> bounds, int width, int height);
    /// Appends, ascending, the index of every marker whose bounds intersect
    /// `area` (an empty marker intersects nothing).
    void find(juce::Rectangle<int> area, std::vector<int>& out) const;
    /// Bounds of marker k as filed.
    const juce::Rectangle<int>& getBounds(int k) const { return rects[static_cast<size_t>(k)]; }
    int size() const { return static_cast<int>(rects.size()); }

private:
    int cellColumn(int x) const;
    int cellRow(int y) const;

    int columns = 0, rows = 0;
    int largestSide = 0;
    std::vector<juce::Rectangle<int>> rects;
    std::vector<int> cellStart;  ///< where each cell's markers begin in `members`, and the end
    std::vector<int> members;    ///< marker indices, cell by cell, ascending within a cell
};
