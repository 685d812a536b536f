// Sliders, switches, kick buttons, lamps, buttons and groups, hit zones:
// gestures through the headless window and the frames they show.
#include "ControlsFixture.h"

using namespace toolkit_test;

namespace {

// Each call makes a fresh style from strip 901. Steps of 0 mean a continuous slider.
ASliderStyle verticalStyle(int steps)
{
    // 20 x 88 slot, a 20 x 20 handle, 68 pixels of travel.
    return ASliderStyle(nullptr, BitmapManager::getBitmap(901), 20, 88, 0, 0, 20, 20, 68, steps, nullptr);
}

// value2CursorPos gives the handle's pixel offset from the top of the travel, so 1.0 sits at 0 and
// 0.0 at 68.
TEST_F(ControlsTest, SliderHandlePositions)
{
    struct Case
    {
        int steps;
        float value;
        int position;
    };
    // Stepped cases snap: with 3 steps, 0.2 lands on the bottom (68). With 2 steps, 0.49 stays at
    // the bottom and 0.5 already goes to the top, so the halfway point belongs to the upper step.
    const Case cases[] = {{0, 0.5f, 34}, {0, 0.0f, 68}, {0, 1.0f, 0},   {3, 0.5f, 34},
                          {3, 1.0f, 0},  {3, 0.2f, 68}, {2, 0.49f, 68}, {2, 0.5f, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.steps) + " steps at " + std::to_string(c.value));
        ASliderStyle style = verticalStyle(c.steps);
        ASlider slider(&style, ed.instrument.get(), 9, true);
        EXPECT_EQ(slider.value2CursorPos(c.value), c.position);
    }
}

struct SliderCase
{
    const char* name;
    int steps;
    bool clickStep;
    bool horizontal;
    float start;
    // Distinct from steps: each entry is one mouse event fed to the headless input in order.
    std::vector<std::array<int, 4>> steps_;  // kind (0 down 1 move 2 up), x, y, buttons
    std::vector<std::string> expected;
};

// The slider sits at (100, 100). A plain 32-pixel drag moves 0.25 to 0.5, while the same drag with
// shift adds only 0.016. Stepped, the slider's 88-pixel height spans the whole range, and shift
// changes nothing: 44 pixels still give 0.5. Click steps move one step per click, wrapping from 0
// to 1, and a horizontal drag to the right counts like an upward one.
const std::vector<SliderCase> kSliderCases = {
    {"continuous drag 32 up",
     0,
     false,
     false,
     0.25f,
     {{0, 110, 150, kLButton}, {1, 110, 118, kLButton}, {2, 110, 118, 0}},
     {"begin 9", "set 9 0.500", "end 9"}},
    {"fine drag with shift",
     0,
     false,
     false,
     0.25f,
     {{0, 110, 150, kLButton | kShift}, {1, 110, 118, kLButton | kShift}, {2, 110, 118, 0}},
     {"begin 9", "set 9 0.266", "end 9"}},
    {"stepped: the slider's height covers the range",
     3,
     false,
     false,
     0.0f,
     {{0, 110, 187, kLButton}, {1, 110, 99, kLButton}, {2, 110, 99, 0}},
     {"begin 9", "set 9 1.000", "end 9"}},
    {"stepped with shift too",
     3,
     false,
     false,
     0.0f,
     {{0, 110, 187, kLButton | kShift}, {1, 110, 143, kLButton | kShift}, {2, 110, 143, 0}},
     {"begin 9", "set 9 0.500", "end 9"}},
    {"click step of 2 toggles",
     2,
     true,
     false,
     0.0f,
     {{0, 110, 110, kLButton}, {2, 110, 110, 0}, {0, 110, 110, kLButton}, {2, 110, 110, 0}},
     {"begin 9", "set 9 0.500", "end 9", "begin 9", "set 9 0.000", "end 9"}},
    {"click step of 3 below the top handle steps down",
     3,
     true,
     false,
     1.0f,
     {{0, 110, 150, kLButton}, {2, 110, 150, 0}},
     {"begin 9", "set 9 0.667", "end 9"}},
    {"click step of 3 below 0 wraps to 1",
     3,
     true,
     false,
     0.0f,
     {{0, 110, 187, kLButton}, {2, 110, 187, 0}},
     {"begin 9", "set 9 1.000", "end 9"}},
    {"horizontal drags to the right",
     0,
     false,
     true,
     0.25f,
     {{0, 110, 105, kLButton}, {1, 142, 105, kLButton}, {2, 142, 105, 0}},
     {"begin 9", "set 9 0.500", "end 9"}},
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const SliderCase& c, std::ostream* os)
{
    *os << c.name;
}

