/*
 * Implements three widgets that each draw one frame of a vertical filmstrip from a switch style.
 * ASwitch maps its parameter to one of the style's positions and, on a press, either advances to
 * the next position or takes the click height; its paint reads the parameter each time, so a
 * notification only needs to repaint. AKickButton holds 1 while pressed and writes 0 on release.
 * ALamp shows a state given by setValue or, when built with an instrument, polled in idle, and
 * keeps a lit state shown for at least kMinimumLitMs.
 */
#include "ASwitch.h"

#include <algorithm>

namespace {
constexpr unsigned char kHalfAlpha = 128;
constexpr float kHalfStep = 0.5f;
}  // namespace

ASwitch::ASwitch(ASwitchStyle* style, InstrumentInterface* ii, int parameter, bool learnable)
    : AAssignableComponent(learnable)
    , style_(style)
    , ii_(ii)
    , parameter_(parameter)
{
    width = style_->frameWidth;
    height = style_->frameHeight;
    if (ii_ != nullptr)
    {
        if (GuiInterface* gi = ii_->getGuiInterface())
            gi->addParameterListener(parameter_, this);
        controllable_ = ii_->isMidiControlable(parameter_);
    }
}

void ASwitch::setStyle(ASwitchStyle* style)
{
    style_ = style;
    repaint();
}

float ASwitch::getValue()
{
    if (ii_ == nullptr)
        return 0.0f;
    const float v = ii_->getParameter(parameter_);
    // A non-zero inverted_ stores 1 - v, so getValue and setValue both undo it.
    return inverted_ != 0 ? 1.0f - v : v;
}

void ASwitch::setValue(float v)
{
    if (ii_ != nullptr)
        ii_->setParameter(parameter_, inverted_ != 0 ? 1.0f - v : v);
    repaint();
}

int ASwitch::positionOf(float v) const
{
    // P positions split 0..1 into equal bands: with 3, v 0.5 gives 1, and v 1.0 gives 3, clamped
    // to 2.
    return std::clamp(static_cast<int>(static_cast<float>(style_->positions) * v), 0, style_->positions - 1);
}

int ASwitch::shownFrame()
{
    // The disabled frame follows the last position frame in the strip, at index positions.
    if (!enabled && style_->hasDisabledFrame)
        return style_->positions;
    const int k = positionOf(getValue());
    return style_->reversed ? style_->positions - 1 - k : k;
}

void ASwitch::setParameter(int index, float)
{
    if (index == parameter_)
        repaint();
}

void ASwitch::refresh()
{
    if (ii_ != nullptr)
        setParameter(parameter_, ii_->getParameter(parameter_));
}

// Moves the listener registration from the old index to the new one, then reloads whether MIDI can
// control it and repaints. With no instrument the index is only stored.
void ASwitch::setParameterIndex(int parameter)
{
    if (ii_ == nullptr)
    {
        parameter_ = parameter;
        return;
    }
    GuiInterface* gi = ii_->getGuiInterface();
    if (gi != nullptr)
        gi->removeParameterListener(parameter_, this);
    parameter_ = parameter;
    if (gi != nullptr)
        gi->addParameterListener(parameter_, this);
    controllable_ = ii_->isMidiControlable(parameter_);
    refresh();
}

void ASwitch::changeParameterIndex()
{
    if (ii_ == nullptr)
        return;
    if (GuiInterface* gi = ii_->getGuiInterface())
        gi->addParameterListener(parameter_, this);
    controllable_ = ii_->isMidiControlable(parameter_);
}

bool ASwitch::learnClick()
{
    if (!learnable || ii_ == nullptr || !ii_->isLearningControl())
        return false;
    ii_->openLearnWindow(this, parameter_);
    ii_->startLearningControl(parameter_);
    return true;
}

bool ASwitch::mousePressed(int, int py, int)
{
    if (!enabled)
        return false;
    if (learnClick())
        return true;
    if (ii_ == nullptr)
        return true;
    if (style_->mode == kNextPosition)
    {
        const int k = positionOf(getValue());
        // Jumps to the middle of the next position's band, wrapping after the last: with 3
        // positions, k 2 gives 0.5/3, about 0.17 (position 0), and k 0 gives 1.5/3 = 0.5 (position
        // 1). The middle keeps the truncation in positionOf inside the intended band.
        float v = (static_cast<float>((k + 1) % style_->positions) + kHalfStep) / static_cast<float>(style_->positions);
        ii_->setParameter(parameter_, inverted_ != 0 ? 1.0f - v : v);
        repaint();
    }
    else if (style_->mode == kClickHeight)
    {
        // The value is the click's fraction of the frame height: py 10 on a 40-pixel frame gives
        // 0.25.
        const float v = static_cast<float>(py) / static_cast<float>(style_->frameHeight);
        ii_->setParameter(parameter_, inverted_ != 0 ? 1.0f - v : v);
        repaint();
    }
    return true;
}

