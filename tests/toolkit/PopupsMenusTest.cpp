// Value and name popups, choice lists and their menus, text displays and
// option menus with parameter numbers.
#include "ControlsFixture.h"

using namespace toolkit_test;

namespace {

// Records every index that choiceChanged reports, in order, so a test can compare the whole run of
// picks made by mouse and by keyboard.
class ChoiceLog : public AChoiceListener
{
public:
    void choiceChanged(AChoice*, int index) override { indices.push_back(index); }
    std::vector<int> indices;
};

// The style maps three names to the values 16, 8 and 4. The choice is then expected to show the
// position of the parameter's value, and a pick is expected to send the value itself, not its
// position.
TEST_F(ControlsTest, ChoiceSelectsTheNearestValueAndSendsTheChosenOne)
{
    AChoiceStyle style(kNormalFontSmall, 11, kNormalFace, kWhiteCColor, kGreyCColor, nullptr);
    style.addChoice("Sixteen", 16);
    style.addChoice("Eight", 8);
    style.addChoice("Four", 4);
    // Stored before the choice is built, so the expected index 1 has to come from the value 8 that
    // the bound choice reads when it is created.
    ed.plugin->params[20] = 8.0f;
    auto* choice = new AChoice(&style, ed.instrument.get(), 20);
    choice->setBounds(100, 100, 80, 18);
    ed.panel->addComponent(choice);
    EXPECT_EQ(choice->getValue(), 1);
    // This goes through the GUI interface rather than writing params, so it drives the update path
    // to the bound control; 5 matches no entry.
    ed.gui->setParameter(20, 5.0f);
    EXPECT_EQ(choice->getValue(), 0) << "a value not found selects the first choice";

    ed.input().click(110, 105);
    ASSERT_TRUE(ed.window->isMenuOpen());
    ASSERT_TRUE(ed.input().chooseMenu({2}));
    // Only one "set" is expected, with the chosen entry's value 4 rather than its position 2; a
    // menu pick records no begin or end.
    EXPECT_EQ(calls(), std::vector<std::string>{"set 20 4.000"});
    EXPECT_EQ(choice->getValue(), 2);
    EXPECT_FALSE(ed.window->isMenuOpen());
    EXPECT_EQ(ed.frame->getShownMenu(), nullptr);
    EXPECT_EQ(choice->getStringValue(), "Four");
}

// A name starting with "-G" is expected to lose that prefix and become a disabled entry. Values of
// -1 are replaced by the entry's position.
TEST_F(ControlsTest, ChoiceListsDisableGEntriesAndFollowTheirListener)
{
    AChoiceStyle style(kNormalFontSmall, 11, kNormalFace, kWhiteCColor, kGreyCColor, nullptr);
    style.addChoice("-GHeader", -1);
    style.addChoice("A", -1);
    style.addChoice("B", -1);
    EXPECT_EQ(style.getChoiceValue(2), 2) << "negative values become positions";
    ChoiceLog log;
    // This choice gets a listener instead of an instrument and parameter index, so a pick reaches
    // only the log, and the plugin records nothing (checked at 291).
    auto* choice = new AChoice(&style, &log);
    choice->setLocation(100, 200);
    ed.panel->addComponent(choice);
    CMenuItem* header = choice->getMenu()->getEntry(0);
    EXPECT_EQ(header->getTitle(), "Header");
    EXPECT_FALSE(header->isEnabled());
    ed.input().click(105, 205);
    // Choosing the disabled header fails and leaves the menu open, which is why the next pick
    // needs no second click.
    EXPECT_FALSE(ed.input().chooseMenu({0}));
    ASSERT_TRUE(ed.input().chooseMenu({2}));
    EXPECT_EQ(log.indices, std::vector<int>{2});
    EXPECT_TRUE(calls().empty());

    // Keyboard: Down skips the disabled header, Return picks "A".
    ed.input().click(105, 205);
    ed.input().pressKey(VKEY_DOWN);
    ed.input().pressKey(VKEY_RETURN);
    // The first pick gave "B" at position 2; the keyboard pass adds "A" at position 1.
    EXPECT_EQ(log.indices, (std::vector<int>{2, 1}));
}

// Builds the names as a char** of heap strings, the form the array constructor of AChoiceStyle
// takes. With no explicit values, each position is its own value, so "Sine" maps to 3.
TEST_F(ControlsTest, TextArrayChoicesAndBoundSelection)
{
    auto** texts = new char*[4];
    const char* names[4] = {"Saw", "Square", "Triangle", "Sine"};
    for (int i = 0; i < 4; ++i)
    {
        texts[i] = new char[16];
        std::snprintf(texts[i], 16, "%s", names[i]);
    }
    AChoiceStyle style(texts, 4, kNormalFontSmall, 11, kNormalFace, kWhiteCColor, kGreyCColor, nullptr);
    EXPECT_EQ(style.lookupChoiceValue(3), 3);
    auto* bound = new AChoice(&style, ed.instrument.get(), 21);
    bound->setLocation(10, 10);
    ed.panel->addComponent(bound);
    ed.input().click(15, 15);
    ASSERT_TRUE(ed.input().chooseMenu({3}));
    // Position 3 is sent as the value 3.000 to parameter 21.
    EXPECT_EQ(calls(), std::vector<std::string>{"set 21 3.000"});
}

// A copied style is expected to hold a different font pointer. Text longer than the display's
// limit is cut, and the background colour is painted from the display's top-left corner.
TEST_F(ControlsTest, DisplayCutsItsTextAndDrawsItsBackground)
{
    ADisplayStyle style(nullptr, 120, 20, 11, kWhiteCColor, 0, kNormalFace);
    ADisplayStyle copy(style);
    EXPECT_NE(copy.font, style.font) << "a copy builds its own font";
    const std::string longText(300, 'x');
    auto* display = new ADisplay(&style, longText.c_str(), false);
    // 300 characters go in and 255 are kept.
    EXPECT_EQ(display->getText().size(), 255u);
    display->setLocation(300, 300);
    display->setBackgroundColor(CColor{10, 60, 10, 255});
    ed.panel->addComponent(display);
    ed.idle();
    // The pixel at the display's origin is read only after an idle, because that is when the
    // redraw happens.
    EXPECT_EQ(pixel(300, 300), CColor({10, 60, 10, 255}));
}

// The first 256 entries get parameter numbers and addParamEntry returns true for each. The 257th
// is still counted, but the call returns false and its number reads -1. An index below 0 also
// reads -1.
TEST(OptionMenus, The257thEntryHasNoNumber)
{
    AOptionMenu menu(CRect(), -998, nullptr, nullptr, 0);
    for (int i = 0; i < 256; ++i)
        EXPECT_TRUE(menu.addParamEntry("entry", 1000 + i));
    EXPECT_FALSE(menu.addParamEntry("one too many", 5));
    EXPECT_EQ(menu.getNbEntries(), 257);
    EXPECT_EQ(menu.getParameter(255), 1255);
    EXPECT_EQ(menu.getParameter(256), -1);
    EXPECT_EQ(menu.getParameter(-1), -1);
}

// A plain popup is 192 x 30, and an alternate parameter adds 13 rows, giving 43. The lines come
// from FakePlugin's ParamName and ParamToValue. The corners (0, 0) and (191, 42) are black border,
// and (188, 20) lies inside the fill.
TEST_F(ControlsTest, ValueAndNamePopupSizesAndTexts)
{
    AControlPopup plain(ed.instrument.get(), 5, -1, nullptr, nullptr);
    AControlPopup withAlternate(ed.instrument.get(), 5, 6, nullptr, nullptr);
    EXPECT_EQ(plain.getWidth(), 192);
    EXPECT_EQ(plain.getHeight(), 30);
    EXPECT_EQ(withAlternate.getHeight(), 43);
    ed.plugin->params[5] = 0.5f;
    COffscreenContext ctx(nullptr, 200, 50);
    plain.paint(&ctx, 0, 0);
    EXPECT_EQ(plain.line(0), "Param 5");
    // 0.5 passes through std::to_string as "0.500000", and the plugin keeps four characters:
    // "0.50".
    EXPECT_EQ(plain.line(1), "v5=0.50");
    withAlternate.paint(&ctx, 0, 0);
    EXPECT_EQ(withAlternate.line(2), "Param 6 : v6=0.00 (shift + click)");
    EXPECT_EQ(ctx.getPixel(0, 0), kBlackCColor);
    EXPECT_EQ(ctx.getPixel(191, 42), kBlackCColor);
    EXPECT_EQ(ctx.getPixel(188, 20), kPopupFill);

    ANamePopup name("Randomise");
    EXPECT_EQ(name.getWidth(), 100);
    EXPECT_EQ(name.getHeight(), 20);
}

TEST_F(ControlsTest, ToolbarTextEditKnowsItsFocus)
{
    // The rect runs from y 570 to 590 in window coordinates. The edit is added to the window, not
    // the panel, so the click at (20, 580) reaches it directly.
    auto* edit = new ToolbarTextEdit(CRect(10, 600 - 30, 110, 600 - 10), nullptr, 0, "Init");
    ed.window->addView(edit);
    EXPECT_FALSE(edit->hasFocus());
    ed.input().click(20, 580);
    EXPECT_TRUE(edit->hasFocus());
    ed.input().typeText("ial");
    ed.input().pressKey(VKEY_RETURN);
    EXPECT_FALSE(edit->hasFocus());
    // Typed text is appended to the initial "Init". Return ends editing and keeps the text.
    EXPECT_EQ(edit->getText(), "Initial");
}
}  // namespace
