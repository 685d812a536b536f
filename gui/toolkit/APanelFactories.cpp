// The widget factories of APanel: each builds a widget with a style of the
// hub's tables, places it and adds it to the panel.
#include "AButton.h"
#include "AComponent.h"
#include "AKnob.h"
#include "APopups.h"
#include "ASlider.h"
#include "ASwitch.h"

namespace {
// Sets only the location, so each widget keeps the size it gave itself. The panel takes the widget
// as a component, and the pointer is returned for further setup.
template<typename W> W* place(APanel* panel, W* widget, int x, int y)
{
    widget->setLocation(x, y);
    panel->addComponent(widget);
    return widget;
}
}  // namespace

// Knobs get no alternate parameter (-1) and are made learnable.
AKnob* APanel::CreateKnob(int style, int parameter, int px, int py)
{
    return place(this, new AKnob(gui->GetKnobStyle(style), instrument, parameter, -1, true), px, py);
}

ASlider* APanel::CreateSlider(int style, int parameter, int px, int py)
{
    return place(this, new ASlider(gui->GetSliderStyle(style), instrument, parameter, true), px, py);
}

ASwitch* APanel::CreateSwitch(int style, int parameter, int px, int py)
{
    return place(this, new ASwitch(gui->GetSwitchStyle(style), instrument, parameter, true), px, py);
}

AButton* APanel::CreateButton(int style, int px, int py)
{
    return place(this, new AButton(gui->GetButtonStyle(style), instrument), px, py);
}

AKickButton* APanel::CreateKickButton(int style, int parameter, int px, int py)
{
    return place(this, new AKickButton(gui->GetSwitchStyle(style), instrument, parameter), px, py);
}

ALamp* APanel::CreateLamp(int style, int led, int px, int py)
{
    return place(this, new ALamp(gui->GetSwitchStyle(style), instrument, led), px, py);
}

ADisplay* APanel::CreateDisplay(int style, const char* text, int px, int py)
{
    return place(this, new ADisplay(gui->GetDisplayStyle(style), text, false), px, py);
}

AChoice* APanel::CreateChoice(int style, AChoiceListener* listener, int px, int py)
{
    return place(this, new AChoice(gui->GetChoiceStyle(style), listener), px, py);
}

AChoice* APanel::CreateChoice(int style, int parameter, int px, int py, int w, int h)
{
    auto* choice = new AChoice(gui->GetChoiceStyle(style), instrument, parameter);
    // w 0 and h 0 keep the size taken from the style; any sum of 1 or more sets the bounds from w
    // and h exactly as given, so w 80 with h 0 gives 80 by 0.
    if (w + h >= 1)
    {
        choice->setBounds(px, py, w, h);
        addComponent(choice);
        return choice;
    }
    return place(this, choice, px, py);
}
