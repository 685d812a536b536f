/*
 * Checks CMapLookAndFeel by building it, reading back its colours and constants, and drawing
 * toggles and table-header columns into images whose pixels are then inspected. Each drawing
 * helper makes a fresh component and image, and calls the look's drawing method directly with
 * fixed sizes, so the pixel positions tested follow from those sizes. A fresh look is built for
 * every case, so the checks concern what the constructor sets, apart from the last test, which
 * checks the shared instance.
 */
#include "CMapLookAndFeel.h"

#include <gtest/gtest.h>

namespace {
// The expected base colours; several cases expect these brightened by 0.4, and
// FixedColoursAndScrollbar checks that the class's own constants equal them.
const juce::Colour kBack(41, 43, 42), kFore(220, 224, 223);

// One colour id and its expected value; name becomes the generated test name, so it must be unique
// and contain only letters, digits or underscores.
struct ColourCase
{
    const char* name;
    int id;
    juce::Colour expected;
};

class MapLookColours : public ::testing::TestWithParam<ColourCase>
{};

TEST_P(MapLookColours, ConstructorSetsTheColour)
{
    CMapLookAndFeel look;
    EXPECT_EQ(look.findColour(GetParam().id), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapLookColours,
    ::testing::Values(ColourCase{"ButtonOff", juce::TextButton::buttonColourId, juce::Colours::transparentBlack},
                      ColourCase{"ButtonOn", juce::TextButton::buttonOnColourId, kBack.brighter(0.4f)},
                      ColourCase{"ButtonTextOn", juce::TextButton::textColourOnId, kFore.brighter(0.4f)},
                      ColourCase{"ButtonTextOff", juce::TextButton::textColourOffId, kFore},
                      ColourCase{"EditorHighlight", juce::TextEditor::highlightColourId, kBack.brighter(0.4f)},
                      ColourCase{"TooltipBack", juce::TooltipWindow::backgroundColourId, juce::Colour(119, 119, 121)},
                      ColourCase{"TooltipText", juce::TooltipWindow::textColourId, kFore},
                      ColourCase{"ScrollThumb", juce::ScrollBar::thumbColourId, kFore},
                      ColourCase{"ScrollBack", juce::ScrollBar::backgroundColourId, kBack},
                      ColourCase{"ComboBack", juce::ComboBox::backgroundColourId, kBack},
                      ColourCase{"ComboOutline", juce::ComboBox::outlineColourId, kFore},
                      ColourCase{"ComboButton", juce::ComboBox::buttonColourId, kFore},
                      ColourCase{"ComboText", juce::ComboBox::textColourId, kFore},
                      ColourCase{"ListBack", juce::ListBox::backgroundColourId, kBack},
                      ColourCase{"ListOutline", juce::ListBox::outlineColourId, kFore},
                      ColourCase{"ListText", juce::ListBox::textColourId, kFore},
                      ColourCase{"MenuText", juce::PopupMenu::textColourId, kFore},
                      ColourCase{"MenuBack", juce::PopupMenu::backgroundColourId, kBack},
                      ColourCase{"MenuHighlightText", juce::PopupMenu::highlightedTextColourId, kFore},
                      ColourCase{"MenuHighlightBack", juce::PopupMenu::highlightedBackgroundColourId,
                                 kBack.brighter(0.4f)},
                      ColourCase{"AlertBack", juce::AlertWindow::backgroundColourId, kBack},
                      ColourCase{"AlertText", juce::AlertWindow::textColourId, kFore},
                      ColourCase{"AlertOutline", juce::AlertWindow::outlineColourId, kFore},
                      ColourCase{"SliderTrack", juce::Slider::trackColourId, juce::Colour(128, 128, 128)}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(MapLook, FixedColoursAndScrollbar)
{
    CMapLookAndFeel look;
    EXPECT_EQ(CMapLookAndFeel::kBackColor, kBack);
    EXPECT_EQ(CMapLookAndFeel::kForeColor, kFore);
    EXPECT_EQ(look.getDefaultScrollbarWidth(), 14);
}

// A toggle drawn on black in white text: returns the picture.
juce::Image drawToggle(CMapLookAndFeel& look, int height, bool ticked, bool enabled)
{
    // The text colour is set to white, and the tick box is expected in that same colour, which is
    // why the box checks below look for white.
    juce::ToggleButton button("Pad");
    button.setLookAndFeel(&look);
    button.setColour(juce::ToggleButton::textColourId, juce::Colours::white);
    button.setSize(120, height);
    button.setToggleState(ticked, juce::dontSendNotification);
    button.setEnabled(enabled);
    // Passing true clears the RGB image to black, so any pixel the look does not paint stays black
    // and unpainted areas are told apart from painted ones.
    juce::Image image(juce::Image::RGB, 120, height, true);
    {
        juce::Graphics g(image);
        // The Graphics lives in its own block, so it is destroyed before the image is returned and
        // read.
        look.drawToggleButton(g, button, false, false);
    }
    // The button is detached from the look before both go out of scope.
    button.setLookAndFeel(nullptr);
    return image;
}

// boxY is the top row of the tick box and boxSize its side in pixels; the left edge is fixed at x
// 4.
struct TickCase
{
    int height;
    int boxY;
    int boxSize;
};

class MapLookTickBox : public ::testing::TestWithParam<TickCase>
{};

TEST_P(MapLookTickBox, BoxSizeAndPlaceFollowTheHeight)
{
    const TickCase& c = GetParam();
    CMapLookAndFeel look;
    const juce::Image ticked = drawToggle(look, c.height, true, true);
    const juce::Image empty = drawToggle(look, c.height, false, true);
    // For height 20 (boxY 6, size 8) the outline runs from (4,6) to (11,13).
    const int x0 = 4, y0 = c.boxY, x1 = 4 + c.boxSize - 1, y1 = c.boxY + c.boxSize - 1;
    // All four corners are white, and the pixels just outside are not, which pins the outline to
    // exactly these rows and columns.
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}})
        EXPECT_EQ(empty.getPixelAt(x, y), juce::Colours::white) << x << "," << y;
    EXPECT_NE(empty.getPixelAt(x0 - 1, y0), juce::Colours::white);
    EXPECT_NE(empty.getPixelAt(x0, y0 - 1), juce::Colours::white);
    EXPECT_NE(empty.getPixelAt(x1 + 1, y1), juce::Colours::white);
    // Ticked: filled 3 pixels inside the outline; the gap stays dark.
    EXPECT_EQ(ticked.getPixelAt(x0 + 3, y0 + 3), juce::Colours::white);
    // For height 40 the fill covers (7,15) to (15,23), while (6,14) in the gap stays black.
    EXPECT_EQ(ticked.getPixelAt(x1 - 3, y1 - 3), juce::Colours::white);
    EXPECT_EQ(ticked.getPixelAt(x0 + 2, y0 + 2), juce::Colours::black);
    EXPECT_EQ(empty.getPixelAt(x0 + 3, y0 + 3), juce::Colours::black);
}

INSTANTIATE_TEST_SUITE_P(Cases, MapLookTickBox,
                         ::testing::Values(TickCase{20, 6, 8}, TickCase{40, 12, 15}, TickCase{24, 6, 12}));

// Only the red channel is read, because the text is drawn in white on black.
int brightestTextValue(const juce::Image& image, int fromX)
{
    int brightest = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = fromX; x < image.getWidth(); ++x)
            brightest = std::max(brightest, static_cast<int>(image.getPixelAt(x, y).getRed()));
    return brightest;
}

