/*
 * A dark look-and-feel: the constructor points the framework's colour ids for buttons, editors,
 * tooltips, scroll bars, combo boxes, lists, menus, alerts, sliders and file choosers at one dark
 * ground and one light foreground, and the overrides repaint text buttons, toggle buttons, table
 * headers and file-browser rows with those colours and the geometry constants below. One shared
 * instance is made lazily by getInstance and held in sInstance; deleteInstance only clears that
 * pointer.
 */
#include "CMapLookAndFeel.h"

#include <algorithm>

const juce::Colour CMapLookAndFeel::kBackColor(41, 43, 42);
const juce::Colour CMapLookAndFeel::kForeColor(220, 224, 223);
CMapLookAndFeel* CMapLookAndFeel::sInstance = nullptr;
// These two flags are only ever set in this file, never cleared or read here.
bool CMapLookAndFeel::sInstanceInstantiated = false;
bool CMapLookAndFeel::sInstanceDeleted = false;

namespace {
constexpr float kBrighter = 0.4f;
constexpr int kScrollbarWidth = 14;
const juce::Colour kTooltipBackground(119, 119, 121);
const juce::Colour kSliderTrack(128, 128, 128);
// White at alpha 0x33, about 20 %: faint lines on the dark ground.
const juce::Colour kHeaderLines = juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x33));
const juce::Colour kSortArrow = juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x99));

// Toggle button geometry.
constexpr int kTickBoxMax = 15, kTickBoxMargin = 12, kTickBoxX = 4, kTickInset = 3;
constexpr float kToggleFontScale = 0.6f, kToggleFontMax = 15.0f, kDisabledTextAlpha = 0.5f;
constexpr int kToggleTextGap = 9, kToggleTextRightMargin = 11, kToggleTextTop = 4, kToggleTextVMargin = 8;
constexpr int kToggleTextMaxLines = 10;
constexpr float kMinHorizontalScale = 0.7f;

// Table header geometry.
constexpr int kHeaderTextRightMargin = 4, kHeaderTextX = 4;
constexpr float kArrowTopForwards = 0.35f, kArrowTopBackwards = 0.65f, kArrowWidth = 0.5f;
constexpr float kArrowOffset = 1.25f, kHeaderFontScale = 0.5f;

// Text buttons: a disabled button's text is dimmed this far, which still
// reads at 4.5:1 on the dark ground.
constexpr float kDisabledButtonTextAlpha = 0.7f;
constexpr int kButtonTextIndent = 4, kButtonTextLines = 2;
constexpr float kButtonIndentScale = 0.3f, kButtonFontIndentScale = 0.6f;

// The file chooser's up-one-folder arrow, in a 100 x 100 box: from the
// bottom middle to the top, its line and head widths.
constexpr float kUpArrowMiddle = 50.0f, kUpArrowBottom = 100.0f, kUpArrowTop = 0.0f;
constexpr float kUpArrowLine = 40.0f, kUpArrowHeadWidth = 100.0f, kUpArrowHeadLength = 50.0f;

// File chooser rows: icon column, name and the size and date columns.
constexpr int kRowIconWidth = 32, kRowIconMargin = 2, kRowRightMargin = 8;
constexpr int kRowWideEnough = 450;  // the size and the date are shown from this width on
constexpr float kRowNameFont = 0.7f, kRowDetailFont = 0.5f, kRowSizeAt = 0.7f, kRowDateAt = 0.8f;
}  // namespace

