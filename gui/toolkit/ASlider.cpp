/*
 * Implements the fader: handle_ caches the handle's pixel position, recomputed from the parameter
 * by setValue, setParameter and refresh, and paint draws from it. A press opens an automation
 * gesture and records the start value and coordinate; drags add the pixel offset divided by the
 * drag length, and the release ends the gesture or, on a plain click of a stepped style, steps the
 * value. The owned value popup appears on a click or after a hover delay polled in idle, and hides
 * on release or exit.
 */
#include "ASlider.h"

#include <algorithm>

namespace {
constexpr unsigned char kHalfAlpha = 128;
}

ASlider::ASlider(ASliderStyle* style, InstrumentInterface* ii, int parameter, bool learnable)
    : AAssignableComponent(learnable)
    , style_(style)
    , ii_(ii)
    , parameter_(parameter)
    , dragNormal_(style->steps > 0 ? static_cast<float>(style->height) : kDragLength)
    , dragFine_(style->steps > 0 ? static_cast<float>(style->height) : kFineDragLength)
    , dragLength_(dragNormal_)
    , popup_(new AControlPopup(ii, parameter, -1, nullptr, nullptr))
{
    width = style_->width;
    height = style_->height;
    handle_ = value2CursorPos(ii_->getParameter(parameter_));
    if (GuiInterface* gi = ii_->getGuiInterface())
        gi->addParameterListener(parameter_, this);
}

ASlider::~ASlider()
{
    hideShownWindow(popup_);
    delete popup_;
}

int ASlider::value2CursorPos(float v) const
{
    // Positions count pixels from the top (or right) end of the travel, so value 1 gives 0.
    // Continuous with travel 100: v 0.25 gives 75. Stepped with 5 steps: v 0.5 gives k 2 and
    // 100*(1-2/4) = 50; v 1.0 gives k 5, capped at 4, so 0.
    const float travel = static_cast<float>(style_->travel);
    if (style_->steps <= 0)
        return static_cast<int>(travel * (1.0f - v));
    const int n = style_->steps;
    const int k = std::min(static_cast<int>(v * static_cast<float>(n)), n - 1);
    return static_cast<int>(travel * (1.0f - static_cast<float>(k) / static_cast<float>(n - 1)));
}

CRect ASlider::handleRect(int px, int py) const
{
    if (style_->horizontal)
    {
        // handle_ is travel*(1-v), so left is px plus travel*v: the handle moves right as the
        // value grows.
        const int left = px + style_->travel - handle_;
        return CRect(left, py, left + style_->ax, py + style_->ay);
    }
    CRect r(px + style_->ax, py + style_->ay + handle_, px + style_->bx, py + style_->by + handle_);
    return r.normalize();
}

float ASlider::getValue()
{
    return ii_->getParameter(parameter_);
}

void ASlider::setValue(float v)
{
    // Writes only on a real change; the popup is refreshed regardless, and a repaint happens only
    // when the handle moves.
    if (ii_->getParameter(parameter_) != v)
        ii_->setParameter(parameter_, v);
    popup_->valueChanged();
    const int pos = value2CursorPos(v);
    if (pos != handle_)
    {
        handle_ = pos;
        repaint();
    }
}

void ASlider::setParameter(int index, float value)
{
    if (index != parameter_)
        return;
    const int pos = value2CursorPos(value);
    if (pos != handle_)
    {
        handle_ = pos;
        repaint();
    }
}

void ASlider::setHighlight(float h)
{
    const int index = static_cast<int>(h);
    if (index == highlight_)
        return;
    highlight_ = index;
    if (h < 0)
    {
        if (APanel* parent = getParentPanel())
            parent->repaint();
    }
    else
        repaint();
}

void ASlider::refresh()
{
    float value = 0.0f;
    bool multiple = false;
    // multiple reports that the parameter differs across its targets; a change of that flag alone
    // moves no handle, so it forces its own repaint.
    ii_->getMultiParameter(parameter_, value, multiple);
    const bool changed = multiple != multiple_;
    multiple_ = multiple;
    setParameter(parameter_, value);
    if (changed)
        repaint();
}

bool ASlider::mousePressed(int px, int py, int buttons)
{
    if (!enabled)
        return false;
    // pressHandled stays false until a drag or the learn path takes the press; mouseReleased uses
    // it to recognise a plain click.
    pressHandled = false;
    hoverStart_ = 0;
    if (learnable && ii_->isLearningControl())
    {
        ii_->openLearnWindow(this, parameter_);
        ii_->startLearningControl(parameter_);
        pressHandled = true;
        return true;
    }
    ii_->beginParameterAutomated(parameter_);
    dragLength_ = (buttons & (kShift | kControl)) ? dragFine_ : dragNormal_;
    dragging_ = true;
    startCoord_ = style_->horizontal ? px : py;
    startValue_ = ii_->getParameter(parameter_);
    if (ii_->controlPopupOnMouseClic())
        showControlPopup();
    return true;
}

