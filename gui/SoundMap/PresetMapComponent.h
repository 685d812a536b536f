// The preset map: every cache entry as a marker at its map position over the
// background picture, at a zoom between 0.5 and 5. A click on a marker loads
// its preset; a click between markers loads the (up to) four nearest visible
// presets and morphs among them while the mouse is dragged; a right click
// offers to rebuild the map.
//
// Threads: message thread. A template over the support type (the plug-in's
// ISoundMapSupport, a stand-in in tests).
#pragma once

#include "IPresetSelector.h"
#include "MorpherUtil.h"
#include "PresetMapBuilder.h"
#include "PresetMapButton.h"
#include "SoundMapText.h"
#include "ViewportNavigator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/// Fill of the map where no background picture is.
extern const juce::Colour kMapFillColour;
/// Texts of the rebuild dialogs.
extern const char* const kRebuildMenuItem;
extern const char* const kRebuildTitle;
extern const char* const kRebuildQuestion;
extern const char* const kRebuildDoneTitle;
extern const char* const kRebuildDoneText;

template<class Support> class CPresetMapComponentT : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int kMapSide = kMapSize;
    static constexpr float kMinZoom = 0.5f;
    static constexpr float kMaxZoom = 5.0f;

    explicit CPresetMapComponentT(Support& s)
        : support(s)
    {
        cache.loadCache(SoundMapText(support.getDefPresetCacheFName()), support.getPlugSpecific());
        markers.reserve(cache.entries.size());
        for (const CPresetCacheEntry& entry : cache.entries)
        {
            auto marker = std::make_unique<PresetMapButton>(&entry, entry.type);
            marker->setTopLeftPosition(static_cast<int>(entry.x), static_cast<int>(entry.y));
            marker->addListener(this);
            addAndMakeVisible(*marker);
            markers.push_back(std::move(marker));
        }
        morpher.morphingInit(this, &support);
        setSize(kMapSide, kMapSide);
        background =
            juce::ImageFileFormat::loadFrom(juce::File(juce::String(SoundMapText(support.getDefMapImageFName(true)))));
    }

    ~CPresetMapComponentT() override
    {
        // The framework drops a menu whose view went only at its next mouse
        // event; the rebuild menu goes with the view at once.
        if (menuOpen)
            juce::PopupMenu::dismissAllActiveMenus();
        for (auto& marker : markers)
            marker->removeListener(this);
    }

    void setPresetSelector(IPresetSelector* selector) { presetSelector = selector; }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(kMapFillColour);
        if (background.getWidth() > 0)
            g.drawImage(background, getLocalBounds().toFloat());
        morpher.drawMorphBackground(g);
    }

    void mouseDown(const juce::MouseEvent& e) override { handleMouseDown(e.position, e.mods.isPopupMenu()); }
    void mouseDrag(const juce::MouseEvent& e) override { morpher.morphingMouseDrag(e.position); }
    void mouseUp(const juce::MouseEvent& e) override { morpher.morphingMouseUp(e.position); }

    /// A press at `position` (view pixels); `popup` for the right button or
    /// control-click, which only opens the rebuild menu and never morphs.
    void handleMouseDown(juce::Point<float> position, bool popup)
    {
        if (popup)
        {
            showRebuildMenu();
            return;
        }
        if (findNearestPresets(position.x, position.y) < 2)
            return;
        for (int k = 0; k < kMorphSlotCount; ++k)
            if (morpher.slots[k].filled)
            {
                support.loadPreset(morpher.slots[k].entry.identifier);
                morpher.slots[k].programme = support.getCurrentChunk();
            }
        highlightPresets(slotEntries, kMorphSlotCount, true);
        morpher.morphingMouseDown(position);
    }

    void buttonClicked(juce::Button* button) override
    {
        auto* marker = dynamic_cast<PresetMapButton*>(button);
        if (presetSelector != nullptr && marker != nullptr && marker->getEntry() != nullptr)
            presetSelector->selectPreset(marker->getEntry());
    }

    /// Fills the morph slots with the (up to) four visible markers nearest to
    /// (x, y) in view pixels; returns how many were filled.
    int findNearestPresets(float x, float y)
    {
        float distances[kMorphSlotCount] = {};
        for (int k = 0; k < kMorphSlotCount; ++k)
        {
            morpher.slots[k].filled = false;
            slotEntries[k] = nullptr;
        }
        int h = 1;
        for (const auto& marker : markers)
            if (marker->isVisible())
            {
                const int w = marker->getWidth();
                h = (w >= -1 && w <= 1) ? 1 : w / 2;
                break;
            }
        const float e = static_cast<float>(h) / zoom;
        int filled = 0;
        for (const auto& marker : markers)
        {
            if (!marker->isVisible())
                continue;
            const CPresetCacheEntry& entry = *marker->getEntry();
            const float dx = entry.x + e - x / zoom, dy = entry.y + e - y / zoom;
            const float d2 = dx * dx + dy * dy;
            int slot = -1;
            if (filled < kMorphSlotCount)
            {
                slot = filled++;
            }
            else
            {
                int farthest = 0;
                for (int k = 1; k < kMorphSlotCount; ++k)
                    if (distances[k] > distances[farthest])
                        farthest = k;
                if (d2 < distances[farthest])
                    slot = farthest;
            }
            if (slot < 0)
                continue;
            distances[slot] = d2;
            CMorphSlot& s = morpher.slots[slot];
            s.filled = true;
            s.entry = entry;
            s.x = static_cast<float>(marker->getX() + h);
            s.y = static_cast<float>(marker->getY() + h);
            slotEntries[slot] = &entry;
        }
        return filled;
    }

    /// Toggles on exactly the markers of `entries` (count 0: none); with
    /// `makeVisible` those are also shown.
    void highlightPresets(const CPresetCacheEntry* const* entries, int count, bool makeVisible)
    {
        for (const auto& marker : markers)
        {
            bool on = false;
            for (int k = 0; k < count && !on; ++k)
                on = entries[k] != nullptr && entries[k] == marker->getEntry();
            marker->setToggleState(on, juce::dontSendNotification);
            if (on && makeVisible)
                marker->setVisible(true);
        }
    }

    /// Each marker is visible exactly when bit (its type) of `mask` is set.
    void updateInstVisibility(int mask)
    {
        for (const auto& marker : markers)
            marker->setVisible((mask & (1 << marker->getType())) != 0);
    }

    void setZoomFactor(float z)
    {
        const int side = std::min(static_cast<int>(PresetMapButton::kMarkerSize * z), PresetMapButton::kMaxMarkerSize);
        for (const auto& marker : markers)
        {
            const CPresetCacheEntry& entry = *marker->getEntry();
            marker->setBoundsFast(static_cast<int>(entry.x * z), static_cast<int>(entry.y * z), side, side);
        }
        setSizeFast(static_cast<int>(kMapSide * z), static_cast<int>(kMapSide * z));
        zoom = z;
    }

    void setSizeFast(int width, int height)
    {
        setSize(width, height);
        repaint();
    }

    float getZoomFactor() const { return zoom; }
    const CPresetCache& getCache() const { return cache; }
    const std::vector<std::unique_ptr<PresetMapButton>>& getMarkers() const { return markers; }
    CMorpherUtilT<Support>& getMorpher() { return morpher; }
    const juce::Image& getBackground() const { return background; }

