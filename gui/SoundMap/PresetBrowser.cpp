/*
 * Defines the browser's fixed layout rectangles, colours and texts, the two-decimal zoom text, and
 * the mapping between snapshot slots and their bar commands. It also defines the scroll position
 * that keeps the view centre during a zoom, and the window's setup. ZoomedViewPosition assumes a
 * 1024-pixel map side seen through a 512-pixel view, with the map side scaled by the zoom factor.
 */
#include "PresetBrowser.h"

#include <algorithm>

const juce::Rectangle<int> PresetBrowserLayout::kBar(0, 0, 640, 30);
const juce::Rectangle<int> PresetBrowserLayout::kView(0, 30, 512, 512);
const juce::Rectangle<int> PresetBrowserLayout::kNavigator(512, 30, 128, 128);
const juce::Rectangle<int> PresetBrowserLayout::kZoomSlider(512, 158, 128, 24);
const juce::Rectangle<int> PresetBrowserLayout::kZoomOut(512, 182, 34, 23);
const juce::Rectangle<int> PresetBrowserLayout::kZoomIn(544, 182, 34, 23);
const juce::Rectangle<int> PresetBrowserLayout::kZoomActual(576, 182, 34, 23);
const juce::Rectangle<int> PresetBrowserLayout::kZoomFill(608, 182, 34, 23);
const juce::Rectangle<int> PresetBrowserLayout::kFilter(512, 205, 128, 336);
const juce::Colour PresetBrowserLayout::kSliderBackground(41, 43, 42);
const juce::Colour PresetBrowserLayout::kSliderText(220, 224, 223);
const char* const PresetBrowserLayout::kName = "Preset Browser";
const char* const PresetBrowserLayout::kViewportName = "map viewport";
const char* const PresetBrowserLayout::kZoomTooltip = "Map Zoom Factor";
const char* const PresetBrowserLayout::kNotEnoughTitle = "Not Enough Snapshots";
const char* const PresetBrowserLayout::kNotEnoughMorph =
    "You have to take at least two snapshots before entering the morphing view";
const char* const PresetBrowserLayout::kNotEnoughCompare =
    "You have to take at least two snapshots before comparing presets";
const char* const PresetBrowserLayout::kSettingsTitle = "Generation settings";
const char* const PresetBrowserLayout::kToolItems[6] = {
    "Compare presets", "Build preset data for MDS", "Insert coordinates and save", "Build background image", "MDS",
    "Show infos"};

const char* const CPresetBrowserWindow::kTitle = "Sound MAP";

juce::String SliderExt::getTextFromValue(double value)
{
    return juce::String::formatted("%1.2f", value);
}

int SnapSlotOfCommand(const juce::String& command)
{
    static const char* const kCommands[] = {"FN", "FE", "FS", "FW"};
    // Case is ignored, so "FN" and "fn" both give slot 0; the browser tells load from save by
    // comparing the command with SnapCommandOfSlot.
    for (int slot = 0; slot < 4; ++slot)
        if (command.equalsIgnoreCase(kCommands[slot]) && command.length() == 2)
            return slot;
    return -1;
}

juce::String SnapCommandOfSlot(int slot)
{
    static const char* const kCommands[] = {"FN", "FE", "FS", "FW"};
    // An out-of-range slot gives an empty string, which matches no command.
    return slot >= 0 && slot < 4 ? juce::String(kCommands[slot]) : juce::String();
}

juce::Point<int> ZoomedViewPosition(juce::Rectangle<int> visible, double oldZoom, double newZoom)
{
    constexpr int kMapSide = 1024, kViewSide = 512;
    // oldSize is at least 1, so the fractions below never divide by zero.
    const int oldSize = std::max(1, static_cast<int>(kMapSide * oldZoom));
    const int newSize = static_cast<int>(kMapSide * newZoom);
    // fx and fy hold the view centre as a fraction of the old map side. For example, visible (256,
    // 256, 512, 512) zoomed from 1 to 2 gives fx = 512 / 1024 = 0.5, and 0.5 * 2048 - 256 = 768.
    const double fx = static_cast<double>(visible.getX() + visible.getWidth() / 2) / oldSize;
    const double fy = static_cast<double>(visible.getY() + visible.getHeight() / 2) / oldSize;
    // Half the width is used for both axes.
    const int half = visible.getWidth() / 2;
    // Clamps to [0, newSize - 512] so the view never scrolls past the map edge; a map smaller than
    // the view gives a negative upper bound, and the max then yields 0.
    const auto limit = [newSize](int v) { return std::max(0, std::min(v, newSize - kViewSide)); };
    return {limit(static_cast<int>(fx * newSize) - half), limit(static_cast<int>(fy * newSize) - half)};
}

CPresetBrowserWindow::CPresetBrowserWindow()
    : juce::DocumentWindow(kTitle, juce::Colours::white, juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar(true);
    setResizable(false, false);
}

CPresetBrowserWindow::~CPresetBrowserWindow() = default;

void CPresetBrowserWindow::closeButtonPressed()
{
    // Closing only hides the window, so its browser and the browser's history and snapshots
    // remain.
    setVisible(false);
}
