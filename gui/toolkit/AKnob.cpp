/*
 * A knob component that shows one frame of a vertical film strip chosen from a parameter value,
 * and changes that value by vertical drag, by pointer angle (absolute or relative to the press),
 * by wheel, by double-click reset or by stepping on a plain click. A press picks the primary
 * parameter or, with shift or control, the alternate one, and wraps changes in begin/end
 * automation calls; release goes back to the primary. Listener callbacks from the GUI interface
 * move the shown frame, and idle runs the spring return after release and opens the value popup
 * once the hover delay has passed.
 */
#include "AKnob.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kTwoPi = 6.28318530717959f;
// In angleValue, a jump from above 0.9 to below 0.3, or from below 0.1 to above 0.7, counts as
// crossing the dead gap and is refused.
constexpr float kJumpHigh = 0.9f;
constexpr float kJumpLowTarget = 0.3f;
constexpr float kJumpLow = 0.1f;
constexpr float kJumpHighTarget = 0.7f;
constexpr unsigned char kHalfAlpha = 128;
}  // namespace

// The popup goes right of the component when its absolute x is left of rightOfBelowX, else left of
// it; below when its absolute y is above belowBelowY, else above. Example: threshold 400, absolute
// x 100, x 80, width 40 gives popup x 120.
void placeBeside(AComponent& c, AWindow& popup, int rightOfBelowX, int belowBelowY)
{
    const int px = c.getAbsolutePosX(true) < rightOfBelowX ? c.getX() + c.getWidth() : c.getX() - popup.getWidth();
    const int py = c.getAbsolutePosY(true) < belowBelowY ? c.getY() + c.getHeight() : c.getY() - popup.getHeight();
    popup.setLocation(px, py);
}

// Indexes 0 to 3 give red, yellow, green, blue; any other index draws no outline.
bool highlightColour(int index, CColor& colour)
{
    static constexpr CColor kColours[4] = {kRedCColor, kYellowCColor, kGreenCColor, kBlueCColor};
    if (index < 0 || index > 3)
        return false;
    colour = kColours[index];
    return true;
}

// The popup is created here and deleted by the destructor; listeners are added only when there is
// a GUI interface, and for the alternate only when it is 0 or more.
AKnob::AKnob(AKnobStyle* style, InstrumentInterface* ii, int parameter, int alternateParameter, bool learnable)
    : AAssignableComponent(learnable)
    , style_(style)
    , ii_(ii)
    , primary_(parameter)
    , alternate_(alternateParameter)
    , current_(parameter)
    , popup_(new AControlPopup(ii, parameter, alternateParameter, nullptr, nullptr))
    , startAngle_(style->startAngle)
    , endAngle_(style->endAngle)
    , centerX_(style->centerX)
    , centerY_(style->centerY)
    , circularAllowed_(style->circularAllowed)
    , springReturn_(style->springReturn)
{
    width = style_->frameWidth;
    height = style_->frameHeight;
    frameIndex_ = frameFromValue(ii_->getParameter(parameter));
    if (GuiInterface* gi = ii_->getGuiInterface())
    {
        gi->addParameterListener(primary_, this);
        if (alternate_ >= 0)
            gi->addParameterListener(alternate_, this);
    }
    primaryControllable_ = ii_->isMidiControlable(parameter);
}

AKnob::~AKnob()
{
    hideShownWindow(popup_);
    delete popup_;
}

// Example: 64 frames, value 0.5 gives frame 32; value 1.0 gives 64, clamped to 63; negative values
// give 0.
int AKnob::frameFromValue(float v) const
{
    const int frame = static_cast<int>(v * static_cast<float>(style_->frameCount));
    return std::clamp(frame, 0, style_->frameCount - 1);
}

// Reads the alternate parameter during a fine drag, since current_ switches to it.
float AKnob::getValue()
{
    return ii_->getParameter(current_);
}

void AKnob::setValue(float v)
{
    ii_->setParameter(current_, v);
    // Writes to the alternate leave the frame alone, and a repaint happens only when the frame
    // changes.
    if (current_ != alternate_ || alternate_ < 0)
    {
        const int f = frameFromValue(v);
        if (f != frameIndex_)
        {
            frameIndex_ = f;
            repaint();
        }
    }
}

// The popup is refreshed for either parameter; only the primary moves the frame.
void AKnob::setParameter(int index, float value)
{
    popup_->valueChanged();
    if (index != primary_)
        return;
    const int f = frameFromValue(value);
    if (f != frameIndex_)
    {
        frameIndex_ = f;
        repaint();
    }
}

void AKnob::setHighlight(float h)
{
    // Truncated toward zero: 2.7 gives 2 (green); a negative value repaints the whole parent panel
    // rather than only the knob.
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
    {
        repaint();
    }
}

