// The MIDI-learn window (placement, assignment display, controller and NRPN
// arithmetic, unassigning, closing) against an interface that keeps one
// assignment, and the learn menu against a real controller-map client with
// scripted dialogs.
#include "AMidiLearnWindow.h"
#include "ControlMapClient.h"
#include "LearnMenuSupport.h"
#include "ScriptedDialogs.h"
#include "ToolkitFixture.h"

#include <cstdlib>
#include <stdexcept>
#include <tuple>

using namespace toolkit_test;

namespace {
// The parameter being learnt, plus the two range parameters that the learn window receives
// alongside it.
constexpr int kParam = 30;
constexpr int kMinParam = 279;
constexpr int kMaxParam = 280;

/// An interface that keeps one assignment and records the changes.
class LearnInstrument : public TestInstrument
{
public:
    using TestInstrument::TestInstrument;
    // Records every assignment as (type, number) and keeps only the latest as current state; the
    // parameter argument is ignored.
    void assignControl(Type t, int number, int) override
    {
        assigned.emplace_back(static_cast<int>(t), number);
        type = t;
        id = number;
    }
    // When failClear is set, throws before changing anything, so the panel sees a failed clear
    // with the assignment still in place.
    void clearControl(int) override
    {
        if (failClear)
            throw std::runtime_error("busy");
        ++cleared;
        id = -1;
    }
    // These getters ignore the parameter, so every parameter reports the single stored assignment
    // and range.
    int getControlType(int) override { return type; }
    int getControlId(int) override { return id; }
    float getControlMin(Type, int, int) override { return minimum; }
    float getControlMax(Type, int, int) override { return maximum; }

    int type = kControlCC;
    // -1 means no controller is assigned.
    int id = -1;
    float minimum = 0.25f;
    float maximum = 0.75f;
    int cleared = 0;
    bool failClear = false;
    std::vector<std::pair<int, int>> assigned;
};

/// A root panel of the editor's size in a headless frame, on LearnInstrument.
struct LearnEditor
{
    // plugin is declared before instrument, so it exists when instrument is constructed with its
    // address. Instrument and GUI interfaces are linked both ways before the frame that uses them
    // is made.
    LearnEditor()
        : instrument(&plugin)
    {
        instrument.setGuiInterface(&gui);
        gui.setInstrumentInterface(&instrument);
        window = new CFrame(CRect(0, 0, kW, kH), nullptr);
        CRect area(0, 0, kW, kH);
        CPoint origin(0, 0);
        frame = new AFrame(area, nullptr, 0, nullptr, origin, window, &instrument, &gui);
        panel = new BackPanel(&instrument, &gui);
        panel->setBounds(0, 0, kW, kH);
        frame->setContentPanel(panel);
        window->addView(frame);
    }
    // Only the window is deleted here.
    ~LearnEditor() { delete window; }

    static constexpr int kW = 920;
    static constexpr int kH = 700;
    FakePlugin plugin;
    LearnInstrument instrument;
    GuiInterface gui;
    CFrame* window;
    AFrame* frame;
    BackPanel* panel;
};

/// A knob-sized learnable leaf.
class Learnable : public AAssignableComponent
{
public:
    Learnable()
        : AAssignableComponent(true)
    {}
    void paint(CDrawContext*, int, int) override {}
};

// Sets the menu's value and then calls valueChanged by hand, as a user's selection would, so the
// choice reaches the list's handler.
void choose(AChoice* list, int index)
{
    list->getMenu()->setValue(static_cast<float>(index));
    list->valueChanged(list->getMenu());
}
}  // namespace

struct PlacementCase
{
    int x, y;
    int expectX, expectY;
};

class LearnWindowPlacement : public ::testing::TestWithParam<PlacementCase>
{};

