// The module panels: every widget of each panel at its rectangle, of its
// kind, bound to its parameter; jacks registered so a drag connects them;
// the synthesizer panel's doors, curve buttons and skin styles.
#include "ASlider.h"
#include "ASwitch.h"
#include "Clock.h"
#include "PanelsFixture.h"
#include "Vyr7391KeyboardPanel.h"
#include "Vyr7391SequencerPanel.h"
#include "Vyr7391SynthPanel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace panels_test {
namespace {

using editor::artwork::Kind;

// The first matching cast wins, so more specific classes must come first. A modulation input also
// casts to ACableInput, and a kick button also casts to ASwitch (the tests below rely on both), so
// each is tested before its wider class; otherwise both would be miscounted.
const char* kindName(AComponent* c)
{
    if (dynamic_cast<AModulationInput*>(c))
        return "modulation input";
    if (dynamic_cast<ACableInput*>(c))
        return "input";
    if (dynamic_cast<ACableOutput*>(c))
        return "output";
    if (dynamic_cast<AKickButton*>(c))
        return "kick button";
    if (dynamic_cast<ASwitch*>(c))
        return "switch";
    if (dynamic_cast<ALamp*>(c))
        return "lamp";
    if (dynamic_cast<ASlider*>(c))
        return "slider";
    if (dynamic_cast<AKnob*>(c))
        return "knob";
    if (dynamic_cast<AHitZone*>(c))
        return "hit zone";
    if (dynamic_cast<AButton*>(c))
        return "button";
    if (dynamic_cast<Vyr7391KeyboardComponent*>(c))
        return "keyboard";
    return "other";
}

// Every child is counted, including those past the layout table; a type that matches no cast is
// counted under "other".
std::map<std::string, int> kindCounts(APanel* panel)
{
    std::map<std::string, int> counts;
    for (AComponent* c : panel->getComponents())
        ++counts[kindName(c)];
    return counts;
}

// Sizes by kind and style index, as the style tables give them.
struct Size
{
    int w, h;
};
// Mirrors the width and height columns of StyledGui's slider rows, in order. For example, index 12
// is {14, 9}, from the row {2102, 14, 9, …}.
const Size kSliderSizes[] = {{17, 81}, {82, 21}, {67, 21}, {18, 78}, {16, 79}, {17, 78}, {17, 86},
                             {17, 86}, {17, 86}, {21, 86}, {21, 86}, {12, 86}, {14, 9},  {18, 14},
                             {22, 40}, {14, 9},  {18, 18}, {18, 36}, {18, 38}, {15, 40}};
const Size kKnobSizes[] = {{47, 38}, {27, 24}, {24, 23}, {22, 22}, {46, 39}, {22, 40}, {25, 59}, {16, 24}};
const Size kSwitchSizes[] = {{24, 33}, {11, 11}, {11, 11}, {16, 24}, {12, 13}, {12, 13}, {12, 13},
                             {12, 13}, {21, 5},  {13, 13}, {17, 26}, {17, 26}, {17, 26}};

// The style index is used without a range check, so it must be within the matching table. Kick
// buttons and lamps take their size from the switch table.
Size expectedSize(const editor::artwork::LayoutEntry& e)
{
    switch (e.kind)
    {
    case Kind::Slider:
        return kSliderSizes[e.style];
    case Kind::Knob:
        return kKnobSizes[e.style];
    case Kind::Switch:
    case Kind::Kick:
    case Kind::Lamp:
        return kSwitchSizes[e.style];
    case Kind::Button:
        return {24, 14};  // as wide as the tracking door leaves room for
    case Kind::ModInput:
        return {20, 20};
    case Kind::Output:
    case Kind::Input:
        return {19, 19};
    }
    // Returned for any kind the switch does not list.
    return {0, 0};
}

// The clock is declared before ed, so it is constructed first and destroyed last. The destructor
// deletes the panels while ed is still whole.
class PanelsTest : public ::testing::Test
{
protected:
    ~PanelsTest() override { ed.content->removeDeleteAllComponents(); }

