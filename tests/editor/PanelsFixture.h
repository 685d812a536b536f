// Module panels on a headless editor: a GUI interface with the editor's
// style tables over the generated artwork (diagnostic colours), a plug-in
// that echoes every change, and a cable panel as the content root holding
// the panel under test at its place in the content.
#pragma once

#include "ACablePanel.h"
#include "AKnob.h"
#include "Artwork.h"
#include "KeybNoteListener.h"
#include "ToolkitFixture.h"

#include <memory>

namespace panels_test {

using toolkit_test::FakePlugin;
using toolkit_test::TestInstrument;

/// The GUI interface with the editor's style tables and the keyboard relay.
class StyledGui : public GuiInterface, public KeybNoteRelay
{
public:
    // One slider style is appended per row, in row order, so a style's index is its row's
    // position; the panel test's kSliderSizes repeats the width and height columns in that same
    // order, and the two tables must change together. Each style takes its handle bitmap from the
    // row's id and a second bitmap from id + 1. For example, row 12, {2102, 14, 9, …}, becomes a
    // 14×9 horizontal style with bitmaps 2102 and 2103.
    void CreateSliderStyles() override
    {
        struct Row
        {
            int handle, width, height, handleWidth, handleHeight, travel, steps;
            bool horizontal, clickSteps;
        };
        // Several rows reuse a handle id with different sizes and travel, giving distinct styles
        // that share bitmaps.
        static const Row rows[] = {
            {2002, 17, 81, 17, 13, 68, 0, false, false}, {2004, 82, 21, 17, 21, 65, 0, true, false},
            {2004, 67, 21, 17, 21, 50, 0, true, false},  {2006, 18, 78, 18, 18, 60, 0, false, false},
            {2008, 16, 79, 16, 19, 60, 0, false, false}, {2010, 17, 78, 17, 18, 60, 0, false, false},
            {2022, 17, 86, 17, 18, 68, 0, false, false}, {2012, 17, 86, 17, 18, 68, 0, false, false},
            {2014, 17, 86, 17, 18, 68, 0, false, false}, {2016, 21, 86, 21, 18, 68, 0, false, false},
            {2018, 21, 86, 21, 18, 68, 0, false, false}, {2020, 12, 86, 12, 18, 68, 0, false, false},
            {2102, 14, 9, 11, 9, 4, 2, true, true},      {2100, 18, 14, 9, 11, 6, 2, false, true},
            {2100, 22, 40, 9, 11, 28, 5, false, false},  {2106, 14, 9, 11, 9, 4, 2, true, true},
            {2104, 18, 18, 9, 11, 6, 2, false, true},    {2104, 18, 36, 9, 11, 21, 3, false, true},
            {2104, 18, 38, 9, 11, 27, 3, false, true},   {2104, 15, 40, 9, 11, 28, 5, false, true},
        };
        for (const Row& r : rows)
        {
            // The two zeros between the handle height and the travel are the same for every style.
            sliderStyles.emplace_back(nullptr, BitmapManager::getBitmap(r.handle), r.width, r.height, r.handleWidth,
                                      r.handleHeight, 0, 0, r.travel, r.steps, BitmapManager::getBitmap(r.handle + 1));
            // Orientation and click stepping are set on the newly appended style, because the
            // constructor call here does not take them.
            sliderStyles.back().horizontal = r.horizontal;
            sliderStyles.back().clickStep = r.clickSteps;
        }
    }
    // One knob style is appended per row, in row order; a shadow id of 0 passes no shadow bitmap.
    // Every row has 64 frames except the last, which has 2.
    void CreateKnobStyles() override
    {
        struct Row
        {
            int strip, shadow, width, height, frames;
        };
        static const Row rows[] = {
            {3001, 3010, 47, 38, 64}, {3002, 3011, 27, 24, 64}, {3003, 3012, 24, 23, 64}, {3004, 3013, 22, 22, 64},
            {3007, 0, 46, 39, 64},    {3008, 0, 22, 40, 64},    {3009, 0, 25, 59, 64},    {4014, 0, 16, 24, 2},
        };
        for (const Row& r : rows)
            knobStyles.emplace_back(BitmapManager::getBitmap(r.strip), r.width, r.height, r.frames, true,
                                    r.shadow != 0 ? BitmapManager::getBitmap(r.shadow) : nullptr);
        // The flags below are set by position, so they belong to the rows at those indices; for
        // example, style 4 is the {3007, …} row. Reordering the rows would move the flags onto
        // other styles.
        knobStyles[4].springReturn = true;
        knobStyles[5].circularAllowed = false;
        knobStyles[5].reversed = true;
        knobStyles[6].circularAllowed = false;
        knobStyles[7].circularAllowed = false;
        knobStyles[7].clickStep = true;
    }
    // One switch style is appended per row, each with two frames; the panel test's kSwitchSizes
    // mirrors the width and height columns in this order.
    void CreateSwitchStyles() override
    {
        struct Row
        {
            int strip, shadow, width, height;
        };
        static const Row rows[] = {
            {4011, 4012, 24, 33}, {4100, 0, 11, 11}, {4101, 0, 11, 11}, {4014, 0, 16, 24}, {4018, 0, 12, 13},
            {4019, 0, 12, 13},    {4020, 0, 12, 13}, {4021, 0, 12, 13}, {4022, 0, 21, 5},  {4023, 0, 13, 13},
            {4024, 0, 17, 26},    {4025, 0, 17, 26}, {4026, 0, 17, 26},
        };
        for (const Row& r : rows)
            switchStyles.emplace_back(BitmapManager::getBitmap(r.strip), r.width, r.height, 2, true,
                                      r.shadow != 0 ? BitmapManager::getBitmap(r.shadow) : nullptr);
        // Index 0 is the {4011, …} row and index 9 is the {4023, …} row.
        switchStyles[0].reversed = true;
        switchStyles[9].reversed = true;
    }
    // Three connector styles are built. The 19×19 and 20×20 sizes are the ones the panel test's
    // expectedSize gives for input and output jacks and for modulation inputs.
    void CreateConnectorStyles() override
    {
        connectorStyles.emplace_back(nullptr, 19, 19, true);
        connectorStyles.emplace_back(nullptr, 19, 19, true);
        // back() here is the second style, so only that style gets a plug bitmap.
        connectorStyles.back().plugBitmap = BitmapManager::getBitmap(9000);
        connectorStyles.emplace_back(BitmapManager::getBitmap(9002), 20, 20, true, 64);
    }
    // The only button style, at index 0.
    void CreateButtonStyles() override
    {
        buttonStyles.emplace_back(BitmapManager::getBitmap(4500), -1, -1, nullptr, nullptr);
    }