private:
    void showRebuildMenu()
    {
        juce::PopupMenu menu;
        menu.addItem(1, kRebuildMenuItem);
        juce::Component::SafePointer<CPresetMapComponentT> safe(this);
        // Tied to this view, so the menu goes when the view goes.
        const juce::Point<int> mouse = juce::Desktop::getMousePosition();
        const auto options = juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(
            juce::Rectangle<int>(mouse.x, mouse.y, 1, 1));
        menuOpen = true;
        menu.showMenuAsync(options, [safe](int chosen) {
            if (safe != nullptr)
                safe->menuOpen = false;
            if (chosen == 1 && safe != nullptr)
                safe->askToRebuild();
        });
    }

    void askToRebuild()
    {
        juce::Component::SafePointer<CPresetMapComponentT> safe(this);
        juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::NoIcon, kRebuildTitle, kRebuildQuestion, "OK",
                                           "Cancel", this, juce::ModalCallbackFunction::create([safe](int result) {
                                               if (result != 0 && safe != nullptr)
                                                   safe->rebuild();
                                           }));
    }

    void rebuild()
    {
        builder = std::make_unique<PresetMapBuilderT<Support>>(support);
        juce::Component::SafePointer<CPresetMapComponentT> safe(this);
        builder->launch([safe](bool completed) {
            if (safe == nullptr)
                return;
            if (completed)
                juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, kRebuildDoneTitle,
                                                       kRebuildDoneText, "OK");
            if (safe->presetSelector != nullptr)
                safe->presetSelector->forceReloading();  // the window closes: nothing runs here after it
        });
    }

    Support& support;
    CPresetCache cache;
    std::vector<std::unique_ptr<PresetMapButton>> markers;
    juce::Image background;
    CMorpherUtilT<Support> morpher;
    const CPresetCacheEntry* slotEntries[kMorphSlotCount] = {};
    float zoom = 1.0f;
    IPresetSelector* presetSelector = nullptr;
    std::unique_ptr<PresetMapBuilderT<Support>> builder;
    bool menuOpen = false;
};

/// The navigator beside the map, with a small marker on the current preset.
class CMapNavigator : public ViewportNavigator
{
public:
    static constexpr int kMarkerSide = 9;

    explicit CMapNavigator(ObservableViewport* viewport = nullptr);
    /// Shows the marker at the entry's place (hidden for none).
    void highlightPreset(const CPresetCacheEntry* entry);
    PresetMapButton& getMarker() { return marker; }

private:
    PresetMapButton marker{"current preset"};
};
