// The synthesizer panel's doors, curve buttons and skin styles.
#include "ASwitch.h"
#include "Clock.h"
#include "PanelsFixture.h"
#include "Vyr7391SynthPanel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace panels_test {
namespace {

class SynthPanelTest : public ::testing::Test
{
protected:
    SynthPanelTest()
    {
        clock.set(1000);
        synth = ed.add(new Vyr7391SynthPanel(ed.instrument.get(), ed.gui.get()), 53, 490);
    }
    ~SynthPanelTest() override { ed.content->removeDeleteAllComponents(); }

    /// Whether a press and drag on the chorus rate slider (under the effects
    /// door) writes its parameter.
    bool chorusRateMoves()
    {
        ed.plugin->calls.clear();
        ed.mouse().mouseDown(56 + 8, 53 + 350 + 40);
        ed.mouse().mouseMove(56 + 8, 53 + 350 + 10, kLButton);
        ed.mouse().mouseUp(56 + 8, 53 + 350 + 10);
        for (const auto& call : ed.plugin->calls)
            if (call.what == "set" && call.index == 86)
                return true;
        return false;
    }
    /// Idles the panel every 20 ms for ms milliseconds.
    void run(int ms)
    {
        for (int t = 0; t < ms; t += 20)
        {
            clock.advance(20);
            synth->idle();
        }
    }
    static bool allEnabled(const std::vector<AComponent*>& list, bool enabled)
    {
        for (AComponent* c : list)
            if (c->isEnabled() != enabled)
                return false;
        return !list.empty();
    }