// Knob corner cases for a 280x114 window. Opening it marks the knob's press as handled, and
// closing detaches the window from the panel. The test deletes the window itself.
TEST_P(LearnWindowPlacement, OpensBesideTheControl)
{
    const PlacementCase c = GetParam();
    LearnEditor ed;
    auto* knob = new Learnable;
    knob->setBounds(c.x, c.y, 20, 20);
    ed.panel->addComponent(knob);
    AMidiLearnWindow* w = AMidiLearnWindow::open(&ed.instrument, knob, kParam, kMinParam, kMaxParam);
    EXPECT_EQ(w->getWidth(), 280);
    EXPECT_EQ(w->getHeight(), 114);
    EXPECT_EQ(w->getX(), c.expectX);
    EXPECT_EQ(w->getY(), c.expectY);
    EXPECT_EQ(ed.panel->getWindow(), w);
    EXPECT_TRUE(knob->isPressHandled());
    w->close();
    EXPECT_EQ(ed.panel->getWindow(), nullptr);
    delete w;
}

// At (500,160) the window opens at the knob's bottom-right corner, (520,180). Moving to x 501 puts
// it left: 501 - 280 = 221. y 161 puts it above: 161 - 114 = 47. y 300 gives 300 - 114 = 186.
INSTANTIATE_TEST_SUITE_P(Edges, LearnWindowPlacement,
                         ::testing::Values(PlacementCase{500, 160, 520, 180},    // right, below
                                           PlacementCase{501, 160, 221, 180},    // left
                                           PlacementCase{500, 161, 520, 47},     // above
                                           PlacementCase{501, 300, 221, 186}));  // left, above

// With id -1 the panel shows the unassigned state and the plain controller list. Its sliders sit
// at the interface's 0.25 and 0.75.
TEST(LearnPanel, UnassignedParameterShowsGreyStateAndTheInterfaceRange)
{
    LearnEditor ed;
    AMidiLearnPanel panel(&ed.instrument, kParam, kMinParam, kMaxParam);
    EXPECT_EQ(panel.getWidth(), 272);
    EXPECT_EQ(panel.getHeight(), 94);
    EXPECT_EQ(panel.getStateValue(), AMidiLearnPanel::kStateNotAssigned);
    EXPECT_EQ(panel.stateDisplay()->getText(), "UNASSIGNED");
    EXPECT_EQ(panel.getControlNumber(), -1);
    EXPECT_TRUE(panel.controllerList()->isVisible());
    EXPECT_FALSE(panel.msbList()->isVisible());
    EXPECT_FALSE(panel.lsbList()->isVisible());
    EXPECT_EQ(panel.minimumSlider()->getHandlePosition(), panel.minimumSlider()->value2CursorPos(0.25f));
    EXPECT_EQ(panel.maximumSlider()->getHandlePosition(), panel.maximumSlider()->value2CursorPos(0.75f));
    EXPECT_EQ(panel.getParameterName(), "Param 30");
    // Showing the range wrote nothing back through the sliders' parameters.
    for (const auto& call : ed.plugin.calls)
        EXPECT_NE(call.what, "set") << call.index;
}

// NRPN numbers are 128 + msb * 128 + lsb, so id 133 reads as msb 0, lsb 5. Each list choice keeps
// the other half and assigns at once, which is why two assignments are recorded.
TEST(LearnPanel, MsbThenLsbKeepTheOtherHalfOfTheNrpn)
{
    LearnEditor ed;
    ed.instrument.type = kControlNRPN;
    ed.instrument.id = 128 + 5;
    AMidiLearnPanel panel(&ed.instrument, kParam, kMinParam, kMaxParam);
    EXPECT_EQ(panel.stateDisplay()->getText(), "ASSIGNED");
    EXPECT_TRUE(panel.msbList()->isVisible());
    EXPECT_FALSE(panel.controllerList()->isVisible());
    EXPECT_EQ(panel.lsbList()->getValue(), 5);

    choose(panel.msbList(), 3);
    EXPECT_EQ(panel.getControlNumber(), 128 + 3 * 128 + 5);  // 517
    choose(panel.lsbList(), 9);
    EXPECT_EQ(panel.getControlNumber(), 128 + 3 * 128 + 9);  // 521
    EXPECT_EQ(panel.msbList()->getValue(), 3);
    EXPECT_EQ(panel.lsbList()->getValue(), 9);
    ASSERT_EQ(ed.instrument.assigned.size(), 2u);
    EXPECT_EQ(ed.instrument.assigned[1], std::make_pair(int(kControlNRPN), 521));
}

