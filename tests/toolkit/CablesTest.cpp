// Patching through the headless window: drags, menus, the rebuild of drawn
// cables from the parameters, selection and Delete, the window swing, and a
// rendered picture of hanging cables.
#include "CablesFixture.h"

#include <filesystem>

using namespace toolkit_test;

namespace {

class CablesTest : public ::testing::Test
{
protected:
    drawing::ManualClock clock{10000};
    CableEditor ed;
};

// Jack centres: outputs at x 50, inputs at x 410; rows 50, 110, 170, 230, 290.
TEST_F(CablesTest, DragFromAnOutputOntoAnInputConnects)
{
    ed.mouse().mouseDown(50, 50);
    EXPECT_TRUE(ed.inA->isHighLighted()) << "every audio input lights up";
    EXPECT_TRUE(ed.frame->getAutoScroll());
    ed.mouse().mouseMove(200, 80, kLButton);
    ed.mouse().mouseMove(410, 110, kLButton);
    ed.mouse().mouseUp(410, 110);
    EXPECT_EQ(ed.value(CableEditor::kInB), 0.0f);
    EXPECT_FALSE(ed.inA->isHighLighted());
    EXPECT_FALSE(ed.frame->getAutoScroll());
}

TEST_F(CablesTest, DragFromAnInputOntoAnOutputAndReleasesElsewhere)
{
    ed.mouse().mouseDown(410, 50);
    EXPECT_TRUE(ed.osc->isHighLighted());
    ed.mouse().mouseUp(50, 110);
    EXPECT_EQ(ed.value(CableEditor::kInA), 1.0f);

    // A connected input pressed and released on empty space: -1.
    ed.mouse().mouseDown(410, 50);
    EXPECT_EQ(ed.value(CableEditor::kInA), -1.0f) << "the cable comes off at the press";
    ed.mouse().mouseUp(250, 350);
    EXPECT_EQ(ed.value(CableEditor::kInA), -1.0f);

    // Released on the same input: connected to the same output again.
    ed.plugin->setParameterAutomated(CableEditor::kInA, 2.0f);
    ed.mouse().mouseDown(410, 50);
    ed.mouse().mouseUp(412, 52);
    EXPECT_EQ(ed.value(CableEditor::kInA), 2.0f);
}

TEST_F(CablesTest, AnAudioOutputDropsOntoATriggerInput)
{
    ed.mouse().mouseDown(50, 170);
    ed.mouse().mouseUp(410, 230);
    EXPECT_EQ(ed.value(CableEditor::kInTrigger), 2.0f);
    // A trigger input itself starts no drag: the press opens its menu.
    ed.mouse().mouseDown(410, 230);
    EXPECT_TRUE(ed.window->isMenuOpen());
}

TEST_F(CablesTest, MenusConnectRemoveAndBypass)
{
    ed.plugin->setParameterAutomated(CableEditor::kInA, 0.0f);
    ed.plugin->setParameterAutomated(CableEditor::kInB, 0.0f);

    // A right click on a connected input opens its menu without unplugging.
    ed.mouse().click(410, 50, kRButton);
    EXPECT_EQ(ed.value(CableEditor::kInA), 0.0f);
    EXPECT_EQ(
        ed.menuTitles(),
        (std::vector<std::string>{"Connect", "-", "Remove connection", "-", "Connected to [ Oscillators - Osc 1 ]"}));
    EXPECT_FALSE(ed.mouse().chooseMenu({3})) << "no bypass entry for an input without a plug";
    ASSERT_TRUE(ed.mouse().chooseMenu({0, 0, 0}));  // Connect > Envelopes > Env
    EXPECT_EQ(ed.value(CableEditor::kInA), 2.0f);

    // The output's menu: who it feeds, and "Remove connection" clears them all.
    ed.plugin->setParameterAutomated(CableEditor::kInA, 0.0f);
    ed.mouse().click(50, 50, kLButton | kShift);
    const auto titles = ed.menuTitles();
    ASSERT_EQ(titles.size(), 6u);
    EXPECT_EQ(titles[4], "Connected to [ Amplifier - VCA in ]");
    EXPECT_EQ(titles[5], "Connected to [ Mixer - Mix in ]");
    ASSERT_TRUE(ed.mouse().chooseMenu({2}));
    EXPECT_EQ(ed.value(CableEditor::kInA), -1.0f);
    EXPECT_EQ(ed.value(CableEditor::kInB), -1.0f);

    // Connect an input from the output's menu.
    ed.mouse().click(50, 110, kRButton);
    ASSERT_TRUE(ed.mouse().chooseMenu({0, 1, 1}));  // Connect > Mixer > Pluggable
    EXPECT_EQ(ed.value(CableEditor::kInPlug), 1.0f);

    // Bypass is offered for the pluggable input only and writes -2.
    ed.mouse().click(410, 170, kRButton);
    EXPECT_EQ(ed.menuTitles()[3], "Bypass default connection");
    ASSERT_TRUE(ed.mouse().chooseMenu({3}));
    EXPECT_EQ(ed.value(CableEditor::kInPlug), -2.0f);
    EXPECT_TRUE(ed.inPlug->isDummyPlugShown());
    ed.mouse().click(410, 170, kRButton);
    EXPECT_EQ(ed.menuTitles().back(), "[ Not Connected ]");
}

TEST_F(CablesTest, DisabledCategoriesAreLeftOutOfConnect)
{
    ed.env->setEnabled(false);
    COptionMenu* menu = ed.manager->getOutputConnectorMenuFor(ed.inA);
    COptionMenu* categories = menu->getEntry(0)->getSubmenu();
    ASSERT_NE(categories, nullptr);
    std::vector<std::string> names;
    for (long i = 0; i < categories->getNbEntries(); ++i)
        names.push_back(categories->getEntry(i)->getTitle());
    EXPECT_EQ(names, (std::vector<std::string>{"Filter", "Oscillators"}));
}

TEST_F(CablesTest, CablesFollowTheParametersAtMostEvery500Ms)
{
    CableSetView& set = ed.panel->cableSet();
    ed.idle();
    EXPECT_EQ(set.getCableCount(), 0);
    ed.plugin->setParameterAutomated(CableEditor::kInA, 0.0f);
    clock.advance(400);
    ed.idle();
    EXPECT_EQ(set.getCableCount(), 0);
    clock.advance(101);
    ed.idle();
    ASSERT_EQ(set.getCableCount(), 1);
    Cable* cable = set.getCable(0);
    EXPECT_EQ(cable->getOwner(), ed.inA);
    EXPECT_EQ(cable->node(0).x, 410.0) << "node 0 sits at the input";
    EXPECT_EQ(cable->node(39).x, 50.0);
    EXPECT_EQ(cable->getFlavor(), 1);
    ed.plugin->setParameterAutomated(CableEditor::kInA, -1.0f);
    clock.advance(501);
    ed.idle();
    EXPECT_EQ(set.getCableCount(), 0);
}

TEST_F(CablesTest, ADanglingConnectionIsReportedOncePerChange)
{
    CaptureLogger log;
    ed.plugin->setParameterAutomated(CableEditor::kInA, 40.0f);
    ed.run(clock, 2000);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "WARNING : connection 180 -> 40 output not found");
    ed.plugin->setParameterAutomated(CableEditor::kInA, 41.0f);
    ed.run(clock, 2000);
    EXPECT_EQ(log.lines.size(), 2u);
    ed.plugin->setParameterAutomated(CableEditor::kInA, -1.0f);
    ed.run(clock, 600);
    ed.plugin->setParameterAutomated(CableEditor::kInA, 41.0f);
    ed.run(clock, 600);
    EXPECT_EQ(log.lines.size(), 3u) << "a connection that comes back is reported again";
    EXPECT_EQ(ed.panel->cableSet().getCableCount(), 0);
}