    drawing::ManualClock clock;
    PanelEditor ed;
    Vyr7391SynthPanel* synth = nullptr;
};

TEST_F(SynthPanelTest, ListsHoldTheirWidgetsAndTheTrackingSectionStartsShut)
{
    EXPECT_EQ(synth->lamps().size(), 4u);
    EXPECT_EQ(synth->effectsComponents().size(), 9u);
    EXPECT_EQ(synth->skinSwitches().size(), 4u);
    // Knobs 8, switches 4, curve buttons 4, jacks 8.
    EXPECT_EQ(synth->trackingComponents().size(), 24u);
    EXPECT_TRUE(allEnabled(synth->trackingComponents(), false));
    EXPECT_EQ(synth->trackingDirection(), -1);
    EXPECT_TRUE(allEnabled(synth->effectsComponents(), false)) << "effects parameter 263 is off";
    EXPECT_EQ(ed.gui->listenerCount(263), 1);
    EXPECT_EQ(ed.gui->listenerCount(266), 1);
    for (int p = 267; p <= 271; ++p)
        EXPECT_EQ(ed.gui->listenerCount(p), 1) << p;
}

TEST_F(SynthPanelTest, TheEffectsDoorOpensFromItsHitZoneInEightSteps)
{
    EXPECT_FALSE(chorusRateMoves()) << "controls under the closed door are disabled";
    ed.mouse().mouseDown(76 + 5, 53 + 440 + 5);
    ed.mouse().mouseUp(76 + 5, 53 + 440 + 5);
    EXPECT_EQ(ed.value(263), 1.0f);
    EXPECT_EQ(synth->effectsDirection(), 1);
    EXPECT_TRUE(allEnabled(synth->effectsComponents(), true));
    EXPECT_TRUE(chorusRateMoves());
    run(400);
    EXPECT_GT(synth->effectsFrame(), 0);
    EXPECT_LT(synth->effectsFrame(), 8);
    // A second click reverses the moving door from where it is.
    ed.mouse().click(76 + 5, 53 + 440 + 5);
    EXPECT_EQ(ed.value(263), 0.0f);
    run(2000);
    EXPECT_EQ(synth->effectsFrame(), 0);
    EXPECT_EQ(synth->effectsDirection(), 0);
    EXPECT_TRUE(allEnabled(synth->effectsComponents(), false));
}

TEST_F(SynthPanelTest, ACableKeepsTheTrackingDoorOpen)
{
    ed.mouse().click(830 + 5, 53 + 440 + 5);
    EXPECT_TRUE(allEnabled(synth->trackingComponents(), true));
    run(1000);
    EXPECT_TRUE(synth->isTrackingOpen());
    EXPECT_EQ(synth->trackingFrame(), 8);

    ed.plugin->setParameterAutomated(193, 36.0f);  // tracking out 2 into the filter
    ed.mouse().click(830 + 5, 53 + 440 + 5);
    run(1000);
    EXPECT_TRUE(synth->isTrackingOpen()) << "a cable in the section keeps the door open";

    ed.plugin->setParameterAutomated(193, -1.0f);
    ed.mouse().click(830 + 5, 53 + 440 + 5);
    EXPECT_TRUE(allEnabled(synth->trackingComponents(), false));
    run(1000);
    EXPECT_FALSE(synth->isTrackingOpen());
    EXPECT_EQ(synth->trackingFrame(), 0);

    // A patch that uses the section while the door is shut opens it.
    ed.plugin->setParameterAutomated(235, 1.0f);
    run(1000);
    EXPECT_TRUE(synth->isTrackingOpen());
    // A dummy plug is no connection.
    ed.plugin->setParameterAutomated(235, -2.0f);
    ed.mouse().click(830 + 5, 53 + 440 + 5);
    run(1000);
    EXPECT_FALSE(synth->isTrackingOpen());
}

TEST_F(SynthPanelTest, CurveButtonsSendTheirCurveAndSkinsRestyle)
{
    ed.mouse().click(830 + 5, 53 + 440 + 5);  // open the tracking door
    run(1000);
    ed.plugin->calls.clear();
    ed.mouse().click(855 + 5, 53 + 411 + 5);
    ASSERT_FALSE(ed.plugin->calls.empty());
    EXPECT_EQ(ed.plugin->calls.front().index, 271);
    EXPECT_EQ(ed.plugin->calls.front().value, 1.0f);

    ed.gui->setParameter(266, 2.0f);
    EXPECT_EQ(synth->getSkin(), 2);
    for (AComponent* s : synth->skinSwitches())
        EXPECT_EQ(static_cast<ASwitch*>(s)->getWidth(), 17);
    ed.gui->setParameter(266, 7.0f);
    EXPECT_EQ(synth->getSkin(), 0) << "a skin out of range is skin 0";
}

// Each door covers exactly its section: every widget of its list lies inside
// the door's rectangle, and no other widget reaches into it (but the doors'
// own buttons, whose top edge the doors' lower edges overlap).
TEST_F(SynthPanelTest, EachDoorCoversItsSectionAndNothingElse)
{
    const struct
    {
        const char* door;
        const editor::artwork::Box& picture;
        const std::vector<AComponent*>& list;
    } doors[] = {{"effects", editor::artwork::kEffectsDoor.picture, synth->effectsComponents()},
                 {"tracking", editor::artwork::kTrackingDoor.picture, synth->trackingComponents()}};
    for (const auto& d : doors)
    {
        SCOPED_TRACE(d.door);
        // The door's rectangle is given in the content panel; the synthesizer
        // panel starts 53 pixels down in it.
        const CRect door(d.picture.x, d.picture.y - 53, d.picture.x + d.picture.w, d.picture.y - 53 + d.picture.h);
        for (AComponent* c : synth->getComponents())
        {
            const CRect r = c->getRect();
            const bool listed = std::find(d.list.begin(), d.list.end(), c) != d.list.end();
            if (listed)
            {
                EXPECT_TRUE(r.left >= door.left && r.top >= door.top && r.right <= door.right
                            && r.bottom <= door.bottom)
                    << r.left << "," << r.top << " " << r.width() << "x" << r.height();
            }
            else if (dynamic_cast<AHitZone*>(c) == nullptr)
            {
                EXPECT_FALSE(r.rectOverlap(door)) << r.left << "," << r.top;
            }
        }
    }
}

TEST_F(SynthPanelTest, DoorsAreDrawnFromTheSkinsPictures)
{
    ed.gui->setParameter(266, 2.0f);
    ed.mouse().click(830 + 5, 53 + 440 + 5);
    run(300);  // the tracking door part-way
    const int frame = synth->trackingFrame();
    ASSERT_GT(frame, 0);
    ASSERT_LT(frame, 8);
    ed.idle();
    // The door's rectangle is given in the content panel (here the window):
    // inside it near its lower edge the door shows, just above it the panel.
    const juce::Colour expected = editor::artwork::diagnosticColour(1211 + frame, 0);
    const auto& door = editor::artwork::kTrackingDoor.picture;
    auto seenAt = [&](int x, int y) { return drawing::fromJuce(ed.window->getBackBuffer().getPixelAt(x, y)); };
    for (int y : {door.y + 2, door.y + door.h - 3})
    {
        SCOPED_TRACE(y);
        const CColor seen = seenAt(700, y);
        EXPECT_EQ(seen.red, expected.getRed());
        EXPECT_EQ(seen.green, expected.getGreen());
        EXPECT_EQ(seen.blue, expected.getBlue());
    }
    const CColor above = seenAt(700, door.y - 3);
    EXPECT_FALSE(above.red == expected.getRed() && above.green == expected.getGreen()
                 && above.blue == expected.getBlue());
}

}  // namespace
}  // namespace panels_test