class SliderGestures : public ControlsTest, public ::testing::WithParamInterface<SliderCase>
{};

TEST_P(SliderGestures, ValuesSentWithBeginEndPairs)
{
    const SliderCase& c = GetParam();
    ASliderStyle style = verticalStyle(c.steps);
    style.clickStep = c.clickStep;
    style.horizontal = c.horizontal;
    // The start value is placed in the plug-in before the slider exists. The idle and calls()
    // afterwards discard whatever the setup itself sent, so only the gesture's calls are compared.
    ed.plugin->params[9] = c.start;
    auto* slider = new ASlider(&style, ed.instrument.get(), 9, true);
    slider->setLocation(100, 100);
    ed.panel->addComponent(slider);
    ed.idle();
    calls();
    for (const auto& s : c.steps_)
    {
        if (s[0] == 0)
            ed.input().mouseDown(s[1], s[2], s[3]);
        else if (s[0] == 1)
            ed.input().mouseMove(s[1], s[2], s[3]);
        else
            ed.input().mouseUp(s[1], s[2], kLButton);
    }
    EXPECT_EQ(calls(), c.expected);
}

// Test names may only hold letters, digits and underscores, so every other character of the case
// name becomes '_'.
INSTANTIATE_TEST_SUITE_P(Table, SliderGestures, ::testing::ValuesIn(kSliderCases),
                         [](const ::testing::TestParamInfo<SliderCase>& row) {
                             std::string name;
                             for (const char* p = row.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST_F(ControlsTest, SliderDrawsItsHandleAndNoPopupWithoutName)
{
    ASliderStyle style = verticalStyle(0);
    auto* slider = new ASlider(&style, ed.instrument.get(), 9, true);
    slider->setLocation(100, 100);
    ed.panel->addComponent(slider);
    // At 0.5 the handle offset is 34, so the handle's centre lies at 100 + 34 + 10.
    ed.gui->setParameter(9, 0.5f);
    ed.idle();
    EXPECT_EQ(pixel(110, 100 + 34 + 10), frameColour(0));
    // The top of the slot shows the colour 40, 40, 40, not the strip.
    EXPECT_EQ(pixel(110, 100 + 10), CColor({40, 40, 40, 255}));
    // With the plug-in giving no names, asking for the popup opens no window on the panel.
    ed.plugin->names = false;
    slider->showControlPopup();
    EXPECT_EQ(ed.panel->getWindow(), nullptr);
}

TEST_F(ControlsTest, SwitchModesAndPositions)
{
    ASwitchStyle style(BitmapManager::getBitmap(901), 20, 20, 4, true, nullptr);
    auto* sw = new ASwitch(&style, ed.instrument.get(), 11, true);
    sw->setLocation(200, 100);
    ed.panel->addComponent(sw);
    // A click moves a 4-position switch to the next position and sends that position's centre, (p
    // + 0.5) / 4. From 0.9 (position 3) it wraps to position 0 and sends 0.125; from 0.3 (position
    // 1) it goes to 2 and sends 0.625.
    const std::pair<float, float> nextPosition[] = {{0.9f, 0.125f}, {0.3f, 0.625f}, {0.0f, 0.375f}};
    for (const auto& [from, to] : nextPosition)
    {
        SCOPED_TRACE(from);
        ed.plugin->params[11] = from;
        calls();
        ed.input().click(205, 105);
        char expected[32];
        std::snprintf(expected, sizeof expected, "set 11 %.3f", to);
        EXPECT_EQ(calls(), std::vector<std::string>{expected}) << "switches send no brackets";
        ed.idle();
        // The shown frame is the sent value times 4, cut down: 0.625 gives 2.
        EXPECT_EQ(pixel(210, 110), frameColour(static_cast<int>(to * 4)));
    }
    style.mode = ASwitch::kClickHeight;
    // The switch is 40 pixels tall with 2 positions. A click 10 pixels down sends 0.25, the centre
    // of the first position.
    ASwitchStyle tall(BitmapManager::getBitmap(901), 20, 40, 2, true, nullptr);
    tall.mode = ASwitch::kClickHeight;
    auto* heightSwitch = new ASwitch(&tall, ed.instrument.get(), 12, true);
    heightSwitch->setLocation(300, 100);
    ed.panel->addComponent(heightSwitch);
    calls();
    ed.input().click(305, 110);
    EXPECT_EQ(calls(), std::vector<std::string>{"set 12 0.250"});

    // The existing switch holds a pointer to style, so changing the mode here changes its
    // behaviour with no new object.
    style.mode = 5;  // other modes: clicks do nothing
    ed.input().click(205, 105);
    EXPECT_TRUE(calls().empty());

    // Disabled with a disabled frame (the strip is taller than 3 positions).
    ASwitchStyle three(BitmapManager::getBitmap(901), 20, 20, 3, true, nullptr);
    // Three positions on a 4-frame strip leave frame 3 spare as the disabled frame.
    EXPECT_TRUE(three.hasDisabledFrame);
    auto* disabled = new ASwitch(&three, ed.instrument.get(), 13, true);
    disabled->setLocation(400, 100);
    disabled->setEnabled(false);
    ed.panel->addComponent(disabled);
    EXPECT_EQ(disabled->shownFrame(), 3);
    // A disabled switch refuses the press.
    EXPECT_FALSE(disabled->mousePressed(5, 5, kLButton));
}

TEST_F(ControlsTest, KickButtonSendsOneThenZeroEvenWhenDisabled)
{
    ASwitchStyle style(BitmapManager::getBitmap(901), 20, 20, 2, true, nullptr);
    auto* kick = new AKickButton(&style, ed.instrument.get(), 14);
    kick->setLocation(200, 200);
    kick->setEnabled(false);
    ed.panel->addComponent(kick);
    // Even disabled, the press and release each send a value, 1 then 0, with no begin or end
    // brackets.
    ed.input().mouseDown(205, 205);
    ed.idle();
    EXPECT_EQ(pixel(210, 210), frameColour(0)) << "frame 0 while pressed";
    ed.input().mouseUp(205, 205);
    ed.idle();
    EXPECT_EQ(pixel(210, 210), frameColour(1));
    EXPECT_EQ(calls(), (std::vector<std::string>{"set 14 1.000", "set 14 0.000"}));
}

TEST_F(ControlsTest, LampFollowsTheLedAndStaysLit100Ms)
{
    ASwitchStyle style(BitmapManager::getBitmap(901), 20, 20, 2, true, nullptr);
    auto* lamp = new ALamp(&style, ed.instrument.get(), 4);
    lamp->setLocation(250, 250);
    ed.panel->addComponent(lamp);
    // The lamp polls LED 4 of the plug-in on each idle.
    ed.plugin->leds[4] = 1;
    ed.idle();
    EXPECT_EQ(lamp->shownState(), 1);
    EXPECT_EQ(pixel(260, 260), frameColour(1));
    ed.plugin->leds[4] = 0;
    clock.advance(20);
    ed.idle();
    EXPECT_EQ(lamp->shownState(), 1) << "still lit within 100 ms of the first poll";
    // 20 + 81 = 101 ms since the first lit poll, past the 100 ms hold, so the lamp goes dark.
    clock.advance(81);
    ed.idle();
    EXPECT_EQ(lamp->shownState(), 0);
    EXPECT_EQ(pixel(260, 260), frameColour(0));

    // A lamp without interface driven by setValue releases from its idle.
    ALamp driven(&style);
    // Without an interface, setValue(0) right after setValue(1) leaves the lamp lit. Only its own
    // idle, after the 100 ms hold, turns it off.
    driven.setValue(1);
    driven.setValue(0);
    EXPECT_EQ(driven.shownState(), 1);
    clock.advance(101);
    driven.idle();
    EXPECT_EQ(driven.shownState(), 0);
}

// Logs each listener call with the button's user id.
class GroupLog : public AButtonGroupListener
{
public:
    void groupSelection(AButtonGroup*, AButton* b) override
    {
        log.push_back("select " + std::to_string(b->getUserId()));
    }
    void groupSelectionChanged(AButtonGroup*, AButton* b) override
    {
        log.push_back("change " + std::to_string(b->getUserId()));
    }
    std::vector<std::string> log;
};

TEST_F(ControlsTest, ButtonGroupsWithShift)
{
    AButtonStyle style(BitmapManager::getBitmap(901), 20, 20, nullptr, nullptr);
    AButtonGroup group;
    GroupLog log;
    group.setListener(&log);
    std::vector<AButton*> buttons;
    for (int i = 0; i < 3; ++i)
    {
        auto* b = new AButton(&style, ed.instrument.get());
        b->setLocation(100 + 30 * i, 300);
        ed.panel->addComponent(b);
        group.addButton(b, 10 + i);
        buttons.push_back(b);
    }
    // A plain click selects button 0 alone and logs "select". Each shift click that adds or
    // removes a button logs "change".
    ed.input().click(105, 305);
    EXPECT_EQ(buttons[0]->getStatus(), 1);
    ed.input().click(135, 305, kLButton | kShift);
    EXPECT_EQ(buttons[0]->getStatus(), 1);
    EXPECT_EQ(buttons[1]->getStatus(), 1);
    ed.input().click(135, 305, kLButton | kShift);
    EXPECT_EQ(buttons[1]->getStatus(), 0);
    // This click changes nothing and logs nothing, so the log ends with three entries.
    ed.input().click(105, 305, kLButton | kShift);  // the only selected one stays
    EXPECT_EQ(buttons[0]->getStatus(), 1);
    EXPECT_EQ(log.log, (std::vector<std::string>{"select 10", "change 11", "change 11"}));
    // Selecting index -1 clears every button. Neither this nor selectButtonId adds to the log.
    group.selectButton(-1, true);
    for (AButton* b : buttons)
        EXPECT_EQ(b->getStatus(), 0);
    group.selectButtonId(12);
    EXPECT_EQ(buttons[2]->getStatus(), 1);
    EXPECT_EQ(log.log.size(), 3u);
    ed.idle();
    // Button 2 sits at (160, 300), so (170, 310) is its centre.
    EXPECT_EQ(pixel(170, 310), frameColour(1)) << "status 1 shows the second frame";
    EXPECT_EQ(pixel(110, 310), frameColour(0));
}

TEST_F(ControlsTest, NamePopupsChainWithin49Ms)
{
    AButtonStyle style(BitmapManager::getBitmap(901), 20, 20, nullptr, nullptr);
    auto* first = new AButton(&style, ed.instrument.get());
    auto* second = new AButton(&style, ed.instrument.get());
    first->setName("Save");
    second->setName("Load");
    first->setLocation(100, 400);
    second->setLocation(130, 400);
    ed.panel->addComponent(first);
    ed.panel->addComponent(second);
    ed.input().mouseMove(105, 405);
    ed.idle();
    // A name popup appears only after more than 1000 ms of hovering.
    clock.advance(1001);
    ed.idle();
    ASSERT_NE(first->getNamePopup(), nullptr);
    // The popup is 100 wide and starts at x 120, the first button's right edge (100 + 20).
    EXPECT_EQ(first->getNamePopup()->getWidth(), 100);
    EXPECT_EQ(first->getNamePopup()->getX(), 120);
    ed.input().mouseMove(125, 405);  // the gap between the buttons
    ed.idle();
    EXPECT_EQ(first->getNamePopup(), nullptr);
    clock.advance(49);
    ed.input().mouseMove(135, 405);
    ed.idle();
    ASSERT_NE(second->getNamePopup(), nullptr) << "within 49 ms the next name shows at once";
    EXPECT_EQ(second->getNamePopup()->text(), "Load");
}

class ZoneLog : public AHitZoneListener
{
public:
    void ClicInZone(int id) override { ids.push_back(id); }
    std::vector<int> ids;
};

// Both zones cover the same square. The click lands in both, yet only the visible zone's id is
// reported.
TEST_F(ControlsTest, HitZonesAndCloseBox)
{
    ZoneLog zones;
    auto* zone = new AHitZone(42, &zones);
    zone->setBounds(500, 100, 30, 30);
    auto* hidden = new AHitZone(43, &zones);
    hidden->setBounds(500, 100, 30, 30);
    hidden->setVisible(false);
    auto* close = new ACloseButton;
    close->setLocation(600, 100);
    ed.panel->addComponent(zone);
    ed.panel->addComponent(hidden);
    ed.panel->addComponent(close);
    ed.input().click(510, 110);
    EXPECT_EQ(zones.ids, std::vector<int>{42}) << "invisible zones are skipped";
    ed.idle();
    // The close box is 12 pixels wide: black in the corner, white one pixel in, and black again on
    // the diagonal at (605, 105).
    EXPECT_EQ(pixel(600, 100), kBlackCColor);
    EXPECT_EQ(pixel(603, 101), kWhiteCColor);
    EXPECT_EQ(pixel(605, 105), kBlackCColor) << "diagonal";
    EXPECT_EQ(close->getWidth(), 12);
}
}  // namespace
