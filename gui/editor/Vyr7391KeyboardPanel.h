// The keyboard panel: bender, portamento, the keyboard's jacks, the
// on-screen keyboard and the hit zone that shows the about box.
#pragma once

#include "AButton.h"
#include "Vyr7391KeyboardComponent.h"
#include "Vyr7391ModulePanel.h"

class Vyr7391KeyboardPanel : public Vyr7391ModulePanel, public AHitZoneListener
{
public:
    static constexpr int kWidth = 920;
    static constexpr int kHeight = 270;
    /// Where the on-screen keyboard and the about box's hit zone sit.
    static constexpr int kKeyboardX = 200, kKeyboardY = 57;
    static constexpr int kAboutZoneX = 773, kAboutZoneY = 10;
    static constexpr int kAboutZoneWidth = 80, kAboutZoneHeight = 35;

    Vyr7391KeyboardPanel(InstrumentInterface* ii, GuiInterface* gi);
    ~Vyr7391KeyboardPanel() override;

    /// Shows the about box (any zone).
    void ClicInZone(int zone) override;

    Vyr7391KeyboardComponent* getKeyboard() const { return keyboard_; }

private:
    Vyr7391KeyboardComponent* keyboard_;
};
