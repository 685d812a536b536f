// The preset map: every cache entry as a marker at its map position over the
// background picture, at a zoom between 0.5 and 5. A click on a marker loads
// its preset; a click between markers loads the (up to) four nearest visible
// presets and morphs among them while the mouse is dragged; a right click
// offers to rebuild the map.
//
// The markers are the view's own PresetMapButton objects but not child
// components: the view paints those inside the area being painted, found
// through a MarkerGrid, each from a picture made once per type, size and
// outline, and it treats a press on a marker as that button would (pressed
// look, a click when released over it, the name as tooltip). So neither a
// paint nor the search for the marker under the mouse looks at every marker,
// and markers change only through the view's operations, which repaint them.
//
// Threads: message thread. A template over the support type (the plug-in's
// ISoundMapSupport, a stand-in in tests).
#pragma once

#include "IPresetSelector.h"
#include "ISoundMapSupport.h"
#include "MarkerGrid.h"
#include "MorpherUtil.h"
#include "PresetMapBuilder.h"
#include "PresetMapButton.h"
#include "SoundMapBoxes.h"
#include "SoundMapText.h"
#include "ViewportNavigator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

/// Fill of the map where no background picture is.
extern const juce::Colour kMapFillColour;
/// Texts of the rebuild dialogs.
extern const char* const kRebuildMenuItem;
extern const char* const kRebuildTitle;
extern const char* const kRebuildQuestion;
extern const char* const kRebuildDoneTitle;
extern const char* const kRebuildDoneText;