// 16511 = 128 + 127 * 128 + 127, the number with msb and lsb both at 127.
TEST(LearnPanel, ReadNumbersAreCappedAtTheLargestNrpn)
{
    LearnEditor ed;
    ed.instrument.type = kControlNRPN;
    ed.instrument.id = 40000;
    AMidiLearnPanel panel(&ed.instrument, kParam, kMinParam, kMaxParam);
    EXPECT_EQ(panel.getControlNumber(), 16511);
    EXPECT_EQ(panel.msbList()->getValue(), 127);
    EXPECT_EQ(panel.lsbList()->getValue(), 127);
}

TEST(LearnPanel, ControllerChoiceAssignsTheController)
{
    LearnEditor ed;
    AMidiLearnPanel panel(&ed.instrument, kParam, kMinParam, kMaxParam);
    choose(panel.controllerList(), 74);
    EXPECT_EQ(ed.instrument.assigned.back(), std::make_pair(int(kControlCC), 74));
    EXPECT_EQ(panel.getStateValue(), AMidiLearnPanel::kStateAssigned);
    EXPECT_EQ(panel.stateDisplay()->getText(), "ASSIGNED");
}

struct NrpnBoxCase
{
    const char* name;
    int type;
    int number;
    int expectType;
    int expectNumber;
    int expectMsb, expectLsb;
};

class LearnPanelNrpnBox : public ::testing::TestWithParam<NrpnBoxCase>
{};

// Toggling the NRPN box reassigns straight away. A controller number n becomes NRPN 128 + n with
// msb 0, and an unassigned -1 becomes 128. Going back, the NRPN's lsb becomes the controller, so
// lsb 125 becomes 119, the largest controller these cases reach.
TEST_P(LearnPanelNrpnBox, SwitchingKindKeepsTheControllerAsTheLsb)
{
    const NrpnBoxCase c = GetParam();
    SCOPED_TRACE(c.name);
    LearnEditor ed;
    ed.instrument.type = c.type;
    ed.instrument.id = c.number;
    AMidiLearnPanel panel(&ed.instrument, kParam, kMinParam, kMaxParam);
    panel.buttonPressed(panel.nrpnBox(), 1);
    ASSERT_FALSE(ed.instrument.assigned.empty());
    EXPECT_EQ(ed.instrument.assigned.back(), std::make_pair(c.expectType, c.expectNumber));
    EXPECT_EQ(panel.nrpnBox()->getStatus(), c.expectType == kControlNRPN ? 1 : 0);
    if (c.expectType == kControlNRPN)
    {
        EXPECT_EQ(panel.msbList()->getValue(), c.expectMsb);
        EXPECT_EQ(panel.lsbList()->getValue(), c.expectLsb);
    }
    else
        EXPECT_EQ(panel.controllerList()->getValue(), c.expectNumber);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LearnPanelNrpnBox,
    ::testing::Values(NrpnBoxCase{"controller 7 to NRPN", kControlCC, 7, kControlNRPN, 128 + 7, 0, 7},
                      NrpnBoxCase{"controller 0 to NRPN", kControlCC, 0, kControlNRPN, 128, 0, 0},
                      NrpnBoxCase{"unassigned to NRPN", kControlCC, -1, kControlNRPN, 128, 0, 0},
                      NrpnBoxCase{"NRPN 3/9 to controller 9", kControlNRPN, 128 + 3 * 128 + 9, kControlCC, 9, 0, 0},
                      NrpnBoxCase{"NRPN LSB 125 to controller 119", kControlNRPN, 128 + 125, kControlCC, 119, 0, 0}));

