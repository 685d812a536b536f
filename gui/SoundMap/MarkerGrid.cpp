/*
 * Files marker rectangles into grid cells in a bucket layout. build counts the markers per cell,
 * turns the counts into start offsets and scatters the indices, so each cell's markers form one
 * slice of members. find walks the cells that the widened area covers, tests each marker against
 * the area and sorts only what it appended; each marker lies in exactly one cell, so it is never
 * reported twice.
 */
#include "MarkerGrid.h"

#include <algorithm>

int MarkerGrid::cellColumn(int x) const
{
    return std::clamp(x / kCellSide, 0, columns - 1);
}

int MarkerGrid::cellRow(int y) const
{
    return std::clamp(y / kCellSide, 0, rows - 1);
}

void MarkerGrid::build(std::vector<juce::Rectangle<int>> bounds, int width, int height)
{
    rects = std::move(bounds);
    // Rounds up: a view 130 wide has (130 + 63) / 64 = 3 columns, and a zero size still gives one.
    columns = std::max(1, (width + kCellSide - 1) / kCellSide);
    rows = std::max(1, (height + kCellSide - 1) / kCellSide);
    largestSide = 0;
    const size_t cells = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    std::vector<int> cellOf(rects.size());
    // Counts are stored one slot ahead (cell c at c + 1), so the prefix sum below leaves each
    // cell's start at c and the total at the end.
    cellStart.assign(cells + 1, 0);
    for (size_t k = 0; k < rects.size(); ++k)
    {
        const juce::Rectangle<int>& r = rects[k];
        largestSide = std::max({largestSide, r.getWidth(), r.getHeight()});
        cellOf[k] = cellRow(std::max(0, r.getY())) * columns + cellColumn(std::max(0, r.getX()));
        ++cellStart[static_cast<size_t>(cellOf[k]) + 1];
    }
    for (size_t c = 0; c < cells; ++c)
        cellStart[c + 1] += cellStart[c];
    members.assign(rects.size(), 0);
    // Scattering in index order keeps the indices ascending within each cell.
    std::vector<int> next(cellStart.begin(), cellStart.end() - 1);
    for (size_t k = 0; k < rects.size(); ++k)
        members[static_cast<size_t>(next[static_cast<size_t>(cellOf[k])]++)] = static_cast<int>(k);
}

void MarkerGrid::find(juce::Rectangle<int> area, std::vector<int>& out) const
{
    if (area.isEmpty() || rects.empty())
        return;
    const size_t first = out.size();
    // A marker filed left of or above the area may still reach into it.
    const int left = cellColumn(std::max(0, area.getX() - largestSide));
    const int top = cellRow(std::max(0, area.getY() - largestSide));
    const int right = cellColumn(std::max(0, area.getRight()));
    const int bottom = cellRow(std::max(0, area.getBottom()));
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column)
        {
            const size_t cell = static_cast<size_t>(row * columns + column);
            for (int m = cellStart[cell]; m < cellStart[cell + 1]; ++m)
            {
                const int k = members[static_cast<size_t>(m)];
                if (rects[static_cast<size_t>(k)].intersects(area))
                    out.push_back(k);
            }
        }
    // Cells are visited row by row, not in index order, so the appended part needs sorting;
    // earlier contents of out are left as they were.
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}