template<class Support>
class CPresetMapComponentT : public juce::Component, public juce::Button::Listener, public juce::TooltipClient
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
            marker->setVisible(true);
            markers.push_back(std::move(marker));
        }
        morpher.morphingInit(this, &support);
        setSize(kMapSide, kMapSide);
        indexMarkers();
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
        paintMarkers(g);
    }

    void mouseMove(const juce::MouseEvent& e) override { setHovered(markerAt(e.position)); }
    void mouseEnter(const juce::MouseEvent& e) override { setHovered(markerAt(e.position)); }
    void mouseExit(const juce::MouseEvent&) override { setHovered(kNone); }
    void mouseDown(const juce::MouseEvent& e) override { handleMouseDown(e.position, e.mods.isPopupMenu()); }
    void mouseDrag(const juce::MouseEvent& e) override { handleMouseDrag(e.position); }
    void mouseUp(const juce::MouseEvent& e) override { handleMouseUp(e.position); }

    /// The normal arrow over a marker, the morph cursor between them.
    juce::MouseCursor getMouseCursor() override
    {
        return hovered != kNone ? juce::MouseCursor() : juce::Component::getMouseCursor();
    }

    /// The name of the marker under the mouse.
    juce::String getTooltip() override
    {
        const int k = markerAt(getMouseXYRelative().toFloat());
        return k != kNone ? markers[static_cast<size_t>(k)]->getTooltip() : juce::String();
    }

    /// A press at `position` (view pixels). On a visible marker (any button)
    /// it presses the marker, which clicks when released over it. Elsewhere
    /// `popup` (right button or control-click) only opens the rebuild menu and
    /// never morphs; otherwise the nearest presets are loaded and morphed.
    void handleMouseDown(juce::Point<float> position, bool popup)
    {
        const int k = markerAt(position);
        if (k != kNone)
        {
            pressed = k;
            pressedOver = true;
            setHovered(k);
            repaintMarker(k);
            return;
        }
        if (popup)
        {
            showRebuildMenu();
            return;
        }
        if (findNearestPresets(position.x, position.y) < 2)
            return;
        for (int s = 0; s < kMorphSlotCount; ++s)
            if (morpher.slots[s].filled)
            {
                support.loadPreset(morpher.slots[s].entry.identifier);
                morpher.slots[s].programme = support.getCurrentChunk();
            }
        highlightPresets(slotEntries, kMorphSlotCount, true);
        morpher.morphingMouseDown(position);
    }

    /// A drag: a pressed marker looks pressed only while the mouse is over
    /// it; otherwise the morph follows.
    void handleMouseDrag(juce::Point<float> position)
    {
        if (pressed == kNone)
        {
            morpher.morphingMouseDrag(position);
            return;
        }
        const bool over = markers[static_cast<size_t>(pressed)]->getBounds().toFloat().contains(position);
        if (over != pressedOver)
        {
            pressedOver = over;
            setHovered(over ? pressed : kNone);
            repaintMarker(pressed);
        }
    }

    /// A release: over the pressed marker it clicks it (buttonClicked, last,
    /// as the browser may close the window and delete this view); without a
    /// pressed marker the morph ends.
    void handleMouseUp(juce::Point<float> position)
    {
        if (pressed == kNone)
        {
            morpher.morphingMouseUp(position);
            return;
        }
        const int k = pressed;
        const bool click = pressedOver;
        pressed = kNone;
        pressedOver = false;
        repaintMarker(k);
        setHovered(markerAt(position));
        if (click)
            buttonClicked(markers[static_cast<size_t>(k)].get());
    }

    /// The topmost (last in cache order) visible marker whose bounds hold
    /// `position`, or kNone; through the grid.
    int markerAt(juce::Point<float> position) const
    {
        const juce::Point<int> at(static_cast<int>(std::floor(position.x)), static_cast<int>(std::floor(position.y)));
        found.clear();
        grid.find({at.x, at.y, 1, 1}, found);
        for (auto k = found.rbegin(); k != found.rend(); ++k)
        {
            const PresetMapButton& marker = *markers[static_cast<size_t>(*k)];
            if (marker.isVisible() && marker.getBounds().contains(at))
                return *k;
        }
        return kNone;
    }

    /// The visible markers whose bounds meet `area`, in cache order (the
    /// order they are painted in); through the grid.
    std::vector<int> visibleMarkersIn(juce::Rectangle<int> area) const
    {
        std::vector<int> result;
        grid.find(area, result);
        result.erase(std::remove_if(result.begin(), result.end(),
                                    [this](int k) { return !markers[static_cast<size_t>(k)]->isVisible(); }),
                     result.end());
        return result;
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
        for (size_t m = 0; m < markers.size(); ++m)
        {
            PresetMapButton& marker = *markers[m];
            bool on = false;
            for (int k = 0; k < count && !on; ++k)
                on = entries[k] != nullptr && entries[k] == marker.getEntry();
            const bool show = on && makeVisible && !marker.isVisible();
            if (on == marker.getToggleState() && !show)
                continue;
            marker.setToggleState(on, juce::dontSendNotification);
            if (show)
                marker.setVisible(true);
            repaintMarker(static_cast<int>(m));
        }
    }

    /// Each marker is visible exactly when bit (its type) of `mask` is set.
    void updateInstVisibility(int mask)
    {
        bool changed = false;
        for (const auto& marker : markers)
        {
            const bool visible = (mask & (1 << marker->getType())) != 0;
            changed = changed || visible != marker->isVisible();
            marker->setVisible(visible);
        }
        if (changed)
            repaint();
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
        indexMarkers();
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

    /// No marker (markerAt, the pressed and the hovered marker).
    static constexpr int kNone = -1;

private:
    /// Files every marker's bounds in the grid (after they moved).
    void indexMarkers()
    {
        std::vector<juce::Rectangle<int>> bounds;
        bounds.reserve(markers.size());
        for (const auto& marker : markers)
            bounds.push_back(marker->getBounds());
        grid.build(std::move(bounds), getWidth(), getHeight());
    }

    void repaintMarker(int k)
    {
        if (k != kNone)
            repaint(markers[static_cast<size_t>(k)]->getBounds());
    }

    void setHovered(int k)
    {
        if (k == hovered)
            return;
        repaintMarker(hovered);
        repaintMarker(k);
        hovered = k;
        updateMouseCursor();
    }

    /// A marker drawn smaller than this many device pixels is a dot of its
    /// colour: its shape could not be seen.
    static constexpr float kDotPixels = 4.0f;
    /// A paint whose device pixels differ from the view's by less is unscaled.
    static constexpr float kSameScale = 0.002f;

    /// The visible markers inside the area being painted, in cache order;
    /// the hovered or pressed one drawn as it is, the others from pictures
    /// (or, in a scaled paint, drawn as they are).
    void paintMarkers(juce::Graphics& g)
    {
        painted.clear();
        grid.find(g.getClipBounds(), painted);
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        // Pictures are made pixel for pixel; a scaled paint draws the shapes.
        const bool atPixelScale = std::abs(scale - 1.0f) < kSameScale;
        for (int k : painted)
        {
            PresetMapButton& marker = *markers[static_cast<size_t>(k)];
            if (!marker.isVisible())
                continue;
            const juce::Rectangle<int> bounds = marker.getBounds();
            if (static_cast<float>(std::max(bounds.getWidth(), bounds.getHeight())) * scale < kDotPixels)
            {
                // Scaled down to a few pixels (the navigator's picture): a dot.
                g.setColour(marker.getMarkerColour());
                g.fillRect(bounds);
                continue;
            }
            const bool down = k == pressed && pressedOver;
            if (down || k == hovered || !atPixelScale)
            {
                juce::Graphics::ScopedSaveState state(g);
                g.setOrigin(bounds.getPosition());
                g.reduceClipRegion(0, 0, bounds.getWidth(), bounds.getHeight());
                marker.paintMarker(g, down || k == hovered, down);
                continue;
            }
            if (const juce::Image* picture = markerPicture(marker))
                g.drawImageAt(*picture, bounds.getX(), bounds.getY());
        }
    }

    /// The marker's look at rest, made once per type, size and outline;
    /// null for an empty marker.
    const juce::Image* markerPicture(PresetMapButton& marker)
    {
        const int w = marker.getWidth(), h = marker.getHeight();
        if (w <= 0 || h <= 0)
            return nullptr;
        const uint64_t key = static_cast<uint64_t>(marker.getType()) | static_cast<uint64_t>(w) << 8
            | static_cast<uint64_t>(h) << 32 | static_cast<uint64_t>(marker.getToggleState() ? 1 : 0) << 63;
        auto it = pictures.find(key);
        if (it == pictures.end())
        {
            juce::Image picture(juce::Image::ARGB, w, h, true);
            {
                juce::Graphics g(picture);
                marker.paintMarker(g, false, false);
            }
            it = pictures.emplace(key, picture).first;
        }
        return &it->second;
    }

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
        SoundMapBoxes::question(*this, kRebuildTitle, kRebuildQuestion, "OK", "Cancel", [safe](bool yes) {
            if (yes && safe != nullptr)
                safe->rebuild();
        });
    }

    void rebuild()
    {
        builder = std::make_unique<PresetMapBuilderT<Support>>(support);
        juce::Component::SafePointer<CPresetMapComponentT> safe(this);
        builder->launch([safe](bool completed) {
            if (safe == nullptr)
                return;
            // The report belongs to the window's owner: it stays when the
            // window closes below.
            if (completed)
                SoundMapBoxes::message(*safe, kRebuildDoneTitle, kRebuildDoneText);
            if (safe->presetSelector != nullptr)
                safe->presetSelector->forceReloading();  // the window closes: nothing runs here after it
        });
    }

    Support& support;
    CPresetCache cache;
    std::vector<std::unique_ptr<PresetMapButton>> markers;
    MarkerGrid grid;
    mutable std::vector<int> found;  ///< the grid's answers to markerAt, kept to save allocations
    std::vector<int> painted;        ///< the same for paint
    std::unordered_map<uint64_t, juce::Image> pictures;
    int hovered = kNone;
    int pressed = kNone;
    bool pressedOver = false;  ///< the mouse is over the pressed marker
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