// The first clear throws, and the panel keeps showing ASSIGNED. The second clear succeeds and
// shows UNASSIGNED. The unassign button stays pressed until buttonReleased.
TEST(LearnPanel, UnassignClearsAndAFailureKeepsTheDisplay)
{
    LearnEditor ed;
    ed.instrument.id = 7;
    AMidiLearnPanel panel(&ed.instrument, kParam, kMinParam, kMaxParam);
    ed.instrument.failClear = true;
    panel.buttonPressed(panel.unassignButton(), 1);
    EXPECT_EQ(panel.getStateValue(), AMidiLearnPanel::kStateAssigned);
    EXPECT_EQ(panel.stateDisplay()->getText(), "ASSIGNED");

    ed.instrument.failClear = false;
    panel.buttonPressed(panel.unassignButton(), 1);
    EXPECT_EQ(ed.instrument.cleared, 1);
    EXPECT_EQ(panel.stateDisplay()->getText(), "UNASSIGNED");
    EXPECT_EQ(panel.unassignButton()->getStatus(), 1);
    panel.buttonReleased(panel.unassignButton());
    EXPECT_EQ(panel.unassignButton()->getStatus(), 0);
}

// idle re-reads the interface, so an id changed behind the panel's back shows up without any user
// action.
TEST(LearnPanel, IdleFollowsAssignmentsMadeByAController)
{
    LearnEditor ed;
    AMidiLearnPanel panel(&ed.instrument, kParam, kMinParam, kMaxParam);
    ed.instrument.id = 20;
    panel.idle();
    EXPECT_EQ(panel.controllerList()->getValue(), 20);
    EXPECT_EQ(panel.stateDisplay()->getText(), "ASSIGNED");
}

// Closing through the close button while learning leaves learning on, but reports -1 as the learn
// target and clears the panel's parameter.
TEST(LearnWindow, ClosingWhileLearningKeepsLearningWithoutATarget)
{
    LearnEditor ed;
    ed.instrument.learning = true;
    AMidiLearnWindow* w =
        AMidiLearnWindow::open(&ed.instrument, ed.panel, CPoint(10, 10), kParam, kMinParam, kMaxParam);
    EXPECT_EQ(ed.panel->getWindow(), w);
    w->buttonPressed(w->closeButton(), 1);
    EXPECT_EQ(ed.panel->getWindow(), nullptr);
    EXPECT_EQ(w->getPanel()->getParameter(), -1);
    ASSERT_EQ(ed.instrument.learnt.size(), 1u);
    EXPECT_EQ(ed.instrument.learnt[0], -1);
    delete w;
}

// ---- the learn menu

namespace {
// Counts each request to close the learn window; the menu tests check when the support object
// issues one.
struct ClosingListener : LearnMenuSupportListener
{
    void closeLearnWindow() override { ++closed; }
    int closed = 0;
};

struct NullControlListener : CControlListener
{
    void valueChanged(CControl*) override {}
};

struct LearnMenu : ::testing::Test
{
    // Each test gets its own "learnmenu-<test name>/control" folder under VYR7391_ROOT, emptied
    // first. Without the variable, the "/nonexistent" path makes the directory assert fail. The
    // shared repository is pointed at the folder before the client is made.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const char* root = std::getenv("VYR7391_ROOT");
        folder = juce::File(root != nullptr ? root : "/nonexistent")
                     .getChildFile(juce::String("learnmenu-") + info->name())
                     .getChildFile("control");
        folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory());
        repository = RefCountedSingleton<ControlMapRepository>::getInstance();
        repository->init(folder);
        client = std::make_unique<ControlMapClient>();
        container = new CViewContainer(CRect(0, 0, 920, 27));
    }
    // The support object is released first, then the container is let go, then the client, then
    // the repository reference. Finally the whole per-test folder is deleted.
    void TearDown() override
    {
        support.reset();
        container->forget();
        client.reset();
        repository.reset();
        folder.getParentDirectory().deleteRecursively();
    }
    // Built only after each test has created its configurations, so the menu lists them at
    // creation.
    void build()
    {
        support = std::make_unique<LearnMenuSupport>(&listener, &dialogs);
        support->create(CRect(769, 0, 781, 24), CRect(735, 0, 769, 24), &controls, container, *client);
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> out;
        COptionMenu* m = support->getMenu();
        // Each entry is its title, with " *" appended when checked.
        for (long i = 0; i < m->getNbEntries(); ++i)
            out.push_back(m->getEntry(i)->getTitle() + (m->getEntry(i)->isChecked() ? " *" : ""));
        return out;
    }
    // Selects an entry by index and runs it the way the menu's own change would.
    void chooseEntry(long index)
    {
        support->getMenu()->setValue(static_cast<float>(index));
        support->process(support->getMenu(), *client);
    }

    juce::File folder;
    ControlMapRepositoryRef repository;
    std::unique_ptr<ControlMapClient> client;
    CViewContainer* container = nullptr;
    ClosingListener listener;
    NullControlListener controls;
    ScriptedDialogs dialogs;
    std::unique_ptr<LearnMenuSupport> support;
};
}  // namespace

