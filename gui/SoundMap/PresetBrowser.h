// The preset browser, content of the "Sound MAP" window: the bar above three
// exchangeable views (the preset map in its viewport, the preset list, the
// morpher) and a side column with the map navigator, the zoom slider and
// buttons and the instrument filter. It keeps the navigation history (back
// and forward lists without a limit), the current entry and four snapshot
// memories, and loads presets through the sound-map support.
//
// Cache entries are addresses into the map view's cache; the history, the
// snapshots and the list all hold such addresses, so they live exactly as
// long as the browser.
//
// Threads: message thread. A template over the support type (the plug-in's
// ISoundMapSupport, a stand-in in tests).
#pragma once

#include "ISoundMapSupport.h"
#include "InstSelectorComponent.h"
#include "MapBuilderSettings.h"
#include "MorpherComponent.h"
#include "PresetBrowserBar.h"
#include "PresetListComponent.h"
#include "PresetMapComponent.h"
#include "SoundMapBoxes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/// A slider whose value text has two decimals.
class SliderExt : public juce::Slider
{
public:
    using juce::Slider::Slider;
    juce::String getTextFromValue(double value) override;
};

/// Fixed texts and places of the browser.
struct PresetBrowserLayout
{
    static constexpr int kWidth = 641;
    static constexpr int kHeight = 542;
    static const juce::Rectangle<int> kBar, kView, kNavigator, kZoomSlider, kZoomOut, kZoomIn, kZoomActual, kZoomFill,
        kFilter;
    static constexpr int kValueBoxWidth = 32;
    static constexpr int kValueBoxHeight = 20;
    static constexpr double kZoomMin = 0.5, kZoomMax = 5.0, kZoomStep = 1.0, kZoomActualValue = 1.0,
                            kZoomFillValue = 0.5;
    static const juce::Colour kSliderBackground, kSliderText;
    static const char* const kName;
    static const char* const kViewportName;
    static const char* const kZoomTooltip;
    static const char* const kNotEnoughTitle;
    static const char* const kNotEnoughMorph;
    static const char* const kNotEnoughCompare;
    static const char* const kSettingsTitle;
    static const char* const kToolItems[6];
};

/// The snapshot slot a snapshot command names (North 0, East 1, South 2,
/// West 3, either case), or -1.
int SnapSlotOfCommand(const juce::String& command);
/// The upper-case command of a slot ("FN", "FE", "FS", "FW").
juce::String SnapCommandOfSlot(int slot);
/// The view position after a zoom from `oldZoom` to `newZoom` that keeps the
/// centre of `visible` on the same map point.
juce::Point<int> ZoomedViewPosition(juce::Rectangle<int> visible, double oldZoom, double newZoom);

