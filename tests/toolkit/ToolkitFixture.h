// Test doubles for the toolkit: a plug-in that stores its parameters and
// records the calls it gets, an instrument interface with a scriptable MIDI
// learn, components that record their paints and events, and a headless
// window frame with an AFrame over a root panel.
#pragma once

#include "AComponent.h"
#include "AFrame.h"
#include "Clock.h"
#include "Frame.h"
#include "HeadlessWindow.h"
#include "ParameterBinding.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace toolkit_test {

/// A plug-in with 300 parameters that records what the toolkit asks of it.
class FakePlugin : public VstInstInterface
{
public:
    // One recorded request. index is the note number for "note", and value holds the velocity
    // there and 0 for begin and end.
    struct Call
    {
        std::string what;  // "set", "begin", "end", "note"
        int index;
        float value;
    };

    // Stores the value without recording it, so only automated sets show up in calls. An index
    // outside 0..299 is dropped.
    void setParameter(VstInt32 index, float value) override
    {
        if (index >= 0 && index < static_cast<int>(params.size()))
            params[static_cast<std::size_t>(index)] = value;
    }
    void setParameterAutomated(VstInt32 index, float value) override
    {
        calls.push_back({"set", index, value});
        if (index >= 0 && index < static_cast<int>(params.size()))
            params[static_cast<std::size_t>(index)] = value;
        // Sends the value back to the GUI interface as a host would, so bound controls follow.
        // HeadlessEditor sets this pointer to its gui.
        if (echo != nullptr)
            echo->setParameter(index, value);
    }
    float getParameter(VstInt32 index) override
    {
        // An out-of-range index reads 0, so a probe of a missing parameter cannot index past the
        // array.
        return index >= 0 && index < static_cast<int>(params.size()) ? params[static_cast<std::size_t>(index)] : 0.0f;
    }
    void TraitEvenement(int note, int velocity, int) override { calls.push_back({"note", note, float(velocity)}); }
    const char* ParamToValue(int index) override
    {
        // For index 5 at 0.5: to_string gives "0.500000", and four characters are kept, giving
        // "v5=0.50". The pointer refers to the member text and changes on the next call.
        text = "v" + std::to_string(index) + "=" + std::to_string(getParameter(index)).substr(0, 4);
        return text.c_str();
    }
    const char* ParamName(int index) override
    {
        // Clearing names makes every name empty, so tests can check popups that have no parameter
        // name.
        name = names ? "Param " + std::to_string(index) : "";
        return name.c_str();
    }
    void WaitControlMidi(int) override {}
    // Indices below 178 report 1 and all others report 0.
    int TestParametreMidi(int index) override { return index < 178 ? 1 : 0; }
    // LEDs outside 0..31 read 0 instead of indexing past the array.
    int GetEtatLed(int led) override { return led >= 0 && led < 32 ? leds[static_cast<std::size_t>(led)] : 0; }
    bool beginEdit(VstInt32 index) override
    {
        calls.push_back({"begin", index, 0.0f});
        return true;
    }
    bool endEdit(VstInt32 index) override
    {
        calls.push_back({"end", index, 0.0f});
        return true;
    }
    bool sizeWindow(VstInt32, VstInt32) override { return true; }
    bool getVendorString(char* out) override
    {
        // The write is bounded to 64 bytes here and to 128 for the host vendor, so the caller's
        // buffer must hold at least that much.
        std::snprintf(out, 64, "%s", "Test Maker");
        return true;
    }
    bool getHostVendorString(char* out) override
    {
        std::snprintf(out, 128, "%s", vendor.c_str());
        return true;
    }
    PluginSpecific* getPlugSpecific() override { return nullptr; }

    std::array<float, 300> params{};
    std::array<int, 32> leds{};
    std::vector<Call> calls;
    std::string vendor = "Test Host";
    bool names = true;
    GuiInterface* echo = nullptr;  // the plug-in echoes every change here

private:
    std::string text;
    std::string name;
};

// Assignment calls are stubs. isLearningControl follows learning, and starting a learn or opening
// a learn window records the index, so a test can see which parameter asked. getKnobMode returns
// knobMode, which is 2 by default.
class TestInstrument : public InstrumentInterface
{
public:
    explicit TestInstrument(VstInstInterface* plugin)
        : InstrumentInterface(plugin)
    {}
    void assignControl(Type, int, int) override {}
    void clearControl(int) override {}
    int getControlType(int) override { return 0; }
    int getControlId(int) override { return -1; }
    void setControlMin(float) override {}
    void setControlMax(float) override {}
    float getControlMin(Type, int, int) override { return 0.0f; }
    float getControlMax(Type, int, int) override { return 1.0f; }
    bool isLearningControl() override { return learning; }
    void startLearningControl(int index) override { learnt.push_back(index); }
    void stopLearningControl(int) override {}
    void openLearnWindow(AAssignableComponent*, int index) override { learnWindows.push_back(index); }
    void openLearnWindow(APanel*, CPoint, int index) override { learnWindows.push_back(index); }
    void closeLearnWindow() override {}
    int getKnobMode() override { return knobMode; }

    bool learning = false;
    int knobMode = 2;
    std::vector<int> learnt;
    std::vector<int> learnWindows;
};

