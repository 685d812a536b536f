// The rotary control: a filmstrip whose frame follows a parameter. Drags in
// linear, circular or relative circular mode (chosen per gesture), with a fine
// mode, a jump guard across the dead zone, double-click reset, click stepping,
// spring return, a value popup on hover and click, and MIDI learn.
#pragma once

#include "AComponent.h"
#include "APopups.h"
#include "ParameterBinding.h"

#include <cstdint>
#include <string>

/// Value popup placement: to the right below this on-screen x, else left;
/// below the control below this on-screen y, else above.
inline constexpr int kPopupRightOfBelowX = 501;
inline constexpr int kPopupBelowBelowY = 401;
/// Hover time before a value popup shows.
inline constexpr std::int64_t kHoverPopupDelayMs = 1000;

/// Places popup beside the component c (in c's container coordinates).
void placeBeside(AComponent& c, AWindow& popup, int rightOfBelowX, int belowBelowY);
/// The outline colours of highlight indices 0..3 (red, yellow, green, blue).
bool highlightColour(int index, CColor& colour);

class AKnob : public AAssignableComponent, public AParameterReceptor
{
public:
    static constexpr float kSpringTarget = 0.5f;
    static constexpr std::int64_t kSpringDurationMs = 200;
    static constexpr float kLinearDragLength = 128.0f;
    static constexpr float kFineDragLength = 2000.0f;
    static constexpr float kWheelDivisor = 16.0f;
    enum Mode
    {
        kCircular = 0,
        kRelativeCircular = 1,
        kLinear = 2,
    };

    AKnob(AKnobStyle* style, InstrumentInterface* ii, int parameter, int alternateParameter, bool learnable);
    ~AKnob() override;

    void paint(CDrawContext* ctx, int x, int y) override;
    void idle() override;
    bool mouseMoved(int x, int y) override;
    bool mouseDragged(int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseReleased(int x, int y) override;
    bool mouseExited() override;
    bool onWheel(int x, int y, float delta) override;

    virtual void setStyle(AKnobStyle* style);
    virtual void setValue(float v);
    virtual float getValue();
    void setParameter(int index, float value) override;
    void setHighlight(float h) override;
    virtual void changeParameterId(int parameter);
    virtual void refresh();
    virtual void showControlPopup();
    virtual void hideControlPopup();

    void setName(const std::string& name) { name_ = name; }
    const std::string& getName() const { return name_; }
    void setRelativeChoices(AChoice* first, AChoice* second)
    {
        choice1_ = first;
        choice2_ = second;
    }
    int getFrameIndex() const { return frameIndex_; }
    int getCurrentParameter() const { return current_; }
    AControlPopup* getPopup() const { return popup_; }
    int getHighlight() const { return highlight_; }

private:
    int frameFromValue(float v) const;
    /// Value of a pointer position in modes 0 and 1 (previous: jump guard).
    float angleValue(int px, int py, int mode, float previous, bool guard);

    AKnobStyle* style_;
    InstrumentInterface* ii_;
    int primary_;
    int alternate_;
    int current_;
    int frameIndex_ = 0;
    bool primaryControllable_ = false;
    std::string name_ = "Unnamed knob";
    AControlPopup* popup_;
    int highlight_ = -1;
    float startAngle_, endAngle_;
    int centerX_, centerY_;
    bool circularAllowed_;
    bool springReturn_;
    float dragLength_ = kLinearDragLength;
    int mode_ = kLinear;
    float startValue_ = 0.0f;
    int startY_ = 0;
    float relativeOffset_ = 0.0f;
    bool dragging_ = false;
    bool springing_ = false;
    std::int64_t releaseTime_ = 0;
    float releaseValue_ = 0.0f;
    bool multiple_ = false;
    std::int64_t hoverStart_ = 0;
    std::int64_t lastPress_ = 0;
    AChoice* choice1_ = nullptr;
    AChoice* choice2_ = nullptr;
};
