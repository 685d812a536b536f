/*
 * Builds the synthesizer panel from the artwork layout, sorts each created widget into lamp, door
 * or skin-switch lists, and animates two sliding doors over the effects and tracking controls.
 * Parameter echoes from the GUI interface arrive in setParameter: the effects parameter sets the
 * effects door's direction, the skin restyles lamps and switches, and the curve-editor parameters
 * open the curve window. Clicks on the two hit zones flip the effects parameter or move the
 * tracking door. idle advances both doors by elapsed time, and paintForeground draws their current
 * frames. The tracking door will not close, and opens again, while any tracking jack has a cable.
 */
#include "Vyr7391SynthPanel.h"

#include "ASwitch.h"
#include "CableConnectionManager.h"
#include "ToolkitHelpers.h"
#include "VYRSmallCurveView.h"
#include "Vyr7391Interface.h"
#include "VyrCurveEditWindow.h"

using editor::artwork::Group;
using editor::artwork::Kind;
using editor::artwork::LayoutEntry;

namespace {
// Parameter values above this count as on.
constexpr float kOn = 0.5f;

int skinOf(float value)
{
    // Values outside 0..2 fall back to skin 0; the rest are truncated, so 1.7 gives skin 1.
    return value < 0.0f || value > 2.0f ? 0 : static_cast<int>(value);
}
}  // namespace

Vyr7391SynthPanel::Vyr7391SynthPanel(InstrumentInterface* ii, GuiInterface* gi)
    : Vyr7391ModulePanel(ii, gi)
    , vyr_(dynamic_cast<Vyr7391Interface*>(ii))
{
    createWidgets(editor::artwork::Panel::Synth);

    // The curve views read the curves through the product's interface.
    if (vyr_ != nullptr)
    {
        curveView_ = new VYRSmallCurveView(vyr_, kCurveViewWidth, kCurveViewHeight);
        curveView_->setBounds(kCurveViewX, kCurveViewY, kCurveViewWidth, kCurveViewHeight);
        addComponent(curveView_);
        // Listed with the tracking controls, so it is enabled and disabled with the tracking door.
        tracking_.push_back(curveView_);
        curveView_->Resize(-1.0f, 1.0f, -1.0f, 1.0f);
    }

    // The zone numbers given here come back to ClicInZone.
    auto* effectsZone = new AHitZone(kEffectsZone, this);
    effectsZone->setBounds(kEffectsZoneX, kEffectsZoneY, kZoneSize, kZoneSize);
    addComponent(effectsZone);
    auto* trackingZone = new AHitZone(kTrackingZone, this);
    trackingZone->setBounds(kTrackingZoneX, kTrackingZoneY, kZoneSize, kZoneSize);
    addComponent(trackingZone);

    gi->addParameterListener(kSkin, this);
    gi->addParameterListener(kEffectsOn, this);
    // Applies the current effects value at once: the door starts at frame 0, so if effects are on,
    // idle slides it open and its controls are already enabled.
    setParameter(kEffectsOn, ii->getParameter(kEffectsOn));
    for (int index = kShowCurveWindow; index <= kLastCurve; ++index)
        gi->addParameterListener(index, this);

    // The tracking door starts closed with its controls disabled; the closing direction is cleared
    // by the first idle that counts a step.
    trackingDirection_ = -1;
    enableAll(tracking_, false);
}

Vyr7391SynthPanel::~Vyr7391SynthPanel()
{
    // The window is owned rather than a child, so it is hidden only while a parent exists and
    // deleted separately after the children.
    if (curveWindow_ != nullptr && getParentPanel() != nullptr)
        hideWindow(curveWindow_);
    removeDeleteAllComponents();
    delete curveWindow_;
}

void Vyr7391SynthPanel::showCurveWindow(int index)
{
    if (vyr_ == nullptr)
        return;
    // Created on first use and kept for later shows.
    if (curveWindow_ == nullptr)
        curveWindow_ = new VyrCurveEditWindow(vyr_, gui, 0);
    // An index below kFirstCurve keeps the window's current curve; kFirstCurve + 2, for example,
    // selects curve 2.
    if (index >= kFirstCurve)
        curveWindow_->setCurve(index - kFirstCurve);
    curveWindow_->setLocation(kCurveWindowX, kCurveWindowY);
    showWindow(curveWindow_);
}

