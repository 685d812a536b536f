// Multi-position switch, momentary (kick) button and lamp, all drawn from a
// switch style's filmstrip.
#pragma once

#include "AKnob.h"

class ASwitch : public AAssignableComponent, public AParameterReceptor
{
public:
    enum ClickMode
    {
        kNextPosition = 0,
        kClickHeight = 1,
    };

    ASwitch(ASwitchStyle* style, InstrumentInterface* ii, int parameter, bool learnable);

    void paint(CDrawContext* ctx, int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    void setParameter(int index, float value) override;
    void setHighlight(float h) override {}
    virtual void refresh();

    void setStyle(ASwitchStyle* style);
    float getValue();
    void setValue(float v);
    void setParameterIndex(int parameter);
    void changeParameterIndex();
    /// The frame painted for the current value.
    int shownFrame();
    void setInverted(int inverted) { inverted_ = inverted; }

protected:
    /// Position k of a value (without the style's reversal).
    int positionOf(float v) const;
    bool learnClick();
    void paintFrame(CDrawContext* ctx, int px, int py, int frame);

    ASwitchStyle* style_;
    InstrumentInterface* ii_;
    int parameter_;
    bool controllable_ = false;
    int inverted_ = 0;
};

/// Value 1 while held, 0 after the release (sent without begin/end).
class AKickButton : public ASwitch
{
public:
    AKickButton(ASwitchStyle* style, InstrumentInterface* ii, int parameter);
    void paint(CDrawContext* ctx, int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseReleased(int x, int y) override;
    bool isPressed() const { return pressed_; }

private:
    bool pressed_ = false;
};

/// An LED that polls the plug-in's LED state and stays lit at least 100 ms.
class ALamp : public AComponent
{
public:
    static constexpr std::int64_t kMinimumLitMs = 100;

    explicit ALamp(ASwitchStyle* style);
    ALamp(ASwitchStyle* style, InstrumentInterface* ii, int led);

    void paint(CDrawContext* ctx, int x, int y) override;
    void idle() override;
    void setValue(int v);
    void setStyle(ASwitchStyle* style);
    int shownState() const { return shown_; }

private:
    void apply(int state);

    ASwitchStyle* style_;
    InstrumentInterface* ii_ = nullptr;
    int led_ = -1;
    int shown_ = 0;
    bool releasePending_ = false;
    std::int64_t litUntil_ = 0;
};