// Commands and a separator come first, then configuration names sorted. The last one created is
// current and checked. create adds two views, the menu and the button, to the container.
TEST_F(LearnMenu, ListsCommandsThenConfigurationsByNameWithTheCurrentChecked)
{
    client->create("B");
    client->create("A");
    client->create("C");
    build();
    EXPECT_EQ(
        entries(),
        (std::vector<std::string>{"New Config", "Save Config As", "Delete Current Config", "-", "A", "B", "C *"}));
    EXPECT_EQ(container->getNbViews(), 2);
    std::string tip;
    ASSERT_TRUE(support->getMenu()->getAttribute(kCViewTooltipAttribute, tip));
    EXPECT_EQ(tip, "MIDI assignment menu");
    ASSERT_TRUE(support->getButton()->getAttribute(kCViewTooltipAttribute, tip));
    EXPECT_EQ(tip, "Learn MIDI assignment");
    EXPECT_EQ(support->getMenu()->getTag(), 99001);
    EXPECT_EQ(support->getButton()->getTag(), 99000);

    chooseEntry(4);  // A
    EXPECT_EQ(client->getCurrent()->getName(), "A");
    EXPECT_EQ(entries()[4], "A *");
    EXPECT_EQ(entries()[6], "C");
}

TEST_F(LearnMenu, TheMenuTakesTheSmallFontAndItsOwnTextColour)
{
    build();
    COptionMenu* menu = support->getMenu();
    EXPECT_EQ(menu->getFont(), kNormalFontSmall);
    const CColor colour = menu->getFontColor();
    EXPECT_EQ(colour, (CColor{203, 188, 169, 255}));
    EXPECT_EQ(colour, support->getTextColor());
}

// The scripted dialogs treat answer(1, text) as confirming with that text and answer(0, ...) as
// cancelling, as the config counts in these tests show. A taken name leaves two configurations,
// keeps "beta" current, and shows the name prompt followed by an error box.
TEST_F(LearnMenu, SaveConfigAsWithATakenNameShowsTheErrorAndKeepsTheCurrent)
{
    client->create("alpha");
    client->create("beta");
    build();
    dialogs.answer(1, "alpha");
    chooseEntry(LearnMenuSupport::kSaveConfigAsEntry);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    const auto& ask = dialogs.shown[0];
    EXPECT_EQ(ask.kind, ADialogs::Kind::NameEntry);
    EXPECT_EQ(ask.icon, ADialogs::Icon::Question);
    EXPECT_EQ(ask.title, "New configuration name");
    EXPECT_EQ(ask.message, "Please enter the name of the configuration being saved");
    EXPECT_EQ(ask.fieldName, "configName");
    EXPECT_EQ(ask.fieldText, "New Config");
    EXPECT_EQ(ask.fieldLabel, "Configuration name:");
    EXPECT_EQ(ask.buttons, (std::vector<std::string>{"Save", "Cancel"}));
    // boxes() joins each box's title and message with '|'.
    EXPECT_EQ(dialogs.boxes()[1], "Error|could not add configuration, already exists");
    EXPECT_EQ(dialogs.shown[1].icon, ADialogs::Icon::Info);
    EXPECT_EQ(client->getCurrent()->getName(), "beta");
    EXPECT_EQ(client->getConfigCount(), 2);
    EXPECT_EQ(listener.closed, 1);  // the learn window closes before the name is asked
}