void Vyr7391SynthPanel::widgetCreated(const LayoutEntry& entry, AComponent* widget)
{
    if (entry.kind == Kind::Button)
    {
        // Buttons get user ids in creation order, and buttonPressed adds that id to kFirstCurve,
        // so the first button created drives kFirstCurve and the second kFirstCurve + 1.
        auto* button = static_cast<AButton*>(widget);
        button->setListener(this);
        button->setUserId(curveButtons_++);
        button->setAuto(true);
    }
    switch (entry.group)
    {
    case Group::None:
        break;
    case Group::Lamps:
        lamps_.push_back(widget);
        break;
    case Group::EffectsDoor:
        effects_.push_back(widget);
        break;
    case Group::TrackingDoor:
        tracking_.push_back(widget);
        break;
    case Group::SkinSwitches:
        skinSwitches_.push_back(widget);
        break;
    }
}

void Vyr7391SynthPanel::enableAll(const std::vector<AComponent*>& list, bool enabled)
{
    for (AComponent* c : list)
        c->setEnabled(enabled);
}

void Vyr7391SynthPanel::setParameter(int index, float value)
{
    if (index == kEffectsOn)
    {
        // The controls are enabled or disabled at once, while the door picture still slides over
        // several idles.
        effectsDirection_ = value > kOn ? 1 : -1;
        enableAll(effects_, value > kOn);
    }
    else if (index == kSkin)
    {
        // Skin 0 uses dark lamps and skins 1 and 2 light ones; switches take kSkinSwitchStyle +
        // skin, e.g. style 12 for skin 2.
        const int skin = skinOf(value);
        for (AComponent* lamp : lamps_)
            static_cast<ALamp*>(lamp)->setStyle(gui->GetSwitchStyle(skin > 0 ? kLampStyleLight : kLampStyleDark));
        for (AComponent* s : skinSwitches_)
            static_cast<ASwitch*>(s)->setStyle(gui->GetSwitchStyle(kSkinSwitchStyle + skin));
        // drawDoor uses skin_ to pick the door pictures of this skin.
        skin_ = skin;
        repaint();
    }
    else if (index >= kShowCurveWindow && index <= kLastCurve)
        showCurveWindow(index);
}

void Vyr7391SynthPanel::ClicInZone(int zone)
{
    // Restarts the step clock, so the next idle only stamps the time instead of jumping by the
    // time since the last move.
    stepClock_ = -1;
    if (zone == kEffectsZone)
    {
        // Only the parameter is flipped; the door moves when the value comes back through
        // setParameter.
        instrument->setParameter(kEffectsOn, instrument->getParameter(kEffectsOn) > kOn ? 0.0f : 1.0f);
        return;
    }
    if (zone != kTrackingZone)
        return;
    // trackingOpen_ turns true only once the door is fully open, so a click while it is still
    // opening keeps it opening.
    if (!trackingOpen_)
    {
        trackingDirection_ = 1;
        enableAll(tracking_, true);
    }
    else if (canCloseTracking())
    {
        trackingDirection_ = -1;
        enableAll(tracking_, false);
    }
}

void Vyr7391SynthPanel::buttonPressed(AButton* button, int)
{
    // The echo of this value reaches setParameter, which opens the curve window on that curve.
    instrument->setParameter(kFirstCurve + button->getUserId(), 1.0f);
}

bool Vyr7391SynthPanel::canCloseTracking()
{
    CableConnectionManager* manager = instrument->getConnectionManager();
    // Without a connection manager, no cable can hold the door open.
    if (manager == nullptr)
        return true;
    // A result of zero or more counts as a connected jack.
    for (int input : kTrackingInputs)
        if (manager->isInputConnected(input) >= 0)
            return false;
    for (int output : kTrackingOutputs)
        if (manager->isOutputConnected(output) >= 0)
            return false;
    return true;
}