template<class Support>
class CPresetBrowserT : public juce::Component,
                        public juce::ChangeListener,
                        public juce::ActionListener,
                        public IPresetSelector,
                        public juce::Slider::Listener,
                        public juce::Button::Listener
{
public:
    using MapView = CPresetMapComponentT<Support>;
    using MorpherView = CMorpherComponentT<Support>;
    using Layout = PresetBrowserLayout;

    enum View
    {
        kViewMap = 0,
        kViewList = 1,
        kViewMorpher = 2,
    };

    explicit CPresetBrowserT(Support& s)
        : juce::Component(Layout::kName)
        , support(s)
        , mapViewport(Layout::kViewportName)
        , map(std::make_unique<MapView>(s))
        , list(std::make_unique<CPresetListComponent>(s))
        , morpher(std::make_unique<MorpherView>(s))
    {
        addAndMakeVisible(bar);
        bar.setBounds(Layout::kBar);

        mapViewport.setViewedComponent(map.get(), false);
        mapViewport.setBounds(Layout::kView);
        addChildComponent(mapViewport);
        list->setBounds(Layout::kView);
        addChildComponent(*list);
        morpher->setBounds(Layout::kView);
        addChildComponent(*morpher);

        navigator.setViewport(&mapViewport);
        navigator.setBounds(Layout::kNavigator);
        addAndMakeVisible(navigator);

        zoomSlider.setSliderStyle(juce::Slider::LinearHorizontal);
        zoomSlider.setRange(Layout::kZoomMin, Layout::kZoomMax, 0.0);
        zoomSlider.setTextBoxStyle(juce::Slider::TextBoxRight, true, Layout::kValueBoxWidth, Layout::kValueBoxHeight);
        zoomSlider.setColour(juce::Slider::backgroundColourId, Layout::kSliderBackground);
        zoomSlider.setColour(juce::Slider::textBoxBackgroundColourId, Layout::kSliderBackground);
        zoomSlider.setColour(juce::Slider::textBoxTextColourId, Layout::kSliderText);
        zoomSlider.setTooltip(Layout::kZoomTooltip);
        zoomSlider.setBounds(Layout::kZoomSlider);
        zoomSlider.addListener(this);
        addAndMakeVisible(zoomSlider);

        const struct
        {
            std::unique_ptr<juce::ImageButton>& button;
            const char* normal;
            const char* pressed;
            juce::Rectangle<int> bounds;
        } zoomButtons[] = {{zoomOut, "zoomout_png", "zoomoutdown_png", Layout::kZoomOut},
                           {zoomIn, "zoomin_png", "zoomindown_png", Layout::kZoomIn},
                           {zoomActual, "zoomactual_png", "zoomactualdown_png", Layout::kZoomActual},
                           {zoomFill, "zoomfill_png", "zoomfilldown_png", Layout::kZoomFill}};
        for (const auto& z : zoomButtons)
        {
            z.button = MakeBrowserButton(z.normal, z.pressed, juce::String());
            z.button->setBounds(z.bounds);
            z.button->addListener(this);
            addAndMakeVisible(*z.button);
        }

        filter.setBounds(Layout::kFilter);
        addAndMakeVisible(filter);

        filter.addChangeListener(this);
        bar.addActionListener(this);
        morpher->getCommands().addActionListener(this);
        map->setPresetSelector(this);
        list->setPresetCache(&map->getCache());
        list->setPresetSelector(this);
        list->setSnapshotSlots(snapSlots);
        zoomSlider.setValue(Layout::kZoomActualValue, juce::sendNotificationAsync);
        setView(kViewMap);
        setSize(Layout::kWidth, Layout::kHeight);
    }

    ~CPresetBrowserT() override
    {
        filter.removeChangeListener(this);
        bar.removeActionListener(this);
        morpher->getCommands().removeActionListener(this);
        zoomSlider.removeListener(this);
        for (auto* button : {zoomOut.get(), zoomIn.get(), zoomActual.get(), zoomFill.get()})
            button->removeListener(this);
        navigator.setViewport(nullptr);
        mapViewport.setViewedComponent(nullptr, false);
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::white); }

    void actionListenerCallback(const juce::String& command) override
    {
        if (command == CPresetBrowserBar::kCmdPrev || command == CPresetBrowserBar::kCmdNext)
        {
            const bool back = command == CPresetBrowserBar::kCmdPrev;
            auto& from = back ? backList : forwardList;
            auto& to = back ? forwardList : backList;
            if (!from.empty())
            {
                if (current != nullptr)
                    to.push_back(current);
                const CPresetCacheEntry* entry = from.back();
                from.pop_back();
                loadPreset(entry, false);
            }
        }
        else if (command == CPresetBrowserBar::kCmdZoomIn)
            setZoom(zoomSlider.getValue() + Layout::kZoomStep);
        else if (command == CPresetBrowserBar::kCmdZoomOut)
            setZoom(zoomSlider.getValue() - Layout::kZoomStep);
        else if (command == CPresetBrowserBar::kCmdZoomActual)
            setZoom(Layout::kZoomActualValue);
        else if (command == CPresetBrowserBar::kCmdZoomFill)
            setZoom(Layout::kZoomFillValue);
        else if (command == CPresetBrowserBar::kCmdShowMap)
            setView(kViewMap);
        else if (command == CPresetBrowserBar::kCmdShowList)
            setView(kViewList);
        else if (command == CPresetBrowserBar::kCmdShowMorpher)
        {
            if (filledSnapshots() < 2)
                showMessage(Layout::kNotEnoughTitle, Layout::kNotEnoughMorph);
            else
                setView(kViewMorpher);
        }
        else if (const int slot = SnapSlotOfCommand(command); slot >= 0)
        {
            if (command == SnapCommandOfSlot(slot))
                loadSnap(slot);
            else
                saveSnap(slot);
        }
        else if (command == CPresetBrowserBar::kCmdTools)
            showToolsMenu();
        updateHistoryButtons();
    }

    /// Exactly the named view visible.
    void setView(int view)
    {
        mapViewport.setVisible(view == kViewMap);
        list->setVisible(view == kViewList);
        morpher->setVisible(view == kViewMorpher);
    }

    /// A filled slot's preset is loaded (the history stays); an empty slot
    /// stores the current entry.
    void loadSnap(int slot)
    {
        if (snapSlots[slot] != nullptr)
            loadPreset(snapSlots[slot], false);
        else
            saveSnap(slot);
    }

    /// The slot takes the current entry with the current programme.
    void saveSnap(int slot)
    {
        if (current == nullptr)
            return;
        snapSlots[slot] = current;
        bar.toggleAction(SnapCommandOfSlot(slot), true);
        morpher->updatePreset(*current, slot);
        list->repaint();
    }

    void selectPreset(const CPresetCacheEntry* entry) override { select(entry, false); }
    void externalSelectPreset(const CPresetCacheEntry* entry) { select(entry, true); }

    /// A preset the plug-in changed to: shown when the map holds it.
    void externalLoadPreset(int identifier)
    {
        if (const CPresetCacheEntry* entry = map->getCache().lookupEntry(identifier))
            externalSelectPreset(entry);
    }

    void loadPreset(const CPresetCacheEntry* entry, bool external)
    {
        if (loading || entry == nullptr)
            return;
        const LoadingGuard guard(loading);
        if (!external)
            support.loadPreset(entry->identifier);
        current = entry;
        support.programChanged();
        map->highlightPresets(&current, 1, true);
        if (map->getMorpher().showLastMorph)
        {
            map->getMorpher().showLastMorph = false;
            map->repaint();
        }
        navigator.highlightPreset(entry);
        list->highlightPreset(entry);
        bar.setPresetName(entry->name);
    }

    /// Takes the window down; the caller touches nothing of the browser after it.
    void forceReloading() override { support.closeSoundMap(); }

    void sliderValueChanged(juce::Slider* slider) override
    {
        if (slider != &zoomSlider)
            return;
        const double oldZoom = map->getZoomFactor(), newZoom = zoomSlider.getValue();
        const juce::Rectangle<int> visible = mapViewport.getViewArea();
        map->setZoomFactor(static_cast<float>(newZoom));
        const juce::Point<int> position = ZoomedViewPosition(visible, oldZoom, newZoom);
        mapViewport.setViewPosition(position);
    }

    void buttonClicked(juce::Button* button) override
    {
        if (button == zoomOut.get())
            actionListenerCallback(CPresetBrowserBar::kCmdZoomOut);
        else if (button == zoomIn.get())
            actionListenerCallback(CPresetBrowserBar::kCmdZoomIn);
        else if (button == zoomActual.get())
            actionListenerCallback(CPresetBrowserBar::kCmdZoomActual);
        else if (button == zoomFill.get())
            actionListenerCallback(CPresetBrowserBar::kCmdZoomFill);
    }

    void changeListenerCallback(juce::ChangeBroadcaster* source) override
    {
        if (source != &filter)
            return;
        const int mask = static_cast<int>(filter.instrumentMask);
        map->updateInstVisibility(mask);
        list->updateInstVisibility(mask);
    }

    /// Shows the "Generation settings" dialog over the builder's weights;
    /// `done` learns whether it was closed with "OK" (weights taken then).
    void editMapSettings(std::function<void(bool accepted)> done)
    {
        auto* settings = new MapBuilderSettings();
        const char* const keys[] = {"Inst", "Att", "Par", "Matx"};
        for (int k = 0; k < MapBuilderSettings::kRowCount; ++k)
            settings->setWeight(keys[k], CPresetCache::sWeights[k]);
        juce::DialogWindow::LaunchOptions options;
        options.content.setOwned(settings);
        options.dialogTitle = Layout::kSettingsTitle;
        options.resizable = false;
        juce::Component::SafePointer<MapBuilderSettings> safeSettings(settings);
        SoundMapBoxes::dialog(*this, options, [safeSettings, keys, done](int result) {
            const bool accepted = result == MapBuilderSettings::kSettingsAccepted;
            if (accepted && safeSettings != nullptr)
                for (int k = 0; k < MapBuilderSettings::kRowCount; ++k)
                    CPresetCache::sWeights[k] = safeSettings->getWeight(keys[k]);
            if (done)
                done(accepted);
        });
    }

    /// How message boxes are shown (replaced by tests without a display):
    /// among the window's boxes (SoundMapBoxes).
    std::function<void(const juce::String& title, const juce::String& text)> showMessage =
        [this](const juce::String& title, const juce::String& text) { SoundMapBoxes::message(*this, title, text); };

    // For the window and the tests.
    CPresetBrowserBar& getBar() { return bar; }
    MapView& getMap() { return *map; }
    CPresetListComponent& getList() { return *list; }
    MorpherView& getMorpher() { return *morpher; }
    CInstSelectorComponent& getFilter() { return filter; }
    CMapNavigator& getNavigator() { return navigator; }
    ObservableViewport& getViewport() { return mapViewport; }
    SliderExt& getZoomSlider() { return zoomSlider; }
    juce::Button& getZoomButton(int k)
    {
        juce::Button* const buttons[] = {zoomOut.get(), zoomIn.get(), zoomActual.get(), zoomFill.get()};
        return *buttons[k];
    }
    const CPresetCacheEntry* getCurrent() const { return current; }
    const std::vector<const CPresetCacheEntry*>& getBackList() const { return backList; }
    const std::vector<const CPresetCacheEntry*>& getForwardList() const { return forwardList; }
    const CPresetCacheEntry* getSnapshot(int slot) const { return snapSlots[slot]; }

    /// Runs a developer tool by its menu item (1..6).
    void runTool(int item)
    {
        switch (item)
        {
        case 1:
            if (filledSnapshots() < 2)
                showMessage(Layout::kNotEnoughTitle, Layout::kNotEnoughCompare);
            else
                morpher->debugDumpSnapshots();
            break;
        case 4:
        {
            CPresetCache fresh;
            fresh.loadCache(SoundMapText(support.getDefPresetCacheFName()), support.getPlugSpecific());
            fresh.computeBackImage(support);
            break;
        }
        case 5:
        {
            juce::Component::SafePointer<CPresetBrowserT> safe(this);
            editMapSettings([safe](bool accepted) {
                if (accepted && safe != nullptr)
                    safe->rescaleMap();
            });
            break;
        }
        default:
            break;  // the other items do nothing
        }
    }