TEST(MapLook, DisabledToggleDimsItsTextNotItsBox)
{
    CMapLookAndFeel look;
    const juce::Image enabled = drawToggle(look, 24, false, true);
    const juce::Image disabled = drawToggle(look, 24, false, false);
    // At height 24 the box spans x 4 to 15, so its corner at (4,6) stays white even when disabled,
    // and the text read from x 25 onward lies past the box.
    EXPECT_EQ(disabled.getPixelAt(4, 6), juce::Colours::white);
    EXPECT_GT(brightestTextValue(enabled, 25), 200);
    EXPECT_LE(brightestTextValue(disabled, 25), 130);
}

// Counts the dark arrow pixels of one row of a drawn header column.
int arrowPixels(const juce::Image& image, int y)
{
    int count = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt(x, y).getBrightness() < 0.6f)
            ++count;
    return count;
}

juce::Image drawColumn(CMapLookAndFeel& look, int flags)
{
    juce::TableHeaderComponent header;
    juce::Image image(juce::Image::RGB, 100, 40, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        // The arguments are column id 1, width 100, height 40, with neither hover nor press; the
        // empty name means the arrow is the only thing drawn dark.
        look.drawTableHeaderColumn(g, header, "", 1, 100, 40, false, false, flags);
    }
    return image;
}

TEST(MapLook, SortArrowPointsUpForwardsAndDownBackwards)
{
    CMapLookAndFeel look;
    const juce::Image forwards = drawColumn(look, juce::TableHeaderComponent::sortedForwards);
    const juce::Image backwards = drawColumn(look, juce::TableHeaderComponent::sortedBackwards);
    const juce::Image unsorted = drawColumn(look, 0);
    // Forwards: apex at 35 % of the height (y 14), base at 65 % (y 26).
    EXPECT_LT(arrowPixels(forwards, 16), arrowPixels(forwards, 25));
    EXPECT_GT(arrowPixels(backwards, 16), arrowPixels(backwards, 25));
    EXPECT_EQ(arrowPixels(unsorted, 20), 0);
    // The arrow sits left of the right margin: x from 96 - 1.25 × 20 = 71 to 91.
    EXPECT_GT(forwards.getPixelAt(81, 24).getBrightness(), 0.0f);
    EXPECT_LT(forwards.getPixelAt(81, 24).getBrightness(), 0.6f);
    EXPECT_EQ(forwards.getPixelAt(95, 24), juce::Colours::white);
}

TEST(MapLook, SharedInstanceIsCreatedOnceAndForgotten)
{
    CMapLookAndFeel* first = CMapLookAndFeel::getInstance();
    EXPECT_EQ(CMapLookAndFeel::getInstance(), first);
    EXPECT_TRUE(CMapLookAndFeel::sInstanceInstantiated);
    // After deleteInstance, the test deletes the object itself through its saved pointer.
    CMapLookAndFeel::deleteInstance();
    EXPECT_TRUE(CMapLookAndFeel::sInstanceDeleted);
    delete first;
}
}  // namespace
