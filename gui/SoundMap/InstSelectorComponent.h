// The instrument filter: one toggle per instrument type and a select-all /
// unselect-all button pair. It keeps a 12-bit mask (bit t shows type t) and
// announces every change synchronously to its change listeners, which read
// the mask.
//
// Threads: message thread.
#pragma once

#include "InstrumentTypes.h"
#include "PresetMapButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

class CInstSelectorComponent : public juce::Component, public juce::ChangeBroadcaster, public juce::Button::Listener
{
public:
    static constexpr uint32_t kAllInstruments = 0xfff;

    CInstSelectorComponent();
    ~CInstSelectorComponent() override;

    void buttonClicked(juce::Button* button) override;
    /// Every toggle follows its bit, without notification.
    void updateInstButtons(int mask);
    /// As a click on the type's toggle that leaves it in `shown`.
    void updateInst(int type, bool shown);

    void paint(juce::Graphics& g) override;
    void resized() override;

    uint32_t instrumentMask = kAllInstruments;

    // For the browser and the tests.
    juce::ToggleButton& getToggle(int type) { return *toggles[type]; }
    juce::ImageButton& getAllButton() { return *allButton; }
    juce::ImageButton& getNoneButton() { return *noneButton; }

private:
    void toggleClicked(int type, bool solo);

    std::unique_ptr<juce::ImageButton> allButton, noneButton;
    std::unique_ptr<juce::ToggleButton> toggles[kInstrumentTypeCount];
    std::unique_ptr<PresetMapButton> icons[kInstrumentTypeCount];
};