    /// The widget of a panel whose top-left corner is (x, y) and whose kind is
    /// named kind.
    AComponent* at(APanel* panel, int x, int y, const std::string& kind)
    {
        // The scan is linear and returns the first child whose panel-relative corner and kind both
        // match, or null.
        for (AComponent* c : panel->getComponents())
            if (c->getX() == x && c->getY() == y && kind == kindName(c))
                return c;
        return nullptr;
    }

    drawing::ManualClock clock;
    PanelEditor ed;
};

TEST_F(PanelsTest, EveryWidgetOfEachPanelSitsAtItsRectangle)
{
    struct Case
    {
        const char* name;
        editor::artwork::Panel panel;
        int widgets;
        int extras;  // components after the table
        std::map<std::string, int> kinds;
    };
    // Each kinds map sums to widgets plus extras: synthesizer 80 + 50 + 36 + 13 + 10 + 8 + 4 + 4 +
    // 1 + 2 = 208 = 206 + 2; sequencer 97 = 97 + 0; keyboard 4 + 7 + 2 + 1 + 1 = 15 = 13 + 2.
    const Case cases[] = {
        {"synthesizer",
         editor::artwork::Panel::Synth,
         206,
         2,
         {{"slider", 80},
          {"input", 50},
          {"output", 36},
          {"knob", 13},
          {"switch", 10},
          {"modulation input", 8},
          {"lamp", 4},
          {"button", 4},
          {"kick button", 1},
          {"hit zone", 2}}},
        {"sequencer",
         editor::artwork::Panel::Sequencer,
         97,
         0,
         {{"slider", 49},
          {"lamp", 17},
          {"output", 14},
          {"input", 10},
          {"kick button", 3},
          {"knob", 2},
          {"modulation input", 2}}},
        {"keyboard",
         editor::artwork::Panel::Keyboard,
         13,
         2,
         {{"knob", 4}, {"output", 7}, {"input", 2}, {"keyboard", 1}, {"hit zone", 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        APanel* panel = nullptr;
        switch (c.panel)
        {
        case editor::artwork::Panel::Synth:
            // Panels are not removed between cases, so each case adds its panel beside the earlier
            // ones in the same content.
            panel = ed.add(new Vyr7391SynthPanel(ed.instrument.get(), ed.gui.get()), 53, 490);
            break;
        case editor::artwork::Panel::Sequencer:
            panel = ed.add(new Vyr7391SequencerPanel(ed.instrument.get(), ed.gui.get()), 543, 280);
            break;
        case editor::artwork::Panel::Keyboard:
            panel = ed.add(new Vyr7391KeyboardPanel(ed.instrument.get(), ed.gui.get()), 823, 270);
            break;
        }
        const auto rows = editor::artwork::panelEntries(c.panel);
        // A failed ASSERT ends the whole test, so the remaining cases are not run.
        ASSERT_EQ(static_cast<int>(rows.size()), c.widgets);
        const auto& children = panel->getComponents();
        ASSERT_EQ(static_cast<int>(children.size()), c.widgets + c.extras);
        EXPECT_EQ(kindCounts(panel), c.kinds);
        // Child i must be the widget for table row i; any extra components come after all the
        // rows. The other tests index children by row and depend on this order.
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            SCOPED_TRACE(std::string(rows[i].category) + " " + rows[i].name);
            const Size size = expectedSize(rows[i]);
            EXPECT_EQ(children[i]->getX(), rows[i].x);
            EXPECT_EQ(children[i]->getY(), rows[i].y);
            EXPECT_EQ(children[i]->getWidth(), size.w);
            EXPECT_EQ(children[i]->getHeight(), size.h);
        }
    }
}

TEST_F(PanelsTest, EveryTableWidgetFollowsItsParameter)
{
    auto* synth = ed.add(new Vyr7391SynthPanel(ed.instrument.get(), ed.gui.get()), 53, 490);
    auto* sequencer = ed.add(new Vyr7391SequencerPanel(ed.instrument.get(), ed.gui.get()), 543, 280);
    auto* keyboard = ed.add(new Vyr7391KeyboardPanel(ed.instrument.get(), ed.gui.get()), 823, 270);
    // All three panels are checked in one editor; panelKind is chosen by comparing pointers.
    for (APanel* panel : {static_cast<APanel*>(synth), static_cast<APanel*>(sequencer), static_cast<APanel*>(keyboard)})
    {
        const auto panelKind = panel == synth ? editor::artwork::Panel::Synth
            : panel == sequencer              ? editor::artwork::Panel::Sequencer
                                              : editor::artwork::Panel::Keyboard;
        const auto rows = editor::artwork::panelEntries(panelKind);
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            const auto& e = rows[i];
            // The child is taken by its row index, which relies on the order the first test
            // checks.
            AComponent* c = panel->getComponents()[i];
            SCOPED_TRACE(std::string(e.category) + " " + e.name);
            switch (e.kind)
            {
            case Kind::Slider:
            {
                // The plug-in echoes what it is set to; the handle follows.
                auto* slider = static_cast<ASlider*>(c);
                ed.plugin->setParameterAutomated(e.parameter, 0.0f);
                EXPECT_EQ(slider->getHandlePosition(), slider->value2CursorPos(0.0f));
                ed.plugin->setParameterAutomated(e.parameter, 1.0f);
                EXPECT_EQ(slider->getHandlePosition(), slider->value2CursorPos(1.0f));
                // Without this check, a slider that maps both ends to the same position would pass
                // the two checks above.
                EXPECT_NE(slider->value2CursorPos(0.0f), slider->value2CursorPos(1.0f));
                break;
            }
            case Kind::Knob:
            {
                auto* knob = static_cast<AKnob*>(c);
                EXPECT_EQ(knob->getCurrentParameter(), e.parameter);
                ed.plugin->setParameterAutomated(e.parameter, 0.0f);
                const int low = knob->getFrameIndex();
                ed.plugin->setParameterAutomated(e.parameter, 1.0f);
                EXPECT_NE(knob->getFrameIndex(), low);
                break;
            }
            case Kind::Switch:
            case Kind::Kick:
            {
                auto* sw = static_cast<ASwitch*>(c);
                ed.plugin->setParameterAutomated(e.parameter, 0.0f);
                const int off = sw->shownFrame();
                ed.plugin->setParameterAutomated(e.parameter, 1.0f);
                EXPECT_NE(sw->shownFrame(), off);
                break;
            }
            case Kind::Output:
            {
                auto* jack = static_cast<ACableOutput*>(c);
                EXPECT_EQ(jack->getParameter(), e.parameter);
                EXPECT_EQ(jack->getName(), e.name);
                EXPECT_EQ(jack->getCategory(), e.category);
                EXPECT_EQ(jack->getFlavor(), e.flavour);
                EXPECT_EQ(jack->getKind(), kCableAudio);
                // The manager's lookup at the jack's centre must return this same jack, which
                // shows the jack was registered for cable drags.
                EXPECT_EQ(ed.manager->getOutputConnectorAt(jack->centre().h, jack->centre().v), jack);
                break;
            }
            case Kind::ModInput:
                // The amount parameter is checked only for modulation inputs; the remaining jack
                // checks then run as for a plain input.
                EXPECT_EQ(static_cast<AModulationInput*>(c)->getAmountParameter(), e.amount);
                [[fallthrough]];
            case Kind::Input:
            {
                auto* jack = static_cast<ACableInput*>(c);
                EXPECT_EQ(jack->getParameter(), e.parameter);
                EXPECT_EQ(jack->getName(), e.name);
                EXPECT_EQ(jack->getCategory(), e.category);
                EXPECT_EQ(jack->getKind(), kCableAudio);
                EXPECT_EQ(ed.manager->getInputConnectorAt(jack->centre().h, jack->centre().v), jack);
                break;
            }
            case Kind::Lamp:
            {
                auto* lamp = static_cast<ALamp*>(c);
                ed.plugin->leds[static_cast<std::size_t>(e.parameter)] = 1;
                lamp->idle();
                EXPECT_EQ(lamp->shownState(), 1);
                // The LED is switched back off so that later widgets do not see it lit.
                ed.plugin->leds[static_cast<std::size_t>(e.parameter)] = 0;
                break;
            }
            case Kind::Button:
                break;
            }
        }
    }
}

// Samples read from the panel drawings, independent of the layout table.
struct Sample
{
    const char* what;
    int panelTop;  // 53 synthesizer, 543 sequencer, 823 keyboard
    const char* kind;
    int x, y;
    int parameter;  // parameter index; output identifier; LED
    int amount;     // amount parameter of a modulation input
};
// The coordinates are each widget's top-left corner relative to its panel; amount is -1 and goes
// unread for everything except modulation inputs.
const Sample kSamples[] = {
    {"RANGE_OSC1", 53, "slider", 137, 74, 118, -1},
    {"FINE_TUNE_OSC1", 53, "slider", 144, 38, 1, -1},
    {"AMOUNT_EXTERNAL_AUDIO", 53, "knob", 63, 19, 113, -1},
    {"MODE_AM2_VCA", 53, "switch", 776, 246, 208, -1},
    {"START_ENVELOPPES", 53, "kick button", 647, 170, 125, -1},
    {"INV_7_VOLTAGE_PROCESSOR", 53, "switch", 439, 430, 135, -1},
    {"LAG_7_VOLTAGE_PROCESSOR", 53, "knob", 480, 428, 65, -1},
    {"Mixer Out Left (upper)", 53, "output", 814, 17, 22, -1},
    {"Mixer Out Right (lower)", 53, "output", 823, 127, 20, -1},
    {"VCA IN_AM_EXP_VCA", 53, "input", 776, 252, 206, -1},
    {"Processor In AM 5-6", 53, "modulation input", 299, 397, 233, 68},
    {"Tracking In 4", 53, "modulation input", 645, 408, 238, 73},
    {"Tracking Out 1", 53, "output", 831, 330, 35, -1},
    {"LED 3", 53, "lamp", 391, 417, 3, -1},
    {"SET_PAS16_SEQUENCEUR", 543, "slider", 541, 130, 107, -1},
    {"SWITCH_PAS9_SEQUENCEUR", 543, "slider", 397, 58, 155, -1},
    {"sequencer on/off", 543, "kick button", 634, 141, 168, -1},
    {"VOICE_DETUNE", 543, "knob", 77, 47, 171, -1},
    {"Sequencer Clock PWM", 543, "modulation input", 728, 220, 243, 110},
    {"Sequencer Output B", 543, "output", 841, 219, 53, -1},
    {"LED 20", 543, "lamp", 677, 98, 20, -1},
    {"pitch bend", 823, "knob", 48, 89, 114, -1},
    {"PORTAMENTO_ON", 823, "knob", 126, 103, 174, -1},
    {"Keyboard Foot switch", 823, "output", 95, 146, 62, -1},
    {"Keyboard Latch", 823, "input", 144, 146, 252, -1},
};

TEST_F(PanelsTest, SampleWidgetsAreBoundToTheirParameters)
{
    auto* synth = ed.add(new Vyr7391SynthPanel(ed.instrument.get(), ed.gui.get()), 53, 490);
    auto* sequencer = ed.add(new Vyr7391SequencerPanel(ed.instrument.get(), ed.gui.get()), 543, 280);
    auto* keyboard = ed.add(new Vyr7391KeyboardPanel(ed.instrument.get(), ed.gui.get()), 823, 270);
    for (const Sample& s : kSamples)
    {
        SCOPED_TRACE(s.what);
        // Any panelTop other than 53 or 543 selects the keyboard panel.
        APanel* panel = s.panelTop == 53 ? static_cast<APanel*>(synth)
            : s.panelTop == 543          ? static_cast<APanel*>(sequencer)
                                         : static_cast<APanel*>(keyboard);
        AComponent* c = at(panel, s.x, s.y, s.kind);
        ASSERT_NE(c, nullptr);
        const std::string kind = s.kind;
        if (kind == "output")
            EXPECT_EQ(static_cast<ACableOutput*>(c)->getParameter(), s.parameter);
        else if (kind == "input" || kind == "modulation input")
        {
            EXPECT_EQ(static_cast<ACableInput*>(c)->getParameter(), s.parameter);
            if (kind == "modulation input")
            {
                EXPECT_EQ(static_cast<AModulationInput*>(c)->getAmountParameter(), s.amount);
            }
        }
        else if (kind == "lamp")
        {
            ed.plugin->leds[static_cast<std::size_t>(s.parameter)] = 1;
            c->idle();
            EXPECT_EQ(static_cast<ALamp*>(c)->shownState(), 1);
        }
        else
        {
            // A press and a drag from the widget's middle writes its parameter.
            ed.plugin->calls.clear();
            // The content x needs no offset because every panel sits at x = 0; y adds the panel's
            // top. For example, a 17×81 widget at (137, 74) on the synthesizer panel would be
            // pressed at (145, 53 + 74 + 40 = 167).
            const int mx = c->getX() + c->getWidth() / 2;
            const int my = s.panelTop + c->getY() + c->getHeight() / 2;
            ed.mouse().mouseDown(mx, my);
            // The drag moves on both axes, so horizontal and vertical widgets alike see motion.
            ed.mouse().mouseMove(mx + 15, my - 30, kLButton);
            ed.mouse().mouseUp(mx + 15, my - 30);
            bool written = false;
            // The calls are cleared before the press, so only a "set" of this parameter made
            // during the gesture counts.
            for (const auto& call : ed.plugin->calls)
                written = written || (call.what == "set" && call.index == s.parameter);
            EXPECT_TRUE(written);
        }
    }
}

TEST_F(PanelsTest, DraggingFromAnOutputToAnInputConnectsThem)
{
    ed.add(new Vyr7391SynthPanel(ed.instrument.get(), ed.gui.get()), 53, 490);
    ed.add(new Vyr7391SequencerPanel(ed.instrument.get(), ed.gui.get()), 543, 280);
    // From oscillator 1's saw (output 1) to the filter's first audio input.
    ed.mouse().mouseDown(201 + 9, 53 + 100 + 9);
    ed.mouse().mouseMove(300, 250, kLButton);
    ed.mouse().mouseUp(450 + 9, 53 + 252 + 9);
    // The connected input's parameter now holds the number of the output it is connected to:
    // output 1 gives 1.0.
    EXPECT_EQ(ed.value(193), 1.0f);
    // From an input of the sequencer panel to an output of the synthesizer
    // panel: the manager spans the panels.
    ed.mouse().mouseDown(787 + 9, 543 + 176 + 9);
    ed.mouse().mouseUp(597 + 9, 53 + 127 + 9);
    EXPECT_EQ(ed.value(244), 15.0f);
    // A modulation input takes a cable at its centre.
    ed.mouse().mouseDown(514 + 9, 53 + 397 + 9);  // sample and hold out
    // Adding 10 reaches the centre of a 20×20 modulation input.
    ed.mouse().mouseUp(299 + 10, 53 + 333 + 10);
    EXPECT_EQ(ed.value(231), 29.0f);
}

}  // namespace
}  // namespace panels_test
