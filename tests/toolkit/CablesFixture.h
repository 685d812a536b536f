// A cable panel with jacks on a headless editor: three audio outputs, audio
// inputs (one pluggable, one with an amount control), a trigger input.
#pragma once

#include "ACablePanel.h"
#include "ControlsFixture.h"

#include <juce_core/juce_core.h>

namespace toolkit_test {

// Installs itself as JUCE's current logger for its lifetime and keeps every message; the
// destructor sets the current logger back to null.
class CaptureLogger : public juce::Logger
{
public:
    CaptureLogger() { juce::Logger::setCurrentLogger(this); }
    ~CaptureLogger() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.push_back(message.toStdString()); }
    std::vector<std::string> lines;
};

class CablePanelUnderTest : public ACablePanel
{
public:
    using ACablePanel::ACablePanel;
    // Calls removeDeleteAllComponents on the panel's children before the base destructor runs.
    ~CablePanelUnderTest() override { removeDeleteAllComponents(); }
    void paintBack(CDrawContext* ctx, CRect& rect, const CPoint&, unsigned char alpha) override
    {
        // A flat grey of 40, 40, 40 at the given alpha; the rendered picture test expects this
        // colour where no cable lies.
        ctx->setFillColor(CColor{40, 40, 40, alpha});
        ctx->fillRect(rect);
    }
};

struct CableEditor
{
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 400;
    // Outputs use ids 0 to 2, which an input's parameter stores when it is connected; inputs are
    // parameters 180 to 184, and 60 is the modulation input's amount parameter.
    enum
    {
        kOsc = 0,
        kFilter = 1,
        kEnv = 2,
        kInA = 180,
        kInB = 181,
        kInPlug = 182,
        kInTrigger = 183,
        kInMod = 184,
        kModAmount = 60,
    };

