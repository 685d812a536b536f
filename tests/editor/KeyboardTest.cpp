// The on-screen keyboard: points to notes through its perspective, presses
// and drags that play with velocity 64 and release, keys lit by reported
// notes, and the slice frames drawn for them.
#include "Clock.h"
#include "PanelsFixture.h"
#include "Vyr7391AboutBox.h"
#include "Vyr7391KeyboardPanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panels_test {
namespace {

struct Point
{
    int x, y;
    int note;
};

TEST(KeyboardNotes, PointsMapToNotesThroughThePerspective)
{
    const Point cases[] = {
        {0, 125, 36},                   // bottom-left corner
        {692, 125, 84},                 // bottom-right corner
        {0, 0, 37},                     // top-left lies in the black-key row
        {692, 0, 84},                   // beyond the last key at the top: clamped
        {346, 125, 60},                 // middle C at the centre line
        {346, 74, 60},                  // lowest row of the white keys
        {346, 73, 58},                  // just above: the black-key row
        {346, 10, 58},  {30, 125, 38},  // D at the bottom edge ...
        {30, 74, 36},                   // ... but C higher up, where the keys narrow
        {668, 125, 83},                 // B at the bottom edge ...
        {668, 74, 84},                  // ... the top C higher up
        {40, 20, 37},                   // black keys, also between E and F
        {60, 20, 39},   {100, 20, 39},  {101, 20, 42},  {250, 125, 53},
        {250, 40, 51},  {300, 100, 57}, {600, 100, 79}, {-50, 100, 36},  // outside the keyboard: clamped
        {900, 100, 84},
    };
    for (const Point& p : cases)
    {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(Vyr7391KeyboardComponent::noteAt(p.x, p.y), p.note);
    }
}

class KeyboardTest : public ::testing::Test
{
protected:
    static constexpr int kTop = 823;
    KeyboardTest()
    {
        panel = ed.add(new Vyr7391KeyboardPanel(ed.instrument.get(), ed.gui.get()), kTop, 270);
        keys = panel->getKeyboard();
    }
    ~KeyboardTest() override { ed.content->removeDeleteAllComponents(); }

    /// Window position of a keyboard point.
    static int wx(int x) { return Vyr7391KeyboardPanel::kKeyboardX + x; }
    static int wy(int y) { return kTop + Vyr7391KeyboardPanel::kKeyboardY + y; }
    /// The note events the plug-in got since the last look: "+60/64", "-60".
    std::vector<std::string> notes()
    {
        std::vector<std::string> out;
        for (const auto& c : ed.plugin->calls)
            if (c.what == "note")
                out.push_back(c.value > 0 ? "+" + std::to_string(c.index) + "/" + std::to_string(int(c.value))
                                          : "-" + std::to_string(c.index));
        ed.plugin->calls.clear();
        return out;
    }