void AKnob::refresh()
{
    float value = 0.0f;
    bool multiple = false;
    ii_->getMultiParameter(current_, value, multiple);
    // A change in the several-values state repaints even when the frame stays the same, because
    // paint draws the bitmap differently then.
    const bool changed = multiple != multiple_;
    multiple_ = multiple;
    setParameter(current_, value);
    if (changed)
        repaint();
}

void AKnob::setStyle(AKnobStyle* style)
{
    style_ = style;
    width = style_->frameWidth;
    height = style_->frameHeight;
    setParameter(current_, getValue());
}

// The listener moves from the old primary to the new one; the alternate and its listener are kept.
void AKnob::changeParameterId(int parameter)
{
    GuiInterface* gi = ii_->getGuiInterface();
    if (gi != nullptr)
        gi->removeParameterListener(primary_, this);
    primary_ = current_ = parameter;
    if (gi != nullptr)
        gi->addParameterListener(primary_, this);
}

// The angle is 0 straight below the centre and grows clockwise on screen: left is pi/2, above pi,
// right 3pi/2. Circular clamps it to the style's arc and scales it to 0..1; relative takes the
// fraction of a turn minus relativeOffset_, wrapped once into 0..1. At the exact centre the
// previous value stays.
float AKnob::angleValue(int px, int py, int mode, float previous, bool guard)
{
    const float dx = static_cast<float>(px - centerX_);
    const float dy = static_cast<float>(py - centerY_);
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r == 0.0f)
        return previous;
    const float a = std::acos(std::clamp(dy / r, -1.0f, 1.0f));
    const float theta = dx <= 0.0f ? a : kTwoPi - a;
    float v;
    if (mode == kCircular)
    {
        v = (std::clamp(theta, startAngle_, endAngle_) - startAngle_) / (endAngle_ - startAngle_);
    }
    else
    {
        v = theta / kTwoPi - relativeOffset_;
        if (v < 0.0f)
            v += 1.0f;
        else if (v > 1.0f)
            v -= 1.0f;
    }
    // Endless knobs skip the guard, since a wrap is a legal move for them.
    if (guard && !style_->endless)
        if ((previous > kJumpHigh && v < kJumpLowTarget) || (previous < kJumpLow && v > kJumpHighTarget))
            v = previous;
    return v;
}

bool AKnob::mousePressed(int px, int py, int buttons)
{
    if (!enabled)
        return false;
    pressHandled = false;
    hoverStart_ = 0;
    // In learn mode shift learns the alternate only when the primary is MIDI-controllable and an
    // alternate exists; the click does nothing else.
    if (learnable && ii_->isLearningControl())
    {
        int parameter = primary_;
        if (primaryControllable_ && (buttons & kShift) && alternate_ >= 0)
            parameter = alternate_;
        ii_->openLearnWindow(this, parameter);
        ii_->startLearningControl(parameter);
        pressHandled = true;  // the learn window takes this click
        return true;
    }
    const std::int64_t now = getTimeMillis();
    // With double-click on, every press counts as handled, so a click never steps; a second press
    // within doubleClickTime resets to the default value.
    if (style_->doubleClickTime > 0)
    {
        if (static_cast<std::int32_t>(now - lastPress_) < style_->doubleClickTime)
        {
            ii_->beginParameterAutomated(current_);
            setValue(style_->defaultValue);
            ii_->endParameterAutomated(current_);
        }
        lastPress_ = now;
        pressHandled = true;
    }
    int mode = ii_->getKnobMode();
    // Alt swaps linear and circular; from relative circular it gives linear.
    if (buttons & kAlt)
        mode = mode == kLinear ? kCircular : kLinear;
    if (!circularAllowed_)
        mode = kLinear;
    mode_ = mode;
    dragLength_ = kLinearDragLength;
    // Shift or control drives the alternate parameter when there is one; otherwise the primary
    // moves over the longer fine drag length.
    const bool fine = (buttons & (kShift | kControl)) != 0;
    if (fine && alternate_ >= 0)
        current_ = alternate_;
    else
    {
        current_ = primary_;
        if (fine)
            dragLength_ = kFineDragLength;
    }
    startValue_ = ii_->getParameter(current_);
    ii_->beginParameterAutomated(current_);
    springing_ = false;
    dragging_ = true;
    startY_ = py;
    // The offset makes the press angle map to the start value, so the relative mode does not jump.
    if (mode_ == kRelativeCircular)
    {
        relativeOffset_ = 0.0f;
        const float u = angleValue(px, py, kRelativeCircular, startValue_, false);
        relativeOffset_ = u - startValue_;
    }
    else if (mode_ == kCircular)
    {
        // Absolute circular mode jumps to the pointer's angle right at the press.
        setValue(angleValue(px, py, kCircular, getValue(), true));
    }
    if (ii_->controlPopupOnMouseClic())
        showControlPopup();
    return true;
}

