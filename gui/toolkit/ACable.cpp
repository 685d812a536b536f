/*
 * Patch jacks: ACable sizes itself from its style, paints one frame of the style's vertically
 * stacked bitmap over the parent's background, and can draw a highlight ring. Inputs and outputs
 * turn local mouse points into the coordinates they hand to the connection manager. A plain left
 * press on an audio jack starts, drags and ends a cable; a right or shift press, or any other kind
 * of jack, opens the connection menu. An input listens to its parameter, whose value (as an int)
 * is >= 0 when connected and equals kCableDummyPlug when a dummy plug is fitted. AModulationInput
 * adds an amount parameter: dragging outside its centre changes the amount under a value popup,
 * and the painted frame follows the amount.
 */
#include "ACable.h"

#include "AKnob.h"
#include "CableConnectionManager.h"

#include <algorithm>

namespace {
// Pixels of vertical drag that cover the whole 0..1 amount range; the fine value applies with the
// right button or shift.
constexpr double kAmountDrag = 128.0;
constexpr double kFineAmountDrag = 2000.0;
}  // namespace

// The style must be non-null because its size is read at once. The manager is null when ii is
// null, and the mouse handlers then do nothing.
ACable::ACable(ACableConnectorStyle* style, InstrumentInterface* ii, int parameter, const std::string& name, int kind,
               bool learnable)
    : AAssignableComponent(learnable)
    , style_(style)
    , ii_(ii)
    , manager_(ii != nullptr ? ii->getConnectionManager() : nullptr)
    , parameter_(parameter)
    , name_(name)
    , kind_(kind)
{
    width = style_->width;
    height = style_->height;
}

void ACable::setHighLight(bool on)
{
    highlight_ = on;
    repaint();
}

CPoint ACable::centre()
{
    return CPoint(getAbsolutePosX(false) + width / 2, getAbsolutePosY(false) + height / 2);
}

CPoint ACable::toContent(int lx, int ly)
{
    // Local mouse coordinates are offset by the jack's absolute position, the same frame centre
    // uses.
    return CPoint(getAbsolutePosX(false) + lx, getAbsolutePosY(false) + ly);
}

void ACable::paintBitmap(CDrawContext* ctx, int px, int py, int frame)
{
    CRect r(px, py, px + width, py + height);
    // The background is painted first so that the bitmap's transparent pixels show the panel
    // rather than stale pixels.
    if (APanel* parent = getParentPanel())
        parent->paintBack(ctx, r, CPoint(x, y), 255);
    if (style_->bitmap == nullptr)
        return;
    // Frame n is read from y = n * height.
    const CPoint source(0, frame * height);
    if (style_->transparent)
        style_->bitmap->drawTransparent(ctx, r, source);
    else
        style_->bitmap->draw(ctx, r, source);
}

void ACable::paint(CDrawContext* ctx, int px, int py)
{
    paintBitmap(ctx, px, py, 0);
    if (highlight_)
    {
        ctx->setFrameColor(kHighlightColour);
        ctx->setLineWidth(1);
        // The ellipse is inset by one pixel so that it stays inside the jack's bounds.
        ctx->drawEllipse(CRect(px, py, px + width - 1, py + height - 1));
    }
}

// ---------------------------------------------------------------- input

ACableInput::ACableInput(ACableConnectorStyle* style, InstrumentInterface* ii, int parameter, const std::string& name,
                         int kind)
    : ACable(style, ii, parameter, name, kind, true)
{
    componentType = kComponentInputJack;
    // The jack registers for its own parameter so that setParameter can follow dummy-plug changes.
    if (ii_ != nullptr)
        if (GuiInterface* gi = ii_->getGuiInterface())
            gi->addParameterListener(parameter_, this);
}

float ACableInput::getValue()
{
    return ii_->getParameter(parameter_);
}

void ACableInput::setValue(float v)
{
    ii_->setParameter(parameter_, v);
}

void ACableInput::setParameter(int index, float value)
{
    // Only this jack's parameter counts; dummy_ is set when its value, cast to int, equals
    // kCableDummyPlug.
    if (index != parameter_)
        return;
    dummy_ = static_cast<int>(value) == kCableDummyPlug;
    repaint();
}

