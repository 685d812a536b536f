/*
 * Builds the keyboard panel from its layout rows, then adds the on-screen keyboard and a hit zone
 * at fixed bounds, and answers a click in that zone with the about box.
 */
#include "Vyr7391KeyboardPanel.h"

#include "Vyr7391AboutBox.h"
#include "Vyr7391Interface.h"
#include "Vyr7391vVariant.h"

Vyr7391KeyboardPanel::Vyr7391KeyboardPanel(InstrumentInterface* ii, GuiInterface* gi)
    : Vyr7391ModulePanel(ii, gi)
{
    createWidgets(editor::artwork::Panel::Keyboard);
    keyboard_ = new Vyr7391KeyboardComponent(ii, gi);
    keyboard_->setBounds(kKeyboardX, kKeyboardY, Vyr7391KeyboardComponent::kWidth, Vyr7391KeyboardComponent::kHeight);
    addComponent(keyboard_);
    // Zone number 0, with this panel as its listener, so a click lands in ClicInZone.
    auto* about = new AHitZone(0, this);
    about->setBounds(kAboutZoneX, kAboutZoneY, kAboutZoneWidth, kAboutZoneHeight);
    addComponent(about);
}

Vyr7391KeyboardPanel::~Vyr7391KeyboardPanel()
{
    removeDeleteAllComponents();
}

void Vyr7391KeyboardPanel::ClicInZone(int)
{
    auto* ii = dynamic_cast<Vyr7391Interface*>(getInstrumentInterface());
    // Without the editor's facade or its dialogs a click does nothing.
    if (ii == nullptr || ii->getDialogs() == nullptr)
        return;
    editor::showAboutBox(*ii->getDialogs(), !vyr7391vVariant().synth, [ii] { ii->restoreAfterModal(); });
}
