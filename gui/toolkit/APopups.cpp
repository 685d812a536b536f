/*
 * Draws and drives the toolkit's small popups and list widgets. The value popup and the name popup
 * are framed boxes that redraw their text on every paint; the value popup reads parameter names
 * and values from the instrument interface. AChoice wraps a COptionMenu it creates and listens to.
 * A press shows the menu through the frame, and valueChanged hides it and passes the picked index
 * to the listener and, when bound, to the parameter; setParameter and refresh carry changes the
 * other way. ADisplay paints capped text, and ToolbarTextEdit strips a leading mark when editing
 * starts.
 */
#include "APopups.h"

#include "AFrame.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kLineInset = 4;
constexpr int kLineEndInset = 8;
// Line i spans kLineTops[i] to kLineTops[i + 1], so the fourth value only ends the third line.
constexpr int kLineTops[4] = {2, 15, 28, 41};
constexpr int kDefaultChoiceWidth = 100;
constexpr int kDefaultChoiceHeight = 18;

void drawBox(CDrawContext* ctx, const CRect& box)
{
    ctx->setFillColor(kPopupFill);
    ctx->setFrameColor(kPopupFrame);
    ctx->setLineWidth(1);
    ctx->setLineStyle(kLineSolid);
    ctx->drawRect(box, kDrawFilledAndStroked);
}
}  // namespace

// Hides w only when it is the window its parent panel is showing now, so a popup that was already
// replaced does not take down the newer one.
void hideShownWindow(AWindow* w)
{
    if (w == nullptr)
        return;
    if (APanel* root = w->getParentPanel())
        if (root->getWindow() == w)
            root->hideWindow(w);
}

// ---------------------------------------------------------------- value popup

AControlPopup::AControlPopup(InstrumentInterface* ii, long parameter, long alternateParameter, AChoice* first,
                             AChoice* second)
    : AWindow(ii, nullptr)
    , ii_(ii)
    , parameter_(parameter)
    , alternate_(alternateParameter)
    , first_(first)
    , second_(second)
{
    // A third line for the alternate parameter needs the taller size.
    setBounds(0, 0, kWidth, alternate_ >= 0 ? kHeightWithAlternate : kHeight);
}

void AControlPopup::paint(CDrawContext* ctx, int px, int py)
{
    drawBox(ctx, CRect(px, py, px + kWidth - 1, py + height - 1));
    // The lines are rebuilt on every paint, so the shown value follows the parameter. With no
    // interface they stay empty and only the box is drawn.
    lines_ = {};
    if (ii_ != nullptr)
    {
        lines_[0] = ii_->ParamName(parameter_);
        // With no alternate parameter and both choices set, the title line shows the two choices
        // as first -> second instead of the name.
        if (alternate_ < 0 && first_ != nullptr && second_ != nullptr)
            lines_[0] = first_->getStringValue() + " -> " + second_->getStringValue();
        lines_[1] = ii_->ParamToValue(parameter_);
        if (alternate_ >= 0)
            lines_[2] = ii_->ParamName(alternate_) + " : " + ii_->ParamToValue(alternate_) + " (shift + click)";
    }
    ctx->setFontColor(kBlackCColor);
    const int count = alternate_ >= 0 ? 3 : 2;
    for (int i = 0; i < count; ++i)
    {
        ctx->setFont(kNormalFontSmall, kPopupFontSize, i == 0 ? kBoldFace : kNormalFace);
        const CRect r(px + kLineInset, py + kLineTops[i], px + kWidth - kLineEndInset, py + kLineTops[i + 1]);
        ctx->drawString(lines_[static_cast<std::size_t>(i)].c_str(), r, false, kLeftText);
    }
}

// ---------------------------------------------------------------- name popup

ANamePopup::ANamePopup(const std::string& text)
    : text_(text)
{
    setBounds(0, 0, kWidth, kHeight);
}

void ANamePopup::paint(CDrawContext* ctx, int px, int py)
{
    drawBox(ctx, CRect(px, py, px + kWidth - 1, py + kHeight - 1));
    ctx->setFont(kNormalFontSmall, kPopupFontSize, kNormalFace);
    ctx->setFontColor(kBlackCColor);
    ctx->drawString(text_.c_str(), CRect(px + 4, py + 3, px + 92, py + 17), false, kLeftText);
}

// ---------------------------------------------------------------- option menu

AOptionMenu::AOptionMenu(const CRect& size, long tag, CControlListener* listener, char*, int)
    : COptionMenu(size, listener, tag)
{
    // -1 marks an entry with no parameter; getParameter also returns -1 for indices outside 0 to
    // kMaxNumbered - 1.
    parameters_.fill(-1);
}

bool AOptionMenu::addParamEntry(const char* text, int parameter)
{
    addEntry(text);
    const long index = getNbEntries() - 1;
    // The entry is added to the menu even past kMaxNumbered, but it then gets no parameter and
    // false is returned.
    if (index >= kMaxNumbered)
        return false;
    parameters_[static_cast<std::size_t>(index)] = parameter;
    return true;
}