    // The listener is stored without ownership; it stays null until one is registered.
    void setKeybNoteListener(KeybNoteListener* listener) override { keyboard = listener; }
    KeybNoteListener* keyboard = nullptr;
};

/// The content root: the skin's background in a flat colour.
class ContentPanel : public ACablePanel
{
public:
    using ACablePanel::ACablePanel;
    // Removing and deleting the children here means every panel handed to PanelEditor::add is
    // owned and freed by the content panel.
    ~ContentPanel() override { removeDeleteAllComponents(); }
    // The rectangle passed in is filled with a fixed dark grey at the alpha the caller gives, so
    // every repaint of the background looks the same.
    void paintBack(CDrawContext* ctx, CRect& rect, const CPoint&, unsigned char alpha) override
    {
        ctx->setFillColor(CColor{30, 30, 30, alpha});
        ctx->fillRect(rect);
    }
};

/// A headless editor window of the content's size whose content panel holds
/// one module panel at its place.
struct PanelEditor
{
    // The test places its panels at y = 53 (height 490), 543 (height 280) and 823 (height 270): 53
    // + 490 = 543, 543 + 280 = 823, and 823 + 270 = 1093, so the keyboard panel ends exactly at
    // the content's bottom edge.
    static constexpr int kContentWidth = 920;
    static constexpr int kContentHeight = 1093;