void ACableInput::paint(CDrawContext* ctx, int px, int py)
{
    const bool connected = static_cast<int>(getValue()) >= 0;
    // The connected frame (1) is used only if the style provides one; otherwise frame 0 is always
    // shown.
    paintBitmap(ctx, px, py, style_->connectedFrame && connected ? 1 : 0);
    if (dummy_ && style_->plugBitmap != nullptr)
        style_->plugBitmap->drawTransparent(ctx, CRect(px, py, px + width, py + height));
    if (highlight_)
    {
        ctx->setFrameColor(kHighlightColour);
        ctx->setLineWidth(1);
        ctx->drawEllipse(CRect(px, py, px + width - 1, py + height - 1));
    }
}

bool ACableInput::mousePressed(int lx, int ly, int buttons)
{
    if (!enabled || manager_ == nullptr)
        return false;
    // Only an unmodified press on an audio jack starts a cable; every other case opens the menu.
    if ((buttons & (kRButton | kShift)) == 0 && kind_ == kCableAudio)
    {
        const CPoint p = toContent(lx, ly);
        manager_->startCable(this, p.h, p.v);
    }
    else
    {
        manager_->connectionMenu(this);
    }
    return true;
}

bool ACableInput::mouseDragged(int lx, int ly)
{
    // While disabled or without a manager the drag is ignored but still reported as handled.
    if (enabled && manager_ != nullptr)
    {
        const CPoint p = toContent(lx, ly);
        manager_->dragCable(p.h, p.v);
    }
    return true;
}

bool ACableInput::mouseReleased(int lx, int ly)
{
    if (manager_ != nullptr)
    {
        const CPoint p = toContent(lx, ly);
        manager_->endCable(p.h, p.v);
    }
    return true;
}

// ---------------------------------------------------------------- output

ACableOutput::ACableOutput(ACableConnectorStyle* style, InstrumentInterface* ii, int outputId, const std::string& name,
                           int kind)
    : ACable(style, ii, outputId, name, kind, false)
{
    componentType = kComponentOutputJack;
}

bool ACableOutput::mousePressed(int lx, int ly, int buttons)
{
    if (!enabled || manager_ == nullptr)
        return false;
    if ((buttons & (kRButton | kShift)) == 0 && kind_ == kCableAudio)
    {
        const CPoint p = toContent(lx, ly);
        manager_->startCable(this, p.h, p.v);
    }
    else
    {
        manager_->connectionMenu(this);
    }
    return true;
}

bool ACableOutput::mouseDragged(int lx, int ly)
{
    if (manager_ != nullptr)
    {
        const CPoint p = toContent(lx, ly);
        manager_->dragCable(p.h, p.v);
    }
    return true;
}

bool ACableOutput::mouseReleased(int lx, int ly)
{
    if (manager_ != nullptr)
    {
        const CPoint p = toContent(lx, ly);
        manager_->endCable(p.h, p.v);
    }
    return true;
}

// ---------------------------------------------------------------- modulation input

AModulationInput::AModulationInput(ACableConnectorStyle* style, InstrumentInterface* ii, int parameter,
                                   int amountParameter, const std::string& name, int kind)
    : ACableInput(style, ii, parameter, name, kind)
    , amount_(amountParameter)
{
    // The jack also listens to the amount parameter, so setParameter receives both indexes.
    if (ii_ != nullptr)
        if (GuiInterface* gi = ii_->getGuiInterface())
            gi->addParameterListener(amount_, this);
}

AModulationInput::~AModulationInput()
{
    // An amount popup still open when the jack is destroyed is hidden and freed here.
    if (popup_ != nullptr)
    {
        hideShownWindow(popup_);
        delete popup_;
    }
}

float AModulationInput::getAmountValue()
{
    return ii_->getParameter(amount_);
}

void AModulationInput::setAmountValue(float v)
{
    ii_->setParameter(amount_, v);
    // The open popup is refreshed so that it tracks the amount during a drag.
    if (popup_ != nullptr)
        popup_->valueChanged();
    repaint();
}

void AModulationInput::setParameter(int index, float value)
{
    // An amount change only repaints; any other reported index updates the dummy-plug flag.
    if (index != amount_)
        dummy_ = static_cast<int>(value) == kCableDummyPlug;
    repaint();
}