int AOptionMenu::getParameter(int index) const
{
    return index >= 0 && index < kMaxNumbered ? parameters_[static_cast<std::size_t>(index)] : -1;
}

// ---------------------------------------------------------------- choice list

AChoice::AChoice(AChoiceStyle* style, AChoiceListener* listener)
    : listener_(listener)
    , style_(style)
    , menu_(new COptionMenu(CRect(0, 0, 0, 0), this, 0))
{
    // Without a background bitmap, the list takes a default size of 100 by 18.
    if (style_ != nullptr && style_->background != nullptr)
        setBounds(0, 0, style_->background->getWidth(), style_->background->getHeight());
    else
        setBounds(0, 0, kDefaultChoiceWidth, kDefaultChoiceHeight);
    buildMenu();
}

AChoice::AChoice(AChoiceStyle* style, InstrumentInterface* ii, int parameter)
    : AChoice(style, nullptr)
{
    // Registers for changes to the parameter and shows its current value; the float value is cut
    // to int before the lookup.
    ii_ = ii;
    parameter_ = parameter;
    if (ii_ != nullptr)
    {
        if (GuiInterface* gi = ii_->getGuiInterface())
            gi->addParameterListener(parameter_, this);
        selectValue(static_cast<int>(ii_->getParameter(parameter_)));
    }
}

AChoice::~AChoice()
{
    // If the frame is still showing this menu, it is hidden before the menu is let go with forget.
    if (AFrame* frame = getFrame())
        if (frame->getShownMenu() == menu_)
            frame->hideMenu(false);
    menu_->forget();
}

void AChoice::buildMenu()
{
    menu_->removeAllEntry();
    menu_->setNbItemsPerColumn(kItemsPerColumn);
    if (style_ == nullptr)
        return;
    for (int i = 0; i < style_->getNbChoice(); ++i)
    {
        const std::string text = style_->getChoice(i);
        // A leading -G marks a disabled heading, so -GFilters becomes the disabled entry Filters.
        // Every choice adds one entry, so menu indices match style indices.
        if (text.rfind("-G", 0) == 0)
            menu_->addEntry(text.substr(2).c_str(), -1, COptionMenu::kDisabled);
        else
            menu_->addEntry(text.c_str());
    }
}

std::string AChoice::getStringValue() const
{
    return style_ != nullptr ? style_->getChoice(value_) : std::string();
}

void AChoice::selectValue(int v)
{
    if (style_ == nullptr)
        return;
    // lookupChoiceValue maps a parameter value to a list index. The result is clamped to the list,
    // and to 0 for an empty list, and only a change repaints.
    int index = style_->lookupChoiceValue(v);
    const int count = style_->getNbChoice();
    index = std::clamp(index, 0, std::max(0, count - 1));
    if (index != value_)
    {
        value_ = index;
        repaint();
    }
}

void AChoice::setParameter(int index, float value)
{
    if (index == parameter_)
        selectValue(static_cast<int>(value));
}

void AChoice::setValue(int v)
{
    selectValue(v);
}

void AChoice::refresh()
{
    if (ii_ != nullptr && parameter_ >= 0)
        selectValue(static_cast<int>(ii_->getParameter(parameter_)));
}

void AChoice::setParameterIndex(int parameter)
{
    if (ii_ == nullptr)
    {
        parameter_ = parameter;
        repaint();
        return;
    }
    GuiInterface* gi = ii_->getGuiInterface();
    if (gi != nullptr)
        gi->removeParameterListener(parameter_, this);
    parameter_ = parameter;
    if (gi != nullptr)
        gi->addParameterListener(parameter_, this);
    // value_ -1 matches no index, so refresh always stores and repaints the new parameter's value.
    value_ = -1;
    refresh();
    repaint();
}

void AChoice::changeParameterIndex()
{
    // Registers for parameter_ again without removing any earlier registration, then reads the
    // value back.
    if (ii_ == nullptr)
        return;
    if (GuiInterface* gi = ii_->getGuiInterface())
        gi->addParameterListener(parameter_, this);
    refresh();
}

void AChoice::setStyle(AChoiceStyle* style)
{
    style_ = style;
    buildMenu();
    repaint();
}

void AChoice::styleChanged()
{
    buildMenu();
    repaint();
}

bool AChoice::mousePressed(int, int, int)
{
    // A disabled list, or one not in a frame, still claims the press but opens nothing.
    if (!enabled)
        return true;
    AFrame* frame = getFrame();
    if (frame == nullptr)
        return true;
    const int ax = getAbsolutePosX(false);
    const int ay = getAbsolutePosY(false);
    // A zero-size rectangle at the list's absolute position anchors the menu there.
    menu_->setViewSize(CRect(ax, ay, ax, ay), false);
    menu_->setMouseableArea(CRect(ax, ay, ax, ay));
    frame->showMenu(menu_);
    return true;
}