    // The bitmap sources are cleared and the diagnostic artwork is registered before
    // BitmapManager::regist; the destructor unregisters the manager and then clears the sources,
    // in reverse order.
    PanelEditor()
        : plugin(std::make_unique<FakePlugin>())
        , instrument(std::make_unique<TestInstrument>(plugin.get()))
        , gui(std::make_unique<StyledGui>())
    {
        drawing::bitmaps::clearSources();
        editor::artwork::registerArtwork(editor::artwork::Mode::Diagnostic);
        BitmapManager::regist();
        instrument->setGuiInterface(gui.get());
        gui->setInstrumentInterface(instrument.get());
        // With echo set, each parameter the fake plug-in receives is passed back to the GUI; the
        // panel tests rely on this when they drive widgets through setParameterAutomated.
        plugin->echo = gui.get();
        // Every jack starts at its normalled source.
        for (int p = 178; p <= 255; ++p)
            plugin->params[static_cast<std::size_t>(p)] = -1.0f;
        // The connection manager is built from the instrument and the GUI and installed on the
        // instrument before any panel exists, so the panels' jacks can register with it.
        manager = std::make_unique<CableConnectionManager>(instrument.get(), gui.get());
        instrument->setConnectionManager(manager.get());
        // Only window is deleted in the destructor; the AFrame and the content panel are reached
        // through the window's views and are never deleted separately.
        window = new CFrame(CRect(0, 0, kContentWidth, kContentHeight), nullptr);
        CRect area(0, 0, kContentWidth, kContentHeight);
        CPoint origin;
        frame = new AFrame(area, nullptr, 0, nullptr, origin, window, instrument.get(), gui.get());
        content = new ContentPanel(instrument.get(), gui.get(), manager.get());
        content->setBounds(0, 0, kContentWidth, kContentHeight);
        gui->contentPanel = content;
        frame->setContentPanel(content);
        window->addView(frame);
    }
    // The window goes first. The manager and the GUI are then released explicitly, before the
    // bitmaps are unregistered, instead of waiting for member destruction, which would run after
    // unregist. The instrument and the plug-in are destroyed afterwards, in reverse declaration
    // order.
    ~PanelEditor()
    {
        delete window;
        manager.reset();
        gui.reset();
        BitmapManager::unregist();
        drawing::bitmaps::clearSources();
    }
    /// Adds a module panel to the content at y.
    template<typename Panel> Panel* add(Panel* panel, int y, int height)
    {
        // Each panel spans the full content width and sits at x = 0, so a child's content x equals
        // its panel x; only y needs the panel's top added.
        panel->setBounds(0, y, kContentWidth, height);
        content->addComponent(panel);
        return panel;
    }
    // The cast assumes the frame's platform window is a HeadlessWindow.
    HeadlessWindow& mouse() { return *static_cast<HeadlessWindow*>(window->getPlatformWindow()); }
    // The parameter must be an index within the plug-in's params array.
    float value(int parameter) const { return plugin->params[static_cast<std::size_t>(parameter)]; }
    void idle()
    {
        // The current pointer location is read from the window and passed to the AFrame's idle
        // before the window's own idle runs.
        CPoint where;
        window->getCurrentLocation(where);
        frame->idle(where.h, where.v);
        window->idle();
    }

    std::unique_ptr<FakePlugin> plugin;
    std::unique_ptr<TestInstrument> instrument;
    std::unique_ptr<StyledGui> gui;
    std::unique_ptr<CableConnectionManager> manager;
    CFrame* window;
    AFrame* frame;
    ContentPanel* content;
};

}  // namespace panels_test