private:
    /// Resets the re-entry flag on every way out of a load.
    struct LoadingGuard
    {
        explicit LoadingGuard(bool& f)
            : flag(f)
        {
            flag = true;
        }
        ~LoadingGuard() { flag = false; }
        bool& flag;
    };

    void select(const CPresetCacheEntry* entry, bool external)
    {
        if (entry == nullptr || entry == current)
            return;
        if (current != nullptr)
            backList.push_back(current);
        forwardList.clear();
        updateHistoryButtons();
        loadPreset(entry, external);
    }

    void setZoom(double value)
    {
        zoomSlider.setValue(juce::jlimit(Layout::kZoomMin, Layout::kZoomMax, value), juce::sendNotificationAsync);
    }

    void updateHistoryButtons()
    {
        bar.enableAction(CPresetBrowserBar::kCmdPrev, !backList.empty());
        bar.enableAction(CPresetBrowserBar::kCmdNext, !forwardList.empty());
    }

    int filledSnapshots() const
    {
        int filled = 0;
        for (const CPresetCacheEntry* entry : snapSlots)
            filled += entry != nullptr ? 1 : 0;
        return filled;
    }

    void showToolsMenu()
    {
        juce::PopupMenu menu;
        for (int k = 0; k < 6; ++k)
            menu.addItem(k + 1, Layout::kToolItems[k]);
        juce::Component::SafePointer<CPresetBrowserT> safe(this);
        const auto options =
            juce::PopupMenu::Options().withTargetComponent(bar.getButton(CPresetBrowserBar::kCmdTools));
        menu.showMenuAsync(options, [safe](int item) {
            if (safe != nullptr)
                safe->runTool(item);
        });
    }

    /// The "MDS" tool: a new cache scaled on the GUI thread and written,
    /// then the window is taken down (the background stays as it was).
    void rescaleMap()
    {
        CPresetCache fresh;
        FeatureVectors vectors;
        if (!fresh.buildCache(support, vectors, {}))
            return;
        std::vector<MapPoint> points;
        CMDSScalerEngine().scale(points, vectors);
        fresh.updateCache(support, points);
        forceReloading();
    }

    Support& support;
    CPresetBrowserBar bar;
    ObservableViewport mapViewport;
    std::unique_ptr<MapView> map;
    std::unique_ptr<CPresetListComponent> list;
    std::unique_ptr<MorpherView> morpher;
    CInstSelectorComponent filter;
    CMapNavigator navigator;
    SliderExt zoomSlider;
    std::unique_ptr<juce::ImageButton> zoomOut, zoomIn, zoomActual, zoomFill;

    std::vector<const CPresetCacheEntry*> backList, forwardList;
    const CPresetCacheEntry* current = nullptr;
    const CPresetCacheEntry* snapSlots[kMorphSlotCount] = {};
    bool loading = false;
};

/// The "Sound MAP" window: white, a close button only (which hides it), the
/// native title bar, not resizable, sized to its browser.
/// The window; its owner gives it the boxes its components show
/// (SoundMapBoxes::Holder).
class CPresetBrowserWindow : public juce::DocumentWindow, public SoundMapBoxes::Holder
{
public:
    static const char* const kTitle;

    CPresetBrowserWindow();
    ~CPresetBrowserWindow() override;
    void closeButtonPressed() override;
    /// The plug-in changed its preset: the browser shows it when it can.
    virtual void externalLoadPreset(int identifier) = 0;
};

template<class Support> class CPresetBrowserWindowT : public CPresetBrowserWindow
{
public:
    explicit CPresetBrowserWindowT(Support& support)
    {
        auto browser = std::make_unique<CPresetBrowserT<Support>>(support);
        browserView = browser.get();
        setContentOwned(browser.release(), true);
    }
    ~CPresetBrowserWindowT() override { clearContentComponent(); }

    void externalLoadPreset(int identifier) override { browserView->externalLoadPreset(identifier); }
    CPresetBrowserT<Support>& getBrowser() { return *browserView; }

private:
    CPresetBrowserT<Support>* browserView = nullptr;
};