bool AKnob::mouseDragged(int px, int py)
{
    if (!enabled)
        return false;
    if (!dragging_)
        return true;
    multiple_ = false;
    float v;
    // Moving up by dragLength_ pixels raises the value by 1.0 from its start, clamped to 0..1;
    // other modes follow the pointer angle with the jump guard.
    if (mode_ == kLinear)
        v = std::clamp(startValue_ - static_cast<float>(py - startY_) / dragLength_, 0.0f, 1.0f);
    else
        v = angleValue(px, py, mode_, getValue(), true);
    setValue(v);
    pressHandled = true;
    return true;
}

bool AKnob::mouseReleased(int, int)
{
    // A click that was not dragged or otherwise handled steps one frame's worth up, wrapping to 0
    // at the top. Example: 10 frames, value 0.95 gives 1.05, so 0.
    if (!pressHandled && style_->clickStep && dragging_)
    {
        float v = getValue() + 1.0f / static_cast<float>(style_->frameCount);
        if (v >= 1.0f)
            v = 0.0f;
        setValue(v);
    }
    hideControlPopup();
    // The learn path never sets dragging_, so it never ends an automation it did not begin.
    if (dragging_)
        ii_->endParameterAutomated(current_);
    dragging_ = false;
    if (springReturn_)
    {
        springing_ = true;
        releaseTime_ = getTimeMillis();
        releaseValue_ = getValue();
    }
    current_ = primary_;
    return true;
}

void AKnob::idle()
{
    const std::int64_t now = getTimeMillis();
    if (springing_)
    {
        // Moves in a straight line from releaseValue_ to kSpringTarget over kSpringDurationMs,
        // then sets the target exactly and stops.
        const std::int64_t elapsed = now - releaseTime_;
        if (elapsed > kSpringDurationMs)
        {
            springing_ = false;
            setValue(kSpringTarget);
        }
        else
        {
            setValue(releaseValue_
                     + static_cast<float>(elapsed) * (kSpringTarget - releaseValue_)
                         / static_cast<float>(kSpringDurationMs));
        }
    }
    // hoverStart_ of 0 means no hover is waiting; it is reset once the popup opens.
    if (hoverStart_ != 0 && now - hoverStart_ > kHoverPopupDelayMs)
    {
        showControlPopup();
        hoverStart_ = 0;
    }
}

bool AKnob::mouseMoved(int, int)
{
    if (!enabled)
        return false;
    // The hover timer starts only once, not again on each move.
    if (hoverStart_ == 0 && ii_->controlPopupOnMouseOver())
        hoverStart_ = getTimeMillis();
    return true;
}

bool AKnob::mouseExited()
{
    hideControlPopup();
    return true;
}

bool AKnob::onWheel(int, int, float delta)
{
    ii_->beginParameterAutomated(current_);
    // The value moves by delta / kWheelDivisor, clamped to 0..1, inside its own automation
    // bracket.
    setValue(std::clamp(getValue() + delta / kWheelDivisor, 0.0f, 1.0f));
    ii_->endParameterAutomated(current_);
    return true;
}

void AKnob::showControlPopup()
{
    APanel* parent = getParentPanel();
    // Without a parent panel there is nowhere to show the popup.
    if (parent == nullptr)
        return;
    placeBeside(*this, *popup_, kPopupRightOfBelowX, kPopupBelowBelowY);
    parent->showWindow(popup_);
}

void AKnob::hideControlPopup()
{
    hoverStart_ = 0;
    if (APanel* parent = getParentPanel())
        parent->hideWindow(popup_);
}

void AKnob::paint(CDrawContext* ctx, int px, int py)
{
    if (!visible)
        return;
    // Reversed strips count frames from the end; the source row is the frame times the frame
    // height.
    const int f = style_->reversed ? style_->frameCount - 1 - frameIndex_ : frameIndex_;
    CRect r(px, py, px + style_->frameWidth, py + style_->frameHeight);
    const CPoint source(0, f * style_->frameHeight);
    APanel* parent = getParentPanel();
    if (parent != nullptr)
        parent->paintBack(ctx, r, CPoint(x, y), 255);
    // The shadow is drawn, plus the bitmap when values differ, then the background is painted
    // again at half alpha over them to dim both.
    if (style_->shadow != nullptr && parent != nullptr)
    {
        style_->shadow->drawTransparent(ctx, r, source);
        if (multiple_ && style_->bitmap != nullptr)
            style_->bitmap->drawTransparent(ctx, r, source);
        parent->paintBack(ctx, r, CPoint(x, y), kHalfAlpha);
    }
    if (!multiple_ && style_->bitmap != nullptr)
    {
        if (style_->transparent)
            style_->bitmap->drawTransparent(ctx, r, source);
        else
            style_->bitmap->draw(ctx, r, source);
    }
    CColor colour;
    if (highlightColour(highlight_, colour))
    {
        ctx->setFrameColor(colour);
        ctx->setLineWidth(1);
        // The outline ends one pixel short on the right and bottom so it stays inside the frame.
        ctx->drawRect(CRect(px, py, px + style_->frameWidth - 1, py + style_->frameHeight - 1));
    }
}