    PanelEditor ed;
    Vyr7391KeyboardPanel* panel;
    Vyr7391KeyboardComponent* keys;
};

TEST_F(KeyboardTest, APressPlaysWithVelocity64AndTheReleaseEndsIt)
{
    EXPECT_EQ(keys->getX(), 200);
    EXPECT_EQ(keys->getY(), 57);
    EXPECT_EQ(keys->getWidth(), 693);
    EXPECT_EQ(keys->getHeight(), 126);
    ed.mouse().mouseDown(wx(346), wy(125));
    EXPECT_EQ(notes(), (std::vector<std::string>{"+60/64"}));
    ed.mouse().mouseMove(wx(347), wy(120), kLButton);
    EXPECT_TRUE(notes().empty()) << "a drag within the key sends nothing";
    ed.mouse().mouseUp(wx(347), wy(120));
    EXPECT_EQ(notes(), (std::vector<std::string>{"-60"}));
}

TEST_F(KeyboardTest, ADragSlidesFromKeyToKeyAndEndsAtTheClampedEdge)
{
    ed.mouse().mouseDown(wx(250), wy(125));
    ed.mouse().mouseMove(wx(275), wy(125), kLButton);
    ed.mouse().mouseMove(wx(300), wy(125), kLButton);
    EXPECT_EQ(notes(), (std::vector<std::string>{"+53/64", "-53", "+55/64", "-55", "+57/64"}));
    // Leaving the keyboard to the right keeps playing its last key.
    ed.mouse().mouseMove(wx(900), wy(125), kLButton);
    ed.mouse().mouseMove(wx(950), wy(125), kLButton);
    ed.mouse().mouseUp(wx(950), wy(125));
    EXPECT_EQ(notes(), (std::vector<std::string>{"-57", "+84/64", "-84"}));
}

TEST_F(KeyboardTest, ReportedNotesLightTheirKeys)
{
    ASSERT_EQ(ed.gui->keyboard, keys) << "the keyboard registers for the played notes";
    keys->setUpToDate(true);
    ed.gui->keyboard->noteOn(40);
    EXPECT_FALSE(keys->isUpToDate());
    keys->setUpToDate(true);
    ed.gui->keyboard->noteOn(40);
    EXPECT_TRUE(keys->isUpToDate()) << "a note already lit repaints nothing";
    EXPECT_EQ(keys->sliceFrame(2), 4) << "slice 5003: E lit";
    EXPECT_EQ(keys->sliceFrame(1), 1) << "slice 5002: its high key E lit";
    ed.gui->keyboard->noteOn(41);
    EXPECT_EQ(keys->sliceFrame(2), 7) << "E and F (middle and high) lit";

    keys->setUpToDate(true);
    ed.gui->keyboard->noteOff(50);
    EXPECT_TRUE(keys->isUpToDate()) << "a note-off for an unlit note does nothing";
    ed.gui->keyboard->noteOn(90);
    for (int i = 0; i < Vyr7391KeyboardComponent::kSliceCount; ++i)
        EXPECT_EQ(keys->sliceFrame(i), i == 1 ? 1 : i == 2 ? 7 : i == 3 ? 4 : 0) << i;
    ed.gui->keyboard->noteOff(40);
    ed.gui->keyboard->noteOff(41);
    for (int i = 0; i < Vyr7391KeyboardComponent::kSliceCount; ++i)
        EXPECT_EQ(keys->sliceFrame(i), 0) << i;
}

TEST_F(KeyboardTest, EachSliceIsDrawnWithTheFrameOfItsLitKeys)
{
    ed.gui->keyboard->noteOn(40);
    ed.gui->keyboard->noteOn(41);
    ed.idle();
    auto colourAt = [&](int x) { return drawing::fromJuce(ed.window->getBackBuffer().getPixelAt(wx(x), wy(60))); };
    struct Probe
    {
        int x;       // inside the slice
        int bitmap;  // the slice's bitmap
        int frame;
    };
    const Probe probes[] = {{20, 5001, 0}, {60, 5002, 1}, {80, 5003, 7}, {100, 5004, 4}, {670, 5028, 0}};
    for (const Probe& p : probes)
    {
        SCOPED_TRACE(p.bitmap);
        const juce::Colour expected = editor::artwork::diagnosticColour(p.bitmap, p.frame);
        const CColor seen = colourAt(p.x);
        EXPECT_EQ(seen.red, expected.getRed());
        EXPECT_EQ(seen.green, expected.getGreen());
        EXPECT_EQ(seen.blue, expected.getBlue());
    }
}

TEST(AboutBox, TitleAndMessageNameTheBuild)
{
    EXPECT_EQ(editor::aboutBoxTitle(false), "VYR 7391 V2");
    EXPECT_EQ(editor::aboutBoxTitle(true), "VYR 7391 V2 EFX");
    EXPECT_EQ(editor::aboutBoxMessage(false), "2.6.0 400   64-bit\n\"34c47ad\"\n(Nov 26 2014 / 01:42:04)");
    EXPECT_EQ(editor::aboutBoxMessage(true), "2.6.0 400   64-bit\n\"34c47ad\"\n(Nov 26 2014 / 01:43:33)");
}

}  // namespace
}  // namespace panels_test