TEST_F(CablesTest, ClickSelectsACableOverAJackAndDeleteUnplugsIt)
{
    ed.panel->cableSet().physics().setGravity(0.0);             // keep the cable straight
    ed.plugin->setParameterAutomated(CableEditor::kInB, 0.0f);  // (410,110) -> (50,50)
    ed.run(clock, 600);
    ASSERT_EQ(ed.panel->cableSet().getCableCount(), 1);
    VstKeyCode del{0, VKEY_DELETE, 0};
    EXPECT_TRUE(ed.mouse().keyDown(del)) << "consumed without a selection";
    EXPECT_EQ(ed.value(CableEditor::kInB), 0.0f);

    // The middle of the cable: (230, 80); 3 pixels beside it still hits.
    ed.mouse().mouseDown(230, 83);
    ed.mouse().mouseUp(230, 83);
    Cable* cable = ed.panel->cableSet().getCable(0);
    EXPECT_TRUE(cable->isSelected());
    VstKeyCode back{0, VKEY_BACK, 0};
    EXPECT_TRUE(ed.mouse().keyDown(back));
    EXPECT_EQ(ed.value(CableEditor::kInB), -1.0f);

    // A cable over a jack: the click selects the cable and starts no drag.
    ed.plugin->setParameterAutomated(CableEditor::kInA, 2.0f);  // (410,50) -> (50,170) crosses (50..)
    ed.run(clock, 600);
    Cable* over = ed.panel->cableSet().getCable(0);
    const CPoint p = over->style().point(38);  // on the envelope output's jack
    ed.mouse().mouseDown(p.h, p.v);
    EXPECT_TRUE(over->isSelected());
    EXPECT_FALSE(ed.manager->isDragging());
    ed.mouse().mouseUp(p.h, p.v);
}

