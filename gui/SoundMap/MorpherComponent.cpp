/*
 * Holds the compass layout table, indexed by slot, and the two helpers the morpher view uses: the
 * compass picture and the text listing map distances between filled snapshots.
 */
#include "MorpherComponent.h"

#include <cmath>

const MorpherSlotLayout kMorpherSlots[kMorphSlotCount] = {
    {{256, 32}, {272, 72, 104, 16}, {240, 33}, "Snap #2", {295, 55, 57, 14}, "FN"},
    {{480, 256}, {360, 296, 104, 16}, {447, 240}, "Snap #4", {403, 276, 57, 14}, "FE"},
    {{256, 480}, {128, 440, 104, 16}, {240, 447}, "Snap #3", {151, 424, 57, 14}, "FS"},
    {{32, 256}, {40, 224, 104, 16}, {34, 240}, "Snap #1", {59, 204, 57, 14}, "FW"},
};
const char* const kNoPresetLoaded = "<no preset loaded>";

juce::Image GetCompassImage()
{
    // A dark compass: rings, the two axes and a point at each slot.
    constexpr int kSide = 512;
    constexpr float kCentre = kSide / 2.0f;
    const juce::Colour ground(41, 43, 42), lines(120, 124, 123), points(220, 224, 223);
    juce::Image image(juce::Image::RGB, kSide, kSide, true);
    juce::Graphics g(image);
    g.fillAll(ground);
    g.setColour(lines);
    // Each ellipse is given by its top-left corner, so the ring of radius 224 spans 32..480, the
    // same span as the axes.
    for (float radius : {224.0f, 160.0f, 96.0f, 32.0f})
        g.drawEllipse(kCentre - radius, kCentre - radius, 2 * radius, 2 * radius, 1.5f);
    g.drawLine(kCentre, 32, kCentre, kSide - 32, 1.5f);
    g.drawLine(32, kCentre, kSide - 32, kCentre, 1.5f);
    g.setColour(points);
    for (const MorpherSlotLayout& slot : kMorpherSlots)
        g.fillEllipse(slot.point.x - 4, slot.point.y - 4, 8, 8);
    return image;
}

std::string SnapshotDistancesText(const CMorphSlot (&slots)[kMorphSlotCount])
{
    std::ostringstream text;
    text << "\n\n\nCouple, Dist. carte\n";
    // Each unordered pair is taken once (a < b), so four filled slots give six lines.
    for (int a = 0; a < kMorphSlotCount; ++a)
        for (int b = a + 1; b < kMorphSlotCount; ++b)
            if (slots[a].filled && slots[b].filled)
            {
                // This is the distance between the stored entries' map positions, not between the
                // fixed compass points; entries at (0, 0) and (3, 4) give 5.
                const float dx = slots[a].entry.x - slots[b].entry.x;
                const float dy = slots[a].entry.y - slots[b].entry.y;
                text << sPlaceNames[a] << "-" << sPlaceNames[b] << ", " << std::sqrt(dx * dx + dy * dy) << "\n";
            }
    return text.str();
}
