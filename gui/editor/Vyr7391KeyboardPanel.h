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
    static constexpr int kKeyboardX = editor::artwork::kKeyboardArea.x;
    static constexpr int kKeyboardY = editor::artwork::kKeyboardArea.y;
    static constexpr int kAboutZoneX = editor::artwork::kAboutZone.x, kAboutZoneY = editor::artwork::kAboutZone.y;
    static constexpr int kAboutZoneWidth = editor::artwork::kAboutZone.w;
    static constexpr int kAboutZoneHeight = editor::artwork::kAboutZone.h;

    Vyr7391KeyboardPanel(InstrumentInterface* ii, GuiInterface* gi);
    ~Vyr7391KeyboardPanel() override;

    /// Shows the about box (any zone).
    void ClicInZone(int zone) override;

    Vyr7391KeyboardComponent* getKeyboard() const { return keyboard_; }

private:
    Vyr7391KeyboardComponent* keyboard_;
};