TEST_F(CablesTest, DraggedCableFollowsThePointerAndIsImmune)
{
    ed.mouse().mouseDown(50, 50);
    ed.mouse().mouseMove(300, 300, kLButton);
    ed.run(clock, 520);
    Cable* dragged = ed.manager->getDraggedCable();
    ASSERT_NE(dragged, nullptr);
    EXPECT_TRUE(dragged->isFingerImmune());
    EXPECT_TRUE(dragged->isSelected());
    EXPECT_EQ(dragged->getFlavor(), 1) << "the source output's colour";
    ed.mouse().mouseMove(320, 310, kLButton);
    EXPECT_EQ(dragged->node(39).x, 320.0);
    EXPECT_EQ(dragged->node(39).y, 310.0);
    ed.mouse().mouseUp(320, 310);
    EXPECT_FALSE(dragged->isFingerImmune());
}

TEST_F(CablesTest, WindowSwingIsAQuarterOfTheMoveLimitedBothWays)
{
    ed.panel->cableSet().physics().setGravity(0.0);
    ed.plugin->setParameterAutomated(CableEditor::kInB, 0.0f);
    ed.run(clock, 600);
    Cable* cable = ed.panel->cableSet().getCable(0);
    const double before = cable->node(20).x;
    ed.frame->setCurrentPosition(300, 300);  // first report: stored only
    EXPECT_EQ(cable->node(20).x, before);
    ed.frame->setCurrentPosition(260, 300);  // 40 px left: +10, limited to 4
    EXPECT_NEAR(cable->node(20).x - before, 4.0, 1e-9);
    const double afterLeft = cable->node(20).x;
    ed.frame->setCurrentPosition(300, 300);  // 40 px right: -10, limited to -4
    EXPECT_NEAR(cable->node(20).x - afterLeft, -4.0, 1e-9);
    EXPECT_EQ(cable->node(0).x, 410.0) << "the ends stay";
    const double y = cable->node(20).y;
    ed.frame->setCurrentPosition(300, 295);  // 5 up: 1 down
    EXPECT_NEAR(cable->node(20).y - y, 1.0, 1e-9);
}

TEST_F(CablesTest, AmountGestureOfAModulationInput)
{
    ed.plugin->setParameterAutomated(CableEditor::kInMod, 0.0f);
    ed.plugin->params[CableEditor::kModAmount] = 0.5f;
    ed.mouse().mouseDown(402, 282);  // outside the central square
    EXPECT_EQ(ed.inMod->gesture(), AModulationInput::kAmountGesture);
    ASSERT_NE(ed.panel->getWindow(), nullptr);
    ed.mouse().mouseMove(402, 250, kLButton);
    EXPECT_FLOAT_EQ(ed.value(CableEditor::kModAmount), 0.75f);
    ed.mouse().mouseUp(402, 250);
    EXPECT_EQ(ed.panel->getWindow(), nullptr);
    EXPECT_EQ(ed.value(CableEditor::kInMod), 0.0f) << "the cable stays";
    ed.mouse().mouseDown(410, 290);  // the centre: the cable comes off
    EXPECT_EQ(ed.value(CableEditor::kInMod), -1.0f);
    ed.mouse().mouseUp(250, 350);
}

TEST_F(CablesTest, RenderedPictureShowsHangingCables)
{
    ed.plugin->setParameterAutomated(CableEditor::kInB, 0.0f);  // oscillator colour
    ed.plugin->setParameterAutomated(CableEditor::kInA, 2.0f);  // to the envelope, lower down
    ed.run(clock, 5000);
    const auto path = std::filesystem::temp_directory_path() / "vyr-cables.png";
    ASSERT_TRUE(ed.window->writePng(path.string()));
    const juce::Image png = juce::ImageFileFormat::loadFrom(juce::File(path.string()));
    std::filesystem::remove(path);
    ASSERT_TRUE(png.isValid());
    // Between (410,110) and (50,50) the middle hangs about 19 px below the
    // chord's middle at y 80.
    const Cable* cable = ed.panel->cableSet().getCable(0)->getOwner() == ed.inB ? ed.panel->cableSet().getCable(0)
                                                                                : ed.panel->cableSet().getCable(1);
    const CPoint mid = cable->style().point(20);
    EXPECT_GT(mid.v, 90);
    const juce::Colour c = png.getPixelAt(mid.h, mid.v);
    EXPECT_GT(c.getRed(), 120) << "the oscillator cable's colour is drawn there";
    EXPECT_LT(c.getGreen(), 120);
    EXPECT_EQ(png.getPixelAt(230, 30), juce::Colour(40, 40, 40)) << "above the cables the panel shows";
}
}  // namespace
