// The synthesizer panel: oscillators, filter, envelopes, amplifier, mixer,
// effects and the modulation section, with the two sliding doors drawn over
// the effects section (opened by the effects parameter) and over the
// tracking section (opened by the user, kept open while a cable uses it).
// Controls under a closed door are disabled.
#pragma once

#include "AButton.h"
#include "GuiParameters.h"
#include "ParameterBinding.h"
#include "PatchOutputs.h"
#include "Vyr7391ModulePanel.h"

#include <cstdint>
#include <vector>

class Vyr7391Interface;
class VYRSmallCurveView;
class VyrCurveEditWindow;

class Vyr7391SynthPanel : public Vyr7391ModulePanel,
                          public AButtonListener,
                          public AHitZoneListener,
                          public AParameterReceptor
{
public:
    static constexpr int kWidth = 920;
    static constexpr int kHeight = 490;

    /// Parameters the panel listens to.
    enum
    {
        kEffectsOn = vyr::kParamEffectsDoor,
        kSkin = kParamSkin,
        kShowCurveWindow = kParamCurveEditor,
        kFirstCurve = kParamCurveEditor0,
        kLastCurve = kParamCurveEditor3,
    };
    /// Hit zones: their numbers, places and size.
    enum
    {
        kEffectsZone = 0,
        kTrackingZone = 1,
    };
    static constexpr int kZoneSize = editor::artwork::kEffectsDoor.zone.w;
    static constexpr int kEffectsZoneX = editor::artwork::kEffectsDoor.zone.x;
    static constexpr int kEffectsZoneY = editor::artwork::kEffectsDoor.zone.y;
    static constexpr int kTrackingZoneX = editor::artwork::kTrackingDoor.zone.x;
    static constexpr int kTrackingZoneY = editor::artwork::kTrackingDoor.zone.y;

    /// Door frames: 0 closed .. 8 open (frame 8 is out of sight).
    static constexpr int kDoorClosed = 0;
    static constexpr int kDoorOpen = 8;
    /// One door step per this many milliseconds.
    static constexpr std::int64_t kDoorStepMs = 100;
    /// Door pictures: first frame of skin 0, the next skin 100 numbers on.
    static constexpr int kEffectsDoorBitmap = 1001;
    static constexpr int kTrackingDoorBitmap = 1011;
    static constexpr int kSkinBitmapStride = 100;
    /// Door rectangles are given in the content panel, whose drawing context
    /// the doors are drawn into; this panel starts this far down in it.
    static constexpr int kTopInContent = editor::artwork::kSynthTop;

    /// Lamp styles by skin and the first inversion-switch style.
    static constexpr int kLampStyleDark = 1;
    static constexpr int kLampStyleLight = 2;
    static constexpr int kSkinSwitchStyle = 10;
    static constexpr int kSkinCount = 3;

    /// The tracking section's jacks: a cable in any keeps its door open.
    static constexpr int kTrackingInputs[] = {vyr::kParamTrack1Jack, vyr::kParamTrack1Jack + 1,
                                              vyr::kParamTrack1Jack + 2, vyr::kParamTrack4Jack};
    static constexpr int kTrackingOutputs[] = {vyr::kPatchOutTrack1, vyr::kPatchOutTrack1 + 1, vyr::kPatchOutTrack1 + 2,
                                               vyr::kPatchOutTrack4};

    /// The small curve view's place and the curve window's place.
    static constexpr int kCurveViewX = editor::artwork::kCurveView.x, kCurveViewY = editor::artwork::kCurveView.y;
    static constexpr int kCurveViewWidth = editor::artwork::kCurveView.w;
    static constexpr int kCurveViewHeight = editor::artwork::kCurveView.h;
    static constexpr int kCurveWindowX = 150, kCurveWindowY = 150;

    Vyr7391SynthPanel(InstrumentInterface* ii, GuiInterface* gi);
    ~Vyr7391SynthPanel() override;

    // AParameterReceptor
    void setParameter(int index, float value) override;
    void setHighlight(float) override {}
    // AHitZoneListener
    void ClicInZone(int zone) override;
    // AButtonListener
    void buttonPressed(AButton* button, int buttons) override;
    void buttonReleased(AButton*) override {}

    bool canCloseTracking();
    void paintForeground(CDrawContext* ctx, CRect& rect, const CPoint& offset, unsigned char alpha) override;
    void idle() override;

    int effectsFrame() const { return effectsFrame_; }
    int trackingFrame() const { return trackingFrame_; }
    int effectsDirection() const { return effectsDirection_; }
    int trackingDirection() const { return trackingDirection_; }
    bool isTrackingOpen() const { return trackingOpen_; }
    int getSkin() const { return skin_; }
    const std::vector<AComponent*>& lamps() const { return lamps_; }
    const std::vector<AComponent*>& effectsComponents() const { return effects_; }
    const std::vector<AComponent*>& trackingComponents() const { return tracking_; }
    const std::vector<AComponent*>& skinSwitches() const { return skinSwitches_; }
    /// Null when the panel runs without the product's interface.
    VYRSmallCurveView* getCurveView() const { return curveView_; }
    /// Null until first shown.
    VyrCurveEditWindow* getCurveWindow() const { return curveWindow_; }

protected:
    void widgetCreated(const editor::artwork::LayoutEntry& entry, AComponent* widget) override;

private:
    static void enableAll(const std::vector<AComponent*>& list, bool enabled);
    /// 267 shows the curve window on its curve, 268..271 on curve 0..3.
    void showCurveWindow(int index);
    void drawDoor(CDrawContext* ctx, const CPoint& origin, const editor::artwork::Box& door, int firstBitmap,
                  int frame);

    int effectsFrame_ = kDoorClosed;
    int trackingFrame_ = kDoorClosed;
    int effectsDirection_ = 0;
    int trackingDirection_ = 0;
    int skin_ = 0;
    std::int64_t stepClock_ = -1;
    bool trackingOpen_ = false;
    int curveButtons_ = 0;
    Vyr7391Interface* vyr_;
    VYRSmallCurveView* curveView_ = nullptr;     // a child
    VyrCurveEditWindow* curveWindow_ = nullptr;  // owned
    std::vector<AComponent*> lamps_;
    std::vector<AComponent*> effects_;
    std::vector<AComponent*> tracking_;
    std::vector<AComponent*> skinSwitches_;
};