void AModulationInput::setHighlight(float h)
{
    // The learn colour is kept as an int and an unchanged value is skipped; a negative value
    // repaints the whole parent panel rather than only this jack.
    const int colour = static_cast<int>(h);
    if (colour == learnColour_)
        return;
    learnColour_ = colour;
    if (h < 0)
    {
        if (APanel* parent = getParentPanel())
            parent->repaint();
    }
    else
        repaint();
}

bool AModulationInput::mousePressed(int lx, int ly, int buttons)
{
    if (!enabled)
        return false;
    // In learn mode a press opens the learn window for the amount parameter and starts learning,
    // instead of any gesture.
    if (learnable && ii_->isLearningControl())
    {
        ii_->openLearnWindow(this, amount_);
        ii_->startLearningControl(amount_);
        return true;
    }
    // A press inside the centre square (kCentreFrom to kCentreTo on both axes), or any press while
    // no cable is connected, handles the cable; every other press drags the amount.
    const bool centre = lx >= kCentreFrom && lx <= kCentreTo && ly >= kCentreFrom && ly <= kCentreTo;
    if (getValue() < 0 || centre)
    {
        gesture_ = kCableGesture;
        return ACableInput::mousePressed(lx, ly, buttons);
    }
    gesture_ = kAmountGesture;
    pressY_ = ly;
    // The press row and starting amount are recorded so that the drag is relative to them.
    amountAtPress_ = getAmountValue();
    if (popup_ == nullptr)
        popup_ = new AControlPopup(ii_, amount_, -1, nullptr, nullptr);
    if (APanel* parent = getParentPanel())
    {
        placeBeside(*this, *popup_, kPopupRightOfBelowX, kPopupBelowBelowY);
        parent->showWindow(popup_);
    }
    // Coarse by default, fine with the right button or shift.
    dragScale_ = (buttons & (kRButton | kShift)) ? kFineAmountDrag : kAmountDrag;
    return true;
}

bool AModulationInput::mouseDragged(int lx, int ly)
{
    if (gesture_ == kCableGesture)
        return enabled ? ACableInput::mouseDragged(lx, ly) : true;
    if (gesture_ == kAmountGesture)
    {
        // Dragging up lowers ly and so raises the amount. Example: 0.5 at press, 32 pixels up
        // gives 0.5 + 32/128 = 0.75 coarse or 0.516 fine, and the result is clamped to 0..1.
        const double v = std::clamp(amountAtPress_ - (ly - pressY_) / dragScale_, 0.0, 1.0);
        setAmountValue(static_cast<float>(v));
    }
    return true;
}

bool AModulationInput::mouseReleased(int lx, int ly)
{
    // Releasing a cable gesture ends the cable; releasing an amount drag hides and frees the
    // popup. Either way the gesture is then reset.
    if (gesture_ == kCableGesture)
        ACableInput::mouseReleased(lx, ly);
    else if (gesture_ == kAmountGesture && popup_ != nullptr)
    {
        if (APanel* parent = getParentPanel())
            parent->hideWindow(popup_);
        delete popup_;
        popup_ = nullptr;
    }
    gesture_ = kNone;
    return true;
}

void AModulationInput::paint(CDrawContext* ctx, int px, int py)
{
    const bool connected = static_cast<int>(getValue()) >= 0;
    // frames is at least 1, so frames - 1 never goes negative. Example: 33 frames at amount 0.5
    // gives frame 16. A jack with no cable shows kUnconnectedFrame.
    const int frames = std::max(1, style_->frameCount);
    const int frame =
        connected ? std::clamp(static_cast<int>((frames - 1) * getAmountValue()), 0, frames - 1) : kUnconnectedFrame;
    paintBitmap(ctx, px, py, frame);
    if (highlight_)
    {
        ctx->setFrameColor(kHighlightColour);
        ctx->setLineWidth(1);
        ctx->drawEllipse(CRect(px, py, px + width, py + height));
    }
    CColor colour;
    // A learn outline is drawn only when highlightColour maps learnColour_ to a colour.
    if (highlightColour(learnColour_, colour))
    {
        ctx->setFrameColor(colour);
        ctx->setLineWidth(1);
        ctx->drawRect(CRect(px, py, px + width - 1, py + height - 1));
    }
}