void Vyr7391SynthPanel::drawDoor(CDrawContext* ctx, const CPoint& origin, const editor::artwork::Box& door,
                                 int firstBitmap, int frame)
{
    // Frame kDoorOpen is out of sight, so nothing is drawn; frames outside the range are skipped
    // as well.
    if (frame < kDoorClosed || frame >= kDoorOpen)
        return;
    // Door rectangles are in content-panel coordinates, e.g. a door at y 500 with kTopInContent
    // 300 is drawn 200 below the panel's origin.
    const int top = origin.v + door.y - kTopInContent;
    CRect where(origin.h + door.x, top, origin.h + door.x + door.w, top + door.h);
    CRect outer;
    ctx->getClipRect(outer);
    // Drawing is limited to the part of the door inside the current clip, and the outer clip is
    // restored afterwards.
    CRect clip = where;
    clip.bound(outer);
    if (clip.isEmpty())
        return;
    ctx->setClipRect(clip);
    // Picture number = first frame + frame + 100 × skin; the tracking door at frame 3 in skin 2 is
    // 1011 + 3 + 200 = 1214.
    if (CBitmap* picture = BitmapManager::getTransparentBitmap(firstBitmap + frame + kSkinBitmapStride * skin_))
        picture->drawTransparent(ctx, where);
    ctx->setClipRect(outer);
}

void Vyr7391SynthPanel::paintForeground(CDrawContext* ctx, CRect& rect, const CPoint& offset, unsigned char)
{
    // The panel's top-left corner in the context.
    const CPoint origin(rect.left - offset.h, rect.top - offset.v);
    // The tracking door is drawn second, so it covers the effects door where they overlap.
    drawDoor(ctx, origin, editor::artwork::kEffectsDoor.picture, kEffectsDoorBitmap, effectsFrame_);
    drawDoor(ctx, origin, editor::artwork::kTrackingDoor.picture, kTrackingDoorBitmap, trackingFrame_);
}

void Vyr7391SynthPanel::idle()
{
    if (effectsDirection_ != 0 || trackingDirection_ != 0)
    {
        const std::int64_t now = getTimeMillis();
        // The first idle after a reset only stamps the time.
        if (stepClock_ < 0)
        {
            stepClock_ = now;
            return;
        }
        // Elapsed time is rounded to whole steps: 49 ms gives 0, 50 to 149 ms give 1, and 150 ms
        // gives 2.
        const int steps = static_cast<int>((now - stepClock_ + kDoorStepMs / 2) / kDoorStepMs);
        if (steps * effectsDirection_ != 0)
        {
            // The clock restarts only when a step is taken, so time below half a step keeps adding
            // up.
            stepClock_ = now;
            effectsFrame_ += steps * effectsDirection_;
            if (effectsFrame_ <= kDoorClosed || effectsFrame_ >= kDoorOpen)
            {
                // An overshoot is clamped and the door stops: frame 7 plus 2 steps gives 9, which
                // becomes 8.
                effectsFrame_ = effectsFrame_ <= kDoorClosed ? kDoorClosed : kDoorOpen;
                effectsDirection_ = 0;
            }
            repaint();
        }
        // The tracking door uses the same step count and shared clock; trackingOpen_ changes only
        // when it reaches an end.
        const int frame = trackingFrame_ + steps * trackingDirection_;
        if (frame != trackingFrame_)
        {
            stepClock_ = now;
            trackingFrame_ = frame;
            if (frame <= kDoorClosed || frame >= kDoorOpen)
            {
                trackingOpen_ = frame >= kDoorOpen;
                trackingFrame_ = trackingOpen_ ? kDoorOpen : kDoorClosed;
                trackingDirection_ = 0;
            }
            repaint();
        }
    }
    // A cable plugged into a tracking jack while the door is closed or closing sends it back open;
    // this repeats on each idle until it is fully open.
    if (!trackingOpen_ && !canCloseTracking())
    {
        trackingDirection_ = 1;
        enableAll(tracking_, true);
    }
    APanel::idle();
}
