// The editor's hub: the toolkit's GuiInterface with the rule that marks the
// preset as modified, the relay of played notes to the on-screen keyboard,
// and the editor's style tables (every slider, knob, switch, jack and button
// look with its bitmap numbers and sizes).
//
// Threads: the toolkit's thread. The editor drains the plug-in's echoes and
// notes from its mailbox into setParameter, sendNoteOn and sendNoteOff there.
#pragma once

#include "KeybNoteListener.h"
#include "ParameterBinding.h"

/// Shows and hides the toolbar's modified mark.
class Vyr7391PresetModifListener
{
public:
    virtual ~Vyr7391PresetModifListener() = default;
    virtual void presetModified() = 0;
    virtual void presetClean() = 0;
};

class Vyr7391GuiInterface : public GuiInterface, public KeybNoteRelay
{
public:
    Vyr7391GuiInterface() = default;

    /// Fans the value out to the index's receptors; then an echo of a sound
    /// parameter (0..264 except pitch bend) marks the preset as modified.
    void setParameter(int index, float value) override;
    void presetClean();
    void sendNoteOn(int note);
    void sendNoteOff(int note);

    /// One listener of each kind; a later one replaces the earlier.
    void setPresetModifListener(Vyr7391PresetModifListener* listener) { modifListener_ = listener; }
    void setKeybNoteListener(KeybNoteListener* listener) override { keyboardListener_ = listener; }
    Vyr7391PresetModifListener* getPresetModifListener() const { return modifListener_; }
    KeybNoteListener* getKeybNoteListener() const { return keyboardListener_; }

    void CreateSliderStyles() override;
    void CreateKnobStyles() override;
    void CreateSwitchStyles() override;
    void CreateConnectorStyles() override;
    void CreateButtonStyles() override;

    /// Table sizes (tests and panels).
    static constexpr int kSliderStyleCount = 20;
    static constexpr int kKnobStyleCount = 8;
    static constexpr int kSwitchStyleCount = 13;
    static constexpr int kConnectorStyleCount = 3;
    static constexpr int kButtonStyleCount = 14;

private:
    KeybNoteListener* keyboardListener_ = nullptr;
    Vyr7391PresetModifListener* modifListener_ = nullptr;
};