    CableEditor()
        : plugin(std::make_unique<FakePlugin>())
        , instrument(std::make_unique<TestInstrument>(plugin.get()))
        , gui(std::make_unique<GuiInterface>())
    {
        // Bitmap 910 is a 32-frame strip and 911 a single frame, both 20 by 20; they are
        // registered before the styles below fetch them.
        registerStrip(910, 20, 20, 32);
        registerStrip(911, 20, 20, 1);
        BitmapManager::regist();
        // The instrument and GUI interfaces point at each other, and the plugin echoes parameter
        // changes to the GUI.
        instrument->setGuiInterface(gui.get());
        gui->setInstrumentInterface(instrument.get());
        plugin->echo = gui.get();
        // Every input starts at -1, meaning not connected.
        for (int p = kInA; p <= kInMod; ++p)
            plugin->params[static_cast<std::size_t>(p)] = -1.0f;
        // Built after the wiring above, since it takes both interfaces.
        manager = std::make_unique<CableConnectionManager>(instrument.get(), gui.get());
        instrument->setConnectionManager(manager.get());
        // Only the window is deleted in the destructor; the frame, panel and connectors are kept
        // as plain pointers and never deleted here.
        window = new CFrame(CRect(0, 0, kWidth, kHeight), nullptr);
        CRect area(0, 0, kWidth, kHeight);
        CPoint origin;
        frame = new AFrame(area, nullptr, 0, nullptr, origin, window, instrument.get(), gui.get());
        panel = new CablePanelUnderTest(instrument.get(), gui.get(), manager.get());
        panel->setBounds(0, 0, kWidth, kHeight);
        gui->contentPanel = panel;
        frame->setContentPanel(panel);
        window->addView(frame);

        jackStyle = std::make_unique<ACableConnectorStyle>(BitmapManager::getTransparentBitmap(911), 20, 20, true);
        plugStyle = std::make_unique<ACableConnectorStyle>(BitmapManager::getTransparentBitmap(911), 20, 20, true);
        // Only this style has a plug bitmap; the input that uses it is the one whose menu offers
        // bypass.
        plugStyle->plugBitmap = BitmapManager::getTransparentBitmap(911);
        modStyle = std::make_unique<ACableConnectorStyle>(BitmapManager::getTransparentBitmap(910), 20, 20, true, 32);

        // With 20 by 20 jacks at x 40 and rows 40, 100 and 160, the output centres are (50, 50),
        // (50, 110) and (50, 170); the flavours 1 to 3 give each its colour.
        osc = output(kOsc, "Osc 1", 40, 40, "Oscillators", 1);
        filter = output(kFilter, "Filter", 40, 100, "Filter", 2);
        env = output(kEnv, "Env", 40, 160, "Envelopes", 3);
        inA = input(kInA, "VCA in", 400, 40, "Amplifier", *jackStyle);
        inB = input(kInB, "Mix in", 400, 100, "Mixer", *jackStyle);
        inPlug = input(kInPlug, "Pluggable", 400, 160, "Mixer", *plugStyle);
        // Built by hand because it is a trigger input, while input() makes audio inputs only.
        inTrigger = new ACableInput(jackStyle.get(), instrument.get(), kInTrigger, "Trig in", kCableTrigger);
        inTrigger->setLocation(400, 220);
        panel->addComponent(inTrigger);
        manager->registerInputConnector(inTrigger, "Sequencer");
        // Takes both the connection parameter and the amount parameter.
        inMod = new AModulationInput(modStyle.get(), instrument.get(), kInMod, kModAmount, "FM in", kCableAudio);
        inMod->setLocation(400, 280);
        panel->addComponent(inMod);
        manager->registerInputConnector(inMod, "Oscillators");
    }
    ~CableEditor()
    {
        delete window;
        // Reset explicitly so that it goes before the bitmaps are unregistered, rather than later
        // in member order; unregist balances the regist in the constructor.
        manager.reset();
        BitmapManager::unregist();
        drawing::bitmaps::clearSources();
    }
    ACableOutput* output(int id, const char* name, int x, int y, const char* category, int flavour)
    {
        auto* o = new ACableOutput(jackStyle.get(), instrument.get(), id, name, kCableAudio);
        o->setLocation(x, y);
        o->setFlavor(flavour);
        panel->addComponent(o);
        manager->registerOutputConnector(o, category);
        return o;
    }
    ACableInput* input(int parameter, const char* name, int x, int y, const char* category, ACableConnectorStyle& style)
    {
        auto* in = new ACableInput(&style, instrument.get(), parameter, name, kCableAudio);
        in->setLocation(x, y);
        panel->addComponent(in);
        manager->registerInputConnector(in, category);
        return in;
    }
    // Assumes the platform window is the headless one.
    HeadlessWindow& mouse() { return *static_cast<HeadlessWindow*>(window->getPlatformWindow()); }
    float value(int parameter) const { return plugin->params[static_cast<std::size_t>(parameter)]; }
    void idle()
    {
        CPoint where;
        window->getCurrentLocation(where);
        // The frame idles with the pointer's current location before the window idles.
        frame->idle(where.h, where.v);
        window->idle();
    }
    /// Idles every 20 ms for ms milliseconds.
    void run(drawing::ManualClock& clock, int ms)
    {
        // Rounds up to whole 20 ms steps: 520 runs 26 steps, 530 runs 27 and advances the clock by
        // 540.
        for (int t = 0; t < ms; t += 20)
        {
            clock.advance(20);
            idle();
        }
    }
    // Titles of the top level of the first open menu, or none when no menu is open.
    std::vector<std::string> menuTitles()
    {
        std::vector<std::string> out;
        auto menus = window->openMenus();
        if (menus.empty())
            return out;
        for (long i = 0; i < menus[0]->getNbEntries(); ++i)
            out.push_back(menus[0]->getEntry(i)->getTitle());
        return out;
    }

    std::unique_ptr<FakePlugin> plugin;
    std::unique_ptr<TestInstrument> instrument;
    std::unique_ptr<GuiInterface> gui;
    std::unique_ptr<CableConnectionManager> manager;
    std::unique_ptr<ACableConnectorStyle> jackStyle, plugStyle, modStyle;
    CFrame* window;
    AFrame* frame;
    CablePanelUnderTest* panel;
    ACableOutput *osc, *filter, *env;
    ACableInput *inA, *inB, *inPlug, *inTrigger;
    AModulationInput* inMod;
};

}  // namespace toolkit_test