/// A leaf that paints a solid colour and records what reaches it.
class Probe : public AComponent
{
public:
    // consume is returned from each mouse hook and from onKeyDown, so a test can make the probe
    // report an event as unhandled. mouseExited always returns true.
    Probe(std::string name, std::vector<std::string>* log, CColor colour = kRedCColor, bool consume = true)
        : consume_(consume)
        , name_(std::move(name))
        , log_(log)
        , colour_(colour)
    {}
    // Counts the paint, logs the position it was given, and fills width x height from that
    // position.
    void paint(CDrawContext* ctx, int px, int py) override
    {
        ++paints;
        if (log_ != nullptr)
            log_->push_back("paint " + name_ + " " + std::to_string(px) + "," + std::to_string(py));
        ctx->setFillColor(colour_);
        ctx->fillRect(CRect(px, py, px + width, py + height));
    }
    bool mousePressed(int px, int py, int buttons) override { return note("press", px, py, buttons); }
    bool mouseDragged(int px, int py) override { return note("drag", px, py); }
    bool mouseReleased(int px, int py) override { return note("release", px, py); }
    bool mouseMoved(int px, int py) override { return note("move", px, py); }
    bool mouseExited() override
    {
        event("exit");
        return true;
    }
    bool onWheel(int px, int py, float) override { return note("wheel", px, py); }
    bool onKeyDown(VstKeyCode& key) override
    {
        event("key " + std::to_string(key.character));
        return consume_;
    }
    // The base class is called before the event is logged, so its focus handling runs first.
    void focusGained() override
    {
        AComponent::focusGained();
        event("focus");
    }
    void focusLost() override
    {
        AComponent::focusLost();
        event("blur");
    }

    int paints = 0;
    bool consume_;

private:
    // Builds entries such as "press name 5,7 b1". A buttons value of -1 leaves the button suffix
    // out.
    bool note(const char* what, int px, int py, int buttons = -1)
    {
        std::string s = std::string(what) + " " + name_ + " " + std::to_string(px) + "," + std::to_string(py);
        if (buttons >= 0)
            s += " b" + std::to_string(buttons);
        if (log_ != nullptr)
            log_->push_back(s);
        return consume_;
    }
    void event(const std::string& what)
    {
        if (log_ != nullptr)
            log_->push_back(what + " " + name_);
    }

    std::string name_;
    std::vector<std::string>* log_;
    CColor colour_;
};

/// A root panel with a plain background colour.
class BackPanel : public APanel
{
public:
    // The default grey 40, 40, 40 is the background RenderTest expects outside its children.
    BackPanel(InstrumentInterface* ii, GuiInterface* gi, CColor back = CColor{40, 40, 40, 255})
        : APanel(ii, gi)
        , back_(back)
    {}
    // Components added with new in the tests are released through the panel.
    ~BackPanel() override { removeDeleteAllComponents(); }
    void paintBack(CDrawContext* ctx, CRect& rect, const CPoint&, unsigned char alpha) override
    {
        // The alpha passed in replaces the colour's own alpha.
        CColor c = back_;
        c.alpha = alpha;
        ctx->setFillColor(c);
        ctx->fillRect(rect);
    }

private:
    CColor back_;
};

/// A headless window frame holding an AFrame over a root panel.
struct HeadlessEditor
{
    // The plugin is built first, then the instrument over it, then the gui. The instrument and gui
    // are linked both ways, and the plugin echoes to the gui. The window is top rows taller than
    // the view, and the AFrame fills the area below them.
    HeadlessEditor(int viewWidth, int viewHeight, int panelWidth, int panelHeight, int top = 0)
        : plugin(std::make_unique<FakePlugin>())
        , instrument(std::make_unique<TestInstrument>(plugin.get()))
        , gui(std::make_unique<GuiInterface>())
    {
        instrument->setGuiInterface(gui.get());
        gui->setInstrumentInterface(instrument.get());
        plugin->echo = gui.get();
        window = new CFrame(CRect(0, 0, viewWidth, viewHeight + top), nullptr);
        CRect area(0, top, viewWidth, top + viewHeight);
        CPoint origin(0, 0);
        frame = new AFrame(area, nullptr, 0, nullptr, origin, window, instrument.get(), gui.get());
        panel = new BackPanel(instrument.get(), gui.get());
        panel->setBounds(0, 0, panelWidth, panelHeight);
        frame->setContentPanel(panel);
        frame->enableScroll(true);
        window->addView(frame);
    }
    // The unique_ptr members are destroyed after this body runs, so the plugin, instrument and gui
    // still exist while the window is deleted.
    ~HeadlessEditor() { delete window; }

    // Casts the window's platform window to HeadlessWindow, which the test input is driven
    // through.
    HeadlessWindow& input() { return *static_cast<HeadlessWindow*>(window->getPlatformWindow()); }
    /// One editor idle: hover poll, tree idle, redraw.
    void idle()
    {
        // The current pointer position is passed to frame->idle, which runs the hover poll and
        // tree idle before the window redraws.
        CPoint where;
        window->getCurrentLocation(where);
        frame->idle(where.h, where.v);
        window->idle();
    }

    std::unique_ptr<FakePlugin> plugin;
    std::unique_ptr<TestInstrument> instrument;
    std::unique_ptr<GuiInterface> gui;
    CFrame* window;
    AFrame* frame;
    BackPanel* panel;
};

}  // namespace toolkit_test
