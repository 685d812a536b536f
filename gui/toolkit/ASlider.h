// The fader: vertical or horizontal, continuous or stepped, bound to a
// parameter; drags like a linear knob (a press never moves the handle).
#pragma once

#include "AKnob.h"

class ASlider : public AAssignableComponent, public AParameterReceptor
{
public:
    static constexpr float kDragLength = 128.0f;
    static constexpr float kFineDragLength = 2000.0f;

    ASlider(ASliderStyle* style, InstrumentInterface* ii, int parameter, bool learnable);
    ~ASlider() override;

    void paint(CDrawContext* ctx, int x, int y) override;
    void idle() override;
    bool mouseMoved(int x, int y) override;
    bool mouseDragged(int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseReleased(int x, int y) override;
    bool mouseExited() override;
    bool onWheel(int x, int y, float delta) override;

    void setParameter(int index, float value) override;
    void setHighlight(float h) override;
    virtual void refresh();
    virtual void showControlPopup();
    virtual void hideControlPopup();

    void setValue(float v);
    float getValue();
    /// Handle position (pixels from the start of the travel) of a value.
    int value2CursorPos(float v) const;
    int getHandlePosition() const { return handle_; }
    /// The handle's rectangle with the slider's top-left at (px, py).
    CRect handleRect(int px, int py) const;
    void setName(const std::string& name) { name_ = name; }
    const std::string& getName() const { return name_; }
    AControlPopup* getPopup() const { return popup_; }

private:
    ASliderStyle* style_;
    InstrumentInterface* ii_;
    int parameter_;
    int handle_ = 0;
    float dragNormal_;
    float dragFine_;
    float dragLength_;
    float startValue_ = 0.0f;
    int startCoord_ = 0;
    bool dragging_ = false;
    std::int64_t hoverStart_ = 0;
    AControlPopup* popup_;
    std::string name_ = "Unnamed slider";
    int highlight_ = -1;
    bool multiple_ = false;
};
