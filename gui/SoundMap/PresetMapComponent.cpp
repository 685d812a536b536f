/*
 * Holds the map view's fill colour and the rebuild dialog texts, and sets up the navigator's
 * current-preset marker.
 */
#include "PresetMapComponent.h"

const juce::Colour kMapFillColour(218, 218, 225);
const char* const kRebuildMenuItem = "Rebuild map...";
const char* const kRebuildTitle = "Rebuild Preset Map";
const char* const kRebuildQuestion =
    "This will recalculate the preset locations on the map, and is the only way to see recently "
    "added preset.This operation may take a long time (10-30 min.), are you sure you want to "
    "proceed now ?";
const char* const kRebuildDoneTitle = "Rebuild complete";
const char* const kRebuildDoneText = "The Preset Map window will close now, and the updated map will be "
                                     "available next time you open the Preset Map.";

CMapNavigator::CMapNavigator(ObservableViewport* viewport)
    : ViewportNavigator(viewport)
{
    marker.setSize(kMarkerSide, kMarkerSide);
    // Toggled on, so the marker draws with its red outline.
    marker.setToggleState(true, juce::dontSendNotification);
    // Clicks pass through the marker to the navigator beneath.
    marker.setInterceptsMouseClicks(false, false);
    // Hidden until highlightPreset gets an entry.
    addChildComponent(marker);
}

void CMapNavigator::highlightPreset(const CPresetCacheEntry* entry)
{
    marker.setVisible(entry != nullptr);
    if (entry == nullptr)
        return;
    marker.setType(entry->type);
    // Map coordinates scale to the navigator's size: an entry at half the map's side puts the
    // marker's top-left at half the width.
    marker.setTopLeftPosition(static_cast<int>(static_cast<float>(getWidth()) * entry->x / kMapSize),
                              static_cast<int>(static_cast<float>(getHeight()) * entry->y / kMapSize));
}