CMapLookAndFeel::CMapLookAndFeel()
{
    // The ground brightened by 0.4 marks state throughout: buttons that are on, selected editor
    // text, highlighted menu rows.
    const juce::Colour backBright = kBackColor.brighter(kBrighter);
    // A transparent face lets the parent's background show through buttons that are off.
    setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    setColour(juce::TextButton::buttonOnColourId, backBright);
    setColour(juce::TextButton::textColourOnId, kForeColor.brighter(kBrighter));
    setColour(juce::TextButton::textColourOffId, kForeColor);
    setColour(juce::TextEditor::highlightColourId, backBright);
    setColour(juce::TooltipWindow::backgroundColourId, kTooltipBackground);
    setColour(juce::TooltipWindow::textColourId, kForeColor);
    setColour(juce::ScrollBar::thumbColourId, kForeColor);
    setColour(juce::ScrollBar::backgroundColourId, kBackColor);
    setColour(juce::ComboBox::backgroundColourId, kBackColor);
    setColour(juce::ComboBox::outlineColourId, kForeColor);
    setColour(juce::ComboBox::buttonColourId, kForeColor);
    setColour(juce::ComboBox::textColourId, kForeColor);
    setColour(juce::ListBox::backgroundColourId, kBackColor);
    setColour(juce::ListBox::outlineColourId, kForeColor);
    setColour(juce::ListBox::textColourId, kForeColor);
    setColour(juce::PopupMenu::textColourId, kForeColor);
    setColour(juce::PopupMenu::backgroundColourId, kBackColor);
    setColour(juce::PopupMenu::highlightedTextColourId, kForeColor);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, backBright);
    setColour(juce::AlertWindow::backgroundColourId, kBackColor);
    setColour(juce::AlertWindow::textColourId, kForeColor);
    setColour(juce::AlertWindow::outlineColourId, kForeColor);
    setColour(juce::Slider::trackColourId, kSliderTrack);
    // The file choosers: light texts on the dark ground (a chosen row keeps
    // the framework's blue), the name and path fields black on white as the
    // name entry's field.
    setColour(juce::Label::textColourId, kForeColor);
    setColour(juce::FileChooserDialogBox::titleTextColourId, kForeColor);
    setColour(juce::DirectoryContentsDisplayComponent::textColourId, kForeColor);
    setColour(juce::DirectoryContentsDisplayComponent::highlightedTextColourId, juce::Colours::white);
    setColour(juce::FileBrowserComponent::currentPathBoxBackgroundColourId, juce::Colours::white);
    setColour(juce::FileBrowserComponent::currentPathBoxTextColourId, juce::Colours::black);
    setColour(juce::FileBrowserComponent::currentPathBoxArrowColourId, juce::Colours::black);
    setColour(juce::FileBrowserComponent::filenameBoxBackgroundColourId, juce::Colours::white);
    setColour(juce::FileBrowserComponent::filenameBoxTextColourId, juce::Colours::black);
}

CMapLookAndFeel::~CMapLookAndFeel() = default;

// Scroll bars are drawn 14 px wide.
int CMapLookAndFeel::getDefaultScrollbarWidth()
{
    return kScrollbarWidth;
}

void CMapLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const juce::Font font(getTextButtonFont(button, button.getHeight()));
    g.setFont(font);
    const auto id = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    // A disabled button keeps its colour at 70 % alpha; a toggled one takes the brighter
    // on-colour.
    g.setColour(button.findColour(id).withMultipliedAlpha(button.isEnabled() ? 1.0f : kDisabledButtonTextAlpha));
    // The vertical indent is the smaller of 4 px and 30 % of the height, so a 10 px button gets 3
    // px.
    const int yIndent = std::min(kButtonTextIndent, button.proportionOfHeight(kButtonIndentScale));
    const int cornerSize = std::min(button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt(font.getHeight() * kButtonFontIndentScale);
    // Example: an 80 x 23 button has cornerSize 11; with a 15 px font (fontHeight 9) an
    // unconnected side is indented min(9, 2 + 5) = 7 and a connected side min(9, 2 + 2) = 4,
    // leaving 66 px of text between two unconnected sides.
    const int leftIndent = std::min(fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = std::min(fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;
    // When the indents leave no width, no text is drawn.
    if (textWidth > 0)
        g.drawFittedText(button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                         juce::Justification::centred, kButtonTextLines);
}

void CMapLookAndFeel::drawFileBrowserRow(juce::Graphics& g, int width, int height, const juce::File&,
                                         const juce::String& filename, juce::Image* icon,
                                         const juce::String& fileSizeDescription,
                                         const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                                         int, juce::DirectoryContentsDisplayComponent& dcc)
{
    // As the framework draws it, with the size and the date in the text's
    // colour too.
    const auto* list = dynamic_cast<juce::Component*>(&dcc);
    // The list's own colour wins when the display is a component, so colours set on it override
    // this look-and-feel's.
    auto colour = [&](int id) { return list != nullptr ? list->findColour(id) : findColour(id); };
    if (isItemSelected)
        g.fillAll(colour(juce::DirectoryContentsDisplayComponent::highlightColourId));
    const auto iconArea = juce::Rectangle<float>(static_cast<float>(kRowIconMargin), static_cast<float>(kRowIconMargin),
                                                 static_cast<float>(kRowIconWidth - 2 * kRowIconMargin),
                                                 static_cast<float>(height - 2 * kRowIconMargin));
    // The row's own icon, scaled down only, else the default folder or document drawable in the
    // same area.
    if (icon != nullptr && icon->isValid())
        g.drawImageWithin(*icon, kRowIconMargin, kRowIconMargin, kRowIconWidth - 2 * kRowIconMargin,
                          height - 2 * kRowIconMargin,
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, false);
    else if (const juce::Drawable* d = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        d->drawWithin(g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                      1.0f);
    g.setColour(colour(isItemSelected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                      : juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont(static_cast<float>(height) * kRowNameFont);
    // Size and date are shown only for files in rows wider than 450 px; example, width 500: name
    // from 32 to 350, size right-aligned in 350..392, date in 400..492.
    if (width > kRowWideEnough && !isDirectory)
    {
        const int sizeX = juce::roundToInt(static_cast<float>(width) * kRowSizeAt);
        const int dateX = juce::roundToInt(static_cast<float>(width) * kRowDateAt);
        g.drawFittedText(filename, kRowIconWidth, 0, sizeX - kRowIconWidth, height, juce::Justification::centredLeft,
                         1);
        g.setFont(static_cast<float>(height) * kRowDetailFont);
        g.drawFittedText(fileSizeDescription, sizeX, 0, dateX - sizeX - kRowRightMargin, height,
                         juce::Justification::centredRight, 1);
        g.drawFittedText(fileTimeDescription, dateX, 0, width - kRowRightMargin - dateX, height,
                         juce::Justification::centredRight, 1);
    }
    else
    {
        g.drawFittedText(filename, kRowIconWidth, 0, width - kRowIconWidth, height, juce::Justification::centredLeft,
                         1);
    }
}

// The arrow path lives in a 100 x 100 box, scaled to the button, and is filled in the light
// foreground colour.
juce::Button* CMapLookAndFeel::createFileBrowserGoUpButton()
{
    // The framework's arrow is black at 40 %: dark on the dark ground.
    auto* button = new juce::DrawableButton("up", juce::DrawableButton::ImageOnButtonBackground);
    juce::Path arrow;
    arrow.addArrow({kUpArrowMiddle, kUpArrowBottom, kUpArrowMiddle, kUpArrowTop}, kUpArrowLine, kUpArrowHeadWidth,
                   kUpArrowHeadLength);
    juce::DrawablePath image;
    image.setFill(kForeColor);
    image.setPath(arrow);
    button->setImages(&image);
    return button;
}

void CMapLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isMouseOver,
                                       bool isButtonDown)
{
    const int width = button.getWidth(), height = button.getHeight();
    if (button.hasKeyboardFocus(true))
    {
        g.setColour(button.findColour(juce::TextEditor::focusedOutlineColourId));
        g.drawRect(0, 0, width, height);
    }
    // The box is 12 px less than the height but at most 15 px: a 24 px row gets 12, a 30 px row
    // 15; it sits at x = 4, centred vertically.
    const int box = std::min(height - kTickBoxMargin, kTickBoxMax);
    drawTickBox(g, button, kTickBoxX, (height - box) / 2, box, box, button.getToggleState(), button.isEnabled(),
                isMouseOver, isButtonDown);

    g.setColour(button.findColour(juce::ToggleButton::textColourId));
    // The font is 60 % of the height, capped at 15.
    g.setFont(std::min(static_cast<float>(height) * kToggleFontScale, kToggleFontMax));
    if (!button.isEnabled())
        g.setOpacity(kDisabledTextAlpha);
    // Up to ten lines, squeezed to 70 % width before being cut, starting 9 px right of the box.
    g.drawFittedText(button.getButtonText(), box + kToggleTextGap, kToggleTextTop, width - box - kToggleTextRightMargin,
                     height - kToggleTextVMargin, juce::Justification::centredLeft, kToggleTextMaxLines,
                     kMinHorizontalScale);
}

// The hover and pressed flags are ignored: an outline in the text colour, filled 3 px inside when
// ticked.
void CMapLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& component, int x, int y, int w, int h,
                                  bool ticked, bool, bool, bool)
{
    g.setColour(component.findColour(juce::ToggleButton::textColourId));
    g.drawRect(x, y, w, h);
    if (ticked)
        g.fillRect(x + kTickInset, y + kTickInset, w - 2 * kTickInset, h - 2 * kTickInset);
}

void CMapLookAndFeel::drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const int width = header.getWidth(), height = header.getHeight();
    g.fillAll(kBackColor);
    g.setColour(kHeaderLines);
    g.fillRect(0, height - 1, width, 1);
    // One divider at the right edge of each visible column, counting down from the last.
    for (int i = header.getNumColumns(true); --i >= 0;)
        g.fillRect(header.getColumnPosition(i).getRight() - 1, 0, 1, height - 1);
}

void CMapLookAndFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& name,
                                            int, int width, int height, bool isMouseOver, bool isMouseDown,
                                            int columnFlags)
{
    // A pressed header shows the plain ground, a hovered one the brightened ground.
    if (isMouseDown)
        g.fillAll(kBackColor);
    else if (isMouseOver)
        g.fillAll(kBackColor.brighter(kBrighter));

    int textRight = width - kHeaderTextRightMargin;
    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    if (forwards || backwards)
    {
        const float h = static_cast<float>(height);
        // Forwards puts the top at 35 % and the base at 65 % (apex up), backwards the reverse;
        // example, height 20 forwards: apex at 7, base at 13, width 10, left edge 12.5 px left of
        // textRight.
        const float top = h * (forwards ? kArrowTopForwards : kArrowTopBackwards);
        const float bottom = h - top;
        const float w = h * kArrowWidth;
        const float x = static_cast<float>(textRight) - w * kArrowOffset;
        juce::Path arrow;
        arrow.addTriangle(x, bottom, x + w * 0.5f, top, x + w, bottom);
        g.setColour(kSortArrow);
        g.fillPath(arrow);
        // The name then ends where the arrow begins.
        textRight = static_cast<int>(x);
    }
    g.setColour(kForeColor);
    g.setFont(juce::Font(static_cast<float>(height) * kHeaderFontScale, juce::Font::bold));
    g.drawFittedText(name, kHeaderTextX, 0, textRight - kHeaderTextX, height, juce::Justification::centredLeft, 1,
                     kMinHorizontalScale);
}

// Created on the first call; later calls return the same object until deleteInstance clears the
// pointer, after which the next call makes a new one.
CMapLookAndFeel* CMapLookAndFeel::getInstance()
{
    if (sInstance == nullptr)
    {
        sInstance = new CMapLookAndFeel();
        sInstanceInstantiated = true;
    }
    return sInstance;
}

void CMapLookAndFeel::deleteInstance()
{
    // Only the pointer is cleared and the flag set; the object itself is not deleted here.
    sInstance = nullptr;
    sInstanceDeleted = true;
}
