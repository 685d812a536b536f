// Knob gestures through the headless window: the values and begin/end pairs
// the plug-in receives, and the frame the knob shows.
#include "ControlsFixture.h"

using namespace toolkit_test;

namespace {

// One scripted input event. advanceMs moves the fixture clock before the event, which is what
// makes double-click timing and spring return testable.
struct Step
{
    enum Kind
    {
        kDown,
        kMove,
        kUp,
        kIdle,
    } kind;
    int x = 0, y = 0;
    // Defaults to the left button; an up step with the default word ends a shift drag as a plain
    // release.
    long buttons = kLButton;
    int advanceMs = 0;  // before the step
};

// One gesture scenario. knobMode goes straight into the instrument; the case names use 2 for
// linear, 0 for circular and 1 for relative. style, when set, edits the knob style before the knob
// is built. expected is the exact call log from the press onward.
struct KnobCase
{
    const char* name;
    int knobMode;
    float start;
    int frameCount;
    void (*style)(AKnobStyle&);
    std::vector<Step> steps;
    std::vector<std::string> expected;
};

// The knob is 40 x 40 at (100, 100): centre (120, 120).
const std::vector<KnobCase> kKnobCases = {
    {"linear 64 px up",
     2,
     0.25f,
     10,
     nullptr,
     {{Step::kDown, 120, 120}, {Step::kMove, 120, 56}, {Step::kUp, 120, 56}},
     {"begin 7", "set 7 0.750", "end 7"}},
    {"fine with shift",
     2,
     0.25f,
     10,
     nullptr,
     {{Step::kDown, 120, 120, kLButton | kShift}, {Step::kMove, 120, 56, kLButton | kShift}, {Step::kUp, 120, 56}},
     {"begin 7", "set 7 0.282", "end 7"}},
    {"linear clamps at 1, horizontal does nothing",
     2,
     0.9f,
     10,
     nullptr,
     {{Step::kDown, 120, 120}, {Step::kMove, 180, 0}, {Step::kMove, 300, 0}, {Step::kUp, 300, 0}},
     {"begin 7", "set 7 1.000", "set 7 1.000", "end 7"}},
    {"circular press jumps to the pointer",
     0,
     0.0f,
     10,
     nullptr,
     {{Step::kDown, 100, 120}, {Step::kMove, 120, 100}, {Step::kMove, 140, 120}, {Step::kUp, 140, 120}},
     {"begin 7", "set 7 0.200", "set 7 0.500", "set 7 0.800", "end 7"}},
    {"option key turns linear into circular",
     2,
     0.0f,
     10,
     nullptr,
     {{Step::kDown, 120, 100, kLButton | kAlt}, {Step::kUp, 120, 100}},
     {"begin 7", "set 7 0.500", "end 7"}},
    {"straight down is the dead zone, never the middle",
     0,
     0.5f,
     10,
     nullptr,
     {{Step::kDown, 120, 139}, {Step::kUp, 120, 139}},
     {"begin 7", "set 7 0.000", "end 7"}},
    {"jump guard sticks across the dead zone",
     0,
     0.95f,
     10,
     nullptr,
     {{Step::kDown, 130, 139}, {Step::kMove, 110, 139}, {Step::kUp, 110, 139}},
     {"begin 7", "set 7 1.000", "set 7 1.000", "end 7"}},
    {"endless knobs cross the dead zone",
     0,
     0.95f,
     10,
     [](AKnobStyle& s) { s.endless = true; },
     {{Step::kDown, 130, 139}, {Step::kMove, 110, 139}, {Step::kUp, 110, 139}},
     {"begin 7", "set 7 1.000", "set 7 0.000", "end 7"}},
    {"relative: a quarter turn adds 0.25",
     1,
     0.25f,
     10,
     nullptr,
     {{Step::kDown, 100, 120}, {Step::kMove, 120, 100}, {Step::kUp, 120, 100}},
     {"begin 7", "set 7 0.500", "end 7"}},
    {"relative wraps past 1 to the start",
     1,
     0.9f,
     10,
     nullptr,
     {{Step::kDown, 100, 120}, {Step::kMove, 120, 100}, {Step::kUp, 120, 100}},
     {"begin 7", "set 7 0.150", "end 7"}},
    {"double click sets the default",
     2,
     0.2f,
     10,
     [](AKnobStyle& s) {
         s.doubleClickTime = 300;
         s.defaultValue = 0.6f;
     },
     {{Step::kDown, 120, 120}, {Step::kUp, 120, 120}, {Step::kDown, 120, 120, kLButton, 100}, {Step::kUp, 120, 120}},
     {"begin 7", "end 7", "begin 7", "set 7 0.600", "end 7", "begin 7", "end 7"}},
    {"a slow second click is no double click",
     2,
     0.2f,
     10,
     [](AKnobStyle& s) { s.doubleClickTime = 300; },
     {{Step::kDown, 120, 120}, {Step::kUp, 120, 120}, {Step::kDown, 120, 120, kLButton, 300}, {Step::kUp, 120, 120}},
     {"begin 7", "end 7", "begin 7", "end 7"}},
    {"click step advances a frame and wraps",
     2,
     0.8f,
     5,
     [](AKnobStyle& s) { s.clickStep = true; },
     {{Step::kDown, 120, 120}, {Step::kUp, 120, 120}, {Step::kDown, 120, 120}, {Step::kUp, 120, 120}},
     {"begin 7", "set 7 0.000", "end 7", "begin 7", "set 7 0.200", "end 7"}},
    {"click step never fires with a double-click time",
     2,
     0.0f,
     5,
     [](AKnobStyle& s) {
         s.clickStep = true;
         s.doubleClickTime = 10;
     },
     {{Step::kDown, 120, 120}, {Step::kUp, 120, 120}},
     {"begin 7", "end 7"}},
    {"spring returns to 0.5 in 200 ms without brackets",
     2,
     0.5f,
     10,
     [](AKnobStyle& s) { s.springReturn = true; },
     {{Step::kDown, 120, 120},
      {Step::kMove, 120, 56},
      {Step::kUp, 120, 56},
      {Step::kIdle, 0, 0, 0, 100},
      {Step::kIdle, 0, 0, 0, 101}},
     {"begin 7", "set 7 1.000", "end 7", "set 7 0.750", "set 7 0.500"}},
    {"circular not allowed: always linear",
     0,
     0.25f,
     10,
     [](AKnobStyle& s) { s.circularAllowed = false; },
     {{Step::kDown, 100, 120}, {Step::kUp, 100, 120}},
     {"begin 7", "end 7"}},
};

// Lets gtest print a failing parameter by its case name instead of a byte dump.
void PrintTo(const KnobCase& c, std::ostream* os)
{
    *os << c.name;
}

class KnobGestures : public ControlsTest, public ::testing::WithParamInterface<KnobCase>
{};

TEST_P(KnobGestures, ValuesSentWithBeginEndPairs)
{
    const KnobCase& c = GetParam();
    // The style is built before the case's hook edits it. Knob frames come from a transparent
    // bitmap of 40x40 cells with frameCount frames.
    AKnobStyle style(BitmapManager::getTransparentBitmap(900), 40, 40, c.frameCount, true, nullptr);
    if (c.style != nullptr)
        c.style(style);
    ed.instrument->knobMode = c.knobMode;
    // The start value is stored in parameter 7 before the knob is created, so the knob starts from
    // it.
    ed.plugin->params[7] = c.start;
    auto* knob = new AKnob(&style, ed.instrument.get(), 7, -1, true);
    knob->setLocation(100, 100);
    ed.panel->addComponent(knob);
    ed.idle();
    // Discards the calls made while adding and painting the knob, so only the gesture's calls are
    // compared.
    calls();
    for (const Step& s : c.steps)
    {
        // Runs for every step, including steps with 0, so the clock only moves where a case asks.
        clock.advance(s.advanceMs);
        switch (s.kind)
        {
        case Step::kDown:
            ed.input().mouseDown(s.x, s.y, s.buttons);
            break;
        case Step::kMove:
            ed.input().mouseMove(s.x, s.y, s.buttons);
            break;
        case Step::kUp:
            ed.input().mouseUp(s.x, s.y, s.buttons);
            break;
        case Step::kIdle:
            ed.idle();
            break;
        }
    }
    EXPECT_EQ(calls(), c.expected);
}

// gtest parameter names allow only letters, digits and underscores, so every other character of
// the case name becomes '_'.
INSTANTIATE_TEST_SUITE_P(Table, KnobGestures, ::testing::ValuesIn(kKnobCases),
                         [](const ::testing::TestParamInfo<KnobCase>& row) {
                             std::string name;
                             for (const char* p = row.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// With 10 frames, 1.0 and 0.999 both show frame 9, 0.55 shows frame 5, and 0.05 shows frame 0.
// Each frame's colour is checked at the knob centre (120,120).
TEST_F(ControlsTest, KnobFramesFromValues)
{
    AKnobStyle style(BitmapManager::getTransparentBitmap(900), 40, 40, 10, true, nullptr);
    auto* knob = new AKnob(&style, ed.instrument.get(), 7, -1, true);
    knob->setLocation(100, 100);
    ed.panel->addComponent(knob);
    const std::pair<float, int> table[] = {{1.0f, 9}, {0.999f, 9}, {0.05f, 0}, {0.55f, 5}, {0.0f, 0}};
    for (const auto& [value, frame] : table)
    {
        SCOPED_TRACE(value);
        ed.gui->setParameter(7, value);
        EXPECT_EQ(knob->getFrameIndex(), frame);
        ed.idle();
        EXPECT_EQ(pixel(120, 120), frameColour(frame));
        // The knob's top-left pixel shows the panel background, because the frame border drawn
        // there is transparent.
        EXPECT_EQ(pixel(100, 100), CColor({40, 40, 40, 255})) << "the green border is transparent";
    }
    // With reversed set, 0.15, which would otherwise show frame 1, shows frame 8 (9 - 1).
    style.reversed = true;
    ed.gui->setParameter(7, 0.15f);
    ed.idle();
    EXPECT_EQ(pixel(120, 120), frameColour(8));
}

// The knob's second parameter, 8, is its alternate. Learning, modifier drags, the click and hover
// popup, and the highlight outline are checked in sequence on one knob.
TEST_F(ControlsTest, KnobLearnPopupsHighlightAndAlternate)
{
    AKnobStyle style(BitmapManager::getTransparentBitmap(900), 40, 40, 10, true, nullptr);
    auto* knob = new AKnob(&style, ed.instrument.get(), 7, 8, true);
    knob->setLocation(100, 100);
    ed.panel->addComponent(knob);
    ed.idle();

    // Learning: the click opens the learn window and changes nothing.
    ed.instrument->learning = true;
    // While learning, a plain click targets parameter 7 and a shift click targets alternate 8;
    // neither sends a value.
    ed.input().click(120, 120);
    ed.input().click(120, 120, kLButton | kShift);
    EXPECT_EQ(ed.instrument->learnWindows, (std::vector<int>{7, 8}));
    EXPECT_EQ(ed.instrument->learnt, (std::vector<int>{7, 8}));
    EXPECT_TRUE(calls().empty());
    ed.instrument->learning = false;

    // Shift (or command) drags act on the alternate parameter.
    ed.input().mouseDown(120, 120, kLButton | kControl);
    ed.input().mouseMove(120, 56, kLButton | kControl);
    ed.input().mouseUp(120, 56);
    EXPECT_EQ(calls(), (std::vector<std::string>{"begin 8", "set 8 0.500", "end 8"}));

    // The click popup: 192 x 43 with the alternate line, to the right below.
    ed.input().mouseDown(120, 120);
    // The popup is anchored at the knob's bottom-right corner, 100 + 40 = 140 on both axes. It is
    // the panel's only open window until release.
    AControlPopup* popup = knob->getPopup();
    ASSERT_EQ(ed.panel->getWindow(), popup);
    EXPECT_EQ(popup->getWidth(), 192);
    EXPECT_EQ(popup->getHeight(), 43);
    EXPECT_EQ(popup->getX(), 140);
    EXPECT_EQ(popup->getY(), 140);
    ed.idle();
    EXPECT_EQ(popup->line(0), "Param 7");
    EXPECT_NE(popup->line(2).find("(shift + click)"), std::string::npos);
    // (327,160) lies inside the popup, which spans x 140 to 331 and y 140 to 182.
    EXPECT_EQ(pixel(327, 160), kPopupFill);
    ed.input().mouseUp(120, 120);
    EXPECT_EQ(ed.panel->getWindow(), nullptr);

    // Hover: the popup after more than 1000 ms.
    ed.input().mouseMove(121, 121);
    ed.idle();
    // Exactly 1000 ms of hovering is not enough; the popup appears only at 1001 ms.
    clock.advance(1000);
    ed.idle();
    EXPECT_EQ(ed.panel->getWindow(), nullptr);
    clock.advance(1);
    ed.idle();
    EXPECT_EQ(ed.panel->getWindow(), popup);
    ed.input().mouseMove(400, 400);
    ed.idle();
    EXPECT_EQ(ed.panel->getWindow(), nullptr);

    // Highlight outline in yellow; a negative highlight repaints the panel.
    knob->setHighlight(1.0f);
    ed.idle();
    EXPECT_EQ(pixel(100, 100), kYellowCColor);
    // A negative highlight paints nothing itself; it leaves the panel marked stale for the next
    // idle pass.
    knob->setHighlight(-1.0f);
    EXPECT_FALSE(ed.panel->isUpToDate());
}

// At (600,450) the popup's x is the knob's left edge minus the popup width, 600 - 192 = 408, and
// its y is 450 - 30 = 420.
TEST_F(ControlsTest, KnobPopupGoesLeftAndAboveNearTheEdges)
{
    AKnobStyle style(BitmapManager::getTransparentBitmap(900), 40, 40, 10, true, nullptr);
    auto* knob = new AKnob(&style, ed.instrument.get(), 7, -1, true);
    knob->setLocation(600, 450);
    ed.panel->addComponent(knob);
    knob->showControlPopup();
    EXPECT_EQ(knob->getPopup()->getX(), 600 - 192);
    EXPECT_EQ(knob->getPopup()->getY(), 450 - 30);
}
}  // namespace