void ASwitch::paintFrame(CDrawContext* ctx, int px, int py, int frame)
{
    CRect r(px, py, px + style_->frameWidth, py + style_->frameHeight);
    // Frames are stacked vertically: frame 2 of a 30-pixel-high style starts at y 60.
    const CPoint source(0, frame * style_->frameHeight);
    APanel* parent = getParentPanel();
    if (parent != nullptr)
        parent->paintBack(ctx, r, CPoint(x, y), 255);
    if (style_->shadow != nullptr && parent != nullptr)
    {
        style_->shadow->drawTransparent(ctx, r, source);
        parent->paintBack(ctx, r, CPoint(x, y), kHalfAlpha);
    }
    if (style_->bitmap == nullptr)
        return;
    if (style_->transparent)
        style_->bitmap->drawTransparent(ctx, r, source);
    else
        style_->bitmap->draw(ctx, r, source);
}

void ASwitch::paint(CDrawContext* ctx, int px, int py)
{
    if (!visible)
        return;
    paintFrame(ctx, px, py, shownFrame());
}

// ---------------------------------------------------------------- kick button

AKickButton::AKickButton(ASwitchStyle* style, InstrumentInterface* ii, int parameter)
    : ASwitch(style, ii, parameter, true)
{}

bool AKickButton::mousePressed(int, int, int)
{
    if (learnClick())
        return true;
    // The press writes 1 through setValue, so inversion applies; mouseReleased writes 0 the same
    // way.
    pressed_ = true;
    setValue(1.0f);
    repaint();
    return true;
}

bool AKickButton::mouseReleased(int, int)
{
    pressed_ = false;
    setValue(0.0f);
    repaint();
    return true;
}

void AKickButton::paint(CDrawContext* ctx, int px, int py)
{
    // Frame 0 is the pressed look and 1 the released one, swapped for reversed styles.
    int frame = pressed_ ? 0 : 1;
    if (style_->reversed)
        frame = 1 - frame;
    paintFrame(ctx, px, py, frame);
}

// ---------------------------------------------------------------- lamp

ALamp::ALamp(ASwitchStyle* style)
    : style_(style)
{
    width = style_->frameWidth;
    height = style_->frameHeight;
}

ALamp::ALamp(ASwitchStyle* style, InstrumentInterface* ii, int led)
    : ALamp(style)
{
    ii_ = ii;
    led_ = led;
}

void ALamp::setStyle(ASwitchStyle* style)
{
    style_ = style;
    repaint();
}

void ALamp::apply(int state)
{
    // Any non-zero state pushes litUntil_ to now plus kMinimumLitMs, even when it is already
    // shown. An off request inside that window only sets releasePending_; a later call past the
    // window applies it. Example: lit at 1000 ms, off requested at 1030, shown off at the first
    // idle after 1100.
    const std::int64_t now = getTimeMillis();
    if (state != 0)
    {
        releasePending_ = false;
        litUntil_ = now + kMinimumLitMs;
    }
    if (state == shown_)
        return;
    if (state != 0)
    {
        shown_ = state;
        repaint();
    }
    else if (now <= litUntil_)
    {
        releasePending_ = true;
    }
    else
    {
        releasePending_ = false;
        shown_ = 0;
        repaint();
    }
}

void ALamp::idle()
{
    // With an instrument each idle polls LED led_ through apply; without one, idle only finishes a
    // pending release.
    if (ii_ != nullptr)
    {
        apply(ii_->getEtatLed(led_));
        return;
    }
    if (releasePending_ && getTimeMillis() > litUntil_)
    {
        releasePending_ = false;
        shown_ = 0;
        repaint();
    }
}

void ALamp::setValue(int v)
{
    apply(v);
}

void ALamp::paint(CDrawContext* ctx, int px, int py)
{
    int frame = style_->reversed ? style_->positions - 1 - shown_ : shown_;
    frame = std::clamp(frame, 0, style_->positions - 1);
    if (style_->bitmap == nullptr)
        return;
    CRect r(px, py, px + style_->frameWidth, py + style_->frameHeight);
    const CPoint source(0, frame * style_->frameHeight);
    if (style_->transparent)
        style_->bitmap->drawTransparent(ctx, r, source);
    else
        style_->bitmap->draw(ctx, r, source);
}