bool ASlider::mouseDragged(int px, int py)
{
    if (!enabled)
        return false;
    if (!dragging_)
        return true;
    multiple_ = false;
    // Moving up or right raises the value: with length 128, dragging 64 pixels up from 0.2 gives
    // 0.7; the result is clamped to 0..1.
    float v = style_->horizontal ? startValue_ + static_cast<float>(px - startCoord_) / dragLength_
                                 : startValue_ - static_cast<float>(py - startCoord_) / dragLength_;
    setValue(std::clamp(v, 0.0f, 1.0f));
    pressHandled = true;
    return true;
}

bool ASlider::mouseReleased(int px, int py)
{
    // A plain click on a stepped style with clickStep steps the value: with three or more steps
    // toward the side of the handle the click fell on, with fewer always up. It wraps: 4 steps at
    // 0.75 plus 0.25 gives 1.0, which becomes 0.
    if (!pressHandled && style_->clickStep && dragging_ && style_->steps > 0)
    {
        int step = 1;
        if (style_->steps >= 3)
        {
            const bool towardsZero = style_->horizontal ? px < style_->travel - handle_ : py > handle_;
            step = towardsZero ? -1 : 1;
        }
        float v = getValue() + static_cast<float>(step) / static_cast<float>(style_->steps);
        if (v >= 1.0f)
            v = 0.0f;
        else if (v < 0.0f)
            v = 1.0f;
        setValue(v);
    }
    // Ends the gesture begun by mousePressed; a press taken by learn mode never set dragging_, so
    // no end is sent for it.
    if (dragging_)
        ii_->endParameterAutomated(parameter_);
    hideControlPopup();
    dragging_ = false;
    return true;
}

bool ASlider::onWheel(int, int, float delta)
{
    ii_->beginParameterAutomated(parameter_);
    const float divisor = style_->steps > 0 ? static_cast<float>(style_->steps) : AKnob::kWheelDivisor;
    setValue(std::clamp(getValue() + delta / divisor, 0.0f, 1.0f));
    ii_->endParameterAutomated(parameter_);
    return true;
}

bool ASlider::mouseMoved(int, int)
{
    // hoverStart_ of 0 means no hover is pending; the first move stamps the time and idle shows
    // the popup once kHoverPopupDelayMs has passed.
    if (enabled && hoverStart_ == 0 && ii_->controlPopupOnMouseOver())
        hoverStart_ = getTimeMillis();
    return true;
}

void ASlider::idle()
{
    if (hoverStart_ != 0 && getTimeMillis() - hoverStart_ > kHoverPopupDelayMs)
    {
        showControlPopup();
        hoverStart_ = 0;
    }
}

bool ASlider::mouseExited()
{
    hideControlPopup();
    return true;
}

void ASlider::showControlPopup()
{
    APanel* parent = getParentPanel();
    if (parent == nullptr || ii_->ParamName(parameter_).empty())
        return;
    placeBeside(*this, *popup_, kPopupRightOfBelowX, kPopupBelowBelowY);
    parent->showWindow(popup_);
}

void ASlider::hideControlPopup()
{
    hoverStart_ = 0;
    if (APanel* parent = getParentPanel())
        parent->hideWindow(popup_);
}

void ASlider::paint(CDrawContext* ctx, int px, int py)
{
    if (!visible)
        return;
    CRect r(px, py, px + width, py + height);
    APanel* parent = getParentPanel();
    if (style_->background != nullptr)
        style_->background->draw(ctx, r, CPoint(style_->backgroundOffsetX, 0));
    else if (parent != nullptr)
        parent->paintBack(ctx, r, CPoint(x, y), 255);
    CRect handle = handleRect(px, py);
    const CPoint handleOffset(x + handle.left - px, y + handle.top - py);
    // With a shadow, the handle area is restored from the parent, the shadow (and, for multiple
    // values, the handle) drawn, then the parent background laid over at half alpha to fade them.
    // A single-valued handle is then drawn at full strength; a multi-valued one without a shadow
    // style is not drawn.
    if (style_->shadow != nullptr && parent != nullptr)
    {
        parent->paintBack(ctx, handle, handleOffset, 255);
        style_->shadow->drawTransparent(ctx, handle);
        if (multiple_ && style_->handle != nullptr)
            style_->handle->drawTransparent(ctx, handle);
        parent->paintBack(ctx, handle, handleOffset, kHalfAlpha);
    }
    if (!multiple_ && style_->handle != nullptr)
        style_->handle->drawTransparent(ctx, handle);
    CColor colour;
    if (highlightColour(highlight_, colour))
    {
        ctx->setFrameColor(colour);
        ctx->setLineWidth(1);
        ctx->drawRect(CRect(px, py, px + width - 1, py + height - 1));
    }
}