// Save As copies the current assignments, so controller 7 stays on parameter 10. New starts empty.
// Cancelling adds nothing. The dialog count stays at 4 because a taken name for New shows no
// error. The menu then lists 4 command entries plus 3 configurations.
TEST_F(LearnMenu, NewAndSaveAsAddConfigurationsAndCancelChangesNothing)
{
    client->create("alpha");
    client->assign(ControlMap::kTypeCC, 7, 10);
    build();
    dialogs.answer(1, "copy");
    chooseEntry(LearnMenuSupport::kSaveConfigAsEntry);
    EXPECT_EQ(client->getCurrent()->getName(), "copy");
    EXPECT_EQ(client->getControlId(10), 7);  // a copy of the current one

    dialogs.answer(1, "fresh");
    chooseEntry(LearnMenuSupport::kNewConfigEntry);
    EXPECT_EQ(client->getCurrent()->getName(), "fresh");
    EXPECT_LT(client->getControlId(10), 0);

    dialogs.answer(0, "ignored");
    chooseEntry(LearnMenuSupport::kNewConfigEntry);
    EXPECT_EQ(client->getConfigCount(), 3);

    // New Config with a taken name makes it current and empties it, silently.
    dialogs.answer(1, "copy");
    chooseEntry(LearnMenuSupport::kNewConfigEntry);
    EXPECT_EQ(client->getCurrent()->getName(), "copy");
    EXPECT_LT(client->getControlId(10), 0);
    EXPECT_EQ(dialogs.shown.size(), 4u);
    EXPECT_EQ(entries().size(), 4u + 3u);
}

// Deleting the only configuration shows an error box and asks nothing.
TEST_F(LearnMenu, TheLastConfigurationCannotBeDeleted)
{
    client->create("only");
    build();
    chooseEntry(LearnMenuSupport::kDeleteConfigEntry);
    EXPECT_EQ(
        dialogs.boxes(),
        (std::vector<std::string>{"Cannot remove the last configuration|There must be one configuration at least"}));
    EXPECT_EQ(client->getConfigCount(), 1);
}

// "c" is current as the last created. A No answer keeps all three; a Yes removes "c", leaving "a"
// and "b" listed in sorted order.
TEST_F(LearnMenu, DeletingAsksFirstAndRemovesTheCurrentOnYes)
{
    client->create("b");
    client->create("a");
    client->create("c");
    build();
    dialogs.answer(0);
    chooseEntry(LearnMenuSupport::kDeleteConfigEntry);
    EXPECT_EQ(dialogs.boxes().back(), "Remove c?|Are you sure you want to remove c?");
    EXPECT_EQ(dialogs.shown.back().buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(client->getConfigCount(), 3);
    dialogs.answer(1);
    chooseEntry(LearnMenuSupport::kDeleteConfigEntry);
    EXPECT_EQ(client->getConfigNames(), (juce::StringArray{"a", "b"}));
    ASSERT_EQ(entries().size(), 6u);
    EXPECT_EQ(entries()[4].substr(0, 1), "a");
    EXPECT_EQ(entries()[5].substr(0, 1), "b");
}

// Each button press toggles learning, and only turning it off closes the learn window. Picking a
// configuration while learning also ends learning and resets the button. destroy removes both
// views and closes the window once more.
TEST_F(LearnMenu, TheButtonSwitchesLearningAndOnlySwitchingOffClosesTheWindow)
{
    client->create("x");
    client->create("y");
    build();
    support->process(support->getButton(), *client);
    EXPECT_TRUE(client->isLearning());
    EXPECT_EQ(support->getButton()->getValue(), 1.0f);
    EXPECT_EQ(listener.closed, 0);
    support->process(support->getButton(), *client);
    EXPECT_FALSE(client->isLearning());
    EXPECT_EQ(listener.closed, 1);

    // Choosing a configuration while learning ends learning.
    support->process(support->getButton(), *client);
    chooseEntry(4);  // x
    EXPECT_FALSE(client->isLearning());
    EXPECT_EQ(listener.closed, 2);
    EXPECT_EQ(support->getButton()->getValue(), 0.0f);
    EXPECT_EQ(client->getCurrent()->getName(), "x");

    support->destroy();
    EXPECT_EQ(container->getNbViews(), 0);
    EXPECT_EQ(listener.closed, 3);
}