void AChoice::valueChanged(CControl* control)
{
    AFrame* frame = getFrame();
    // A null control ends the menu without a choice: the menu is hidden and nothing changes.
    if (control == nullptr)
    {
        if (frame != nullptr)
            frame->hideMenu(false);
        return;
    }
    const int index = static_cast<int>(control->getValue());
    if (frame != nullptr)
        frame->hideMenu(false);
    // Indices outside the list are ignored. The listener gets the index, while the parameter gets
    // the style's choice value for that index.
    if (style_ != nullptr && index >= 0 && index < style_->getNbChoice())
    {
        value_ = index;
        if (listener_ != nullptr)
            listener_->choiceChanged(this, index);
        if (ii_ != nullptr && parameter_ >= 0)
            ii_->setParameter(parameter_, static_cast<float>(style_->getChoiceValue(index)));
        repaint();
    }
    menu_->setDirty(false);
}

void AChoice::paint(CDrawContext* ctx, int px, int py)
{
    // Here the whole control is the clip.
    CRect r(px, py, px + width - 1, py + height - 1);
    paint(ctx, px, py, r);
}

void AChoice::paint(CDrawContext* ctx, int px, int py, CRect& clip)
{
    if (!visible || style_ == nullptr)
        return;
    const CRect r(px, py, px + width, py + height);
    // Only the clipped part of the background bitmap is drawn, offset by the clip's place in the
    // control. Without a bitmap, the parent panel paints its background at the same spot in panel
    // coordinates; with no parent, a black frame is drawn.
    if (style_->background != nullptr)
        style_->background->draw(ctx, clip, CPoint(clip.left - px, clip.top - py));
    else if (APanel* parent = getParentPanel())
        parent->paintBack(ctx, clip, CPoint(x + clip.left - px, y + clip.top - py), 255);
    else
    {
        ctx->setFrameColor(kBlackCColor);
        ctx->drawRect(CRect(px, py, px + width - 1, py + height - 1));
    }
    // A local Default font is used when the style has none.
    CFontDesc font("Default", static_cast<int>(style_->fontSize), static_cast<int>(style_->fontStyle));
    ctx->setFont(style_->font != nullptr ? style_->font : &font, static_cast<int>(style_->fontSize),
                 static_cast<int>(style_->fontStyle));
    ctx->setFontColor(enabled ? style_->colour : style_->disabledColour);
    ctx->drawString(getStringValue().c_str(), r, false, kCenterText);
}

// ---------------------------------------------------------------- text display

ADisplay::ADisplay(ADisplayStyle* style, const char* text, bool learnable)
    : AAssignableComponent(learnable)
    , style_(style)
{
    if (style_ != nullptr)
        setBounds(0, 0, style_->width, style_->height);
    setText(text);
}

void ADisplay::setText(const char* text)
{
    // Null text becomes empty, and longer text is cut to kMaxText chars.
    text_ = text != nullptr ? text : "";
    if (text_.size() > kMaxText)
        text_.resize(kMaxText);
    repaint();
}

void ADisplay::setStyle(ADisplayStyle* style)
{
    style_ = style;
    repaint();
}

void ADisplay::paint(CDrawContext* ctx, int px, int py)
{
    if (!visible || style_ == nullptr)
        return;
    CRect r(px, py, px + width, py + height);
    if (style_->background != nullptr)
        style_->background->draw(ctx, r);
    else if (background_ == kTransparentCColor)
    {
        // A transparent background lets the parent panel paint behind the text.
        if (APanel* parent = getParentPanel())
            parent->paintBack(ctx, r, CPoint(x, y), 255);
    }
    else
    {
        ctx->setFillColor(background_);
        ctx->fillRect(r);
    }
    ctx->setFont(kNormalFontSmall, style_->fontSize, style_->fontStyle);
    ctx->setFontColor(style_->colour);
    // Alignment 0 is left, 2 is right, and any other value centres the text.
    const CHoriTxtAlign align = style_->alignment == 0 ? kLeftText : style_->alignment == 2 ? kRightText : kCenterText;
    ctx->drawString(text_.c_str(), r, false, align);
}

// ---------------------------------------------------------------- toolbar text edit

void ToolbarTextEdit::takeFocus()
{
    // Read before the base call, so it tells whether editing was already on when focus arrived.
    const bool starting = !isEditing();
    hasFocus_ = true;
    CTextEdit::takeFocus();
    const std::string& text = getText();
    // Only when editing starts and the text begins with mark_ is the mark removed: mark "Name: "
    // with text "Name: Pad" leaves Pad. An empty mark removes nothing.
    if (starting && !mark_.empty() && text.compare(0, mark_.size(), mark_) == 0)
        setText(text.substr(mark_.size()).c_str());
}

void ToolbarTextEdit::looseFocus()
{
    CTextEdit::looseFocus();
    hasFocus_ = false;
}
