// The morpher view: a 512 x 512 compass whose four points hold the four
// snapshot memories (North "Snap #2", East "Snap #4", South "Snap #3", West
// "Snap #1"). Dragging over the compass morphs among the snapshots; clicking
// the marker at a point sends that slot's command ("FN", "FE", "FS", "FW") to
// the browser, which loads the snapshot.
//
// Threads: message thread. A template over the support type (the plug-in's
// ISoundMapSupport, a stand-in in tests).
#pragma once

#include "ISoundMapSupport.h"
#include "MorpherUtil.h"
#include "PresetMapButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <sstream>
#include <string>

/// One compass point: its fixed point, label, marker and caption places,
/// caption and command.
struct MorpherSlotLayout
{
    juce::Point<float> point;
    juce::Rectangle<int> label;
    juce::Point<int> button;
    const char* caption;
    juce::Rectangle<int> captionBounds;
    const char* command;
};
extern const MorpherSlotLayout kMorpherSlots[kMorphSlotCount];
extern const char* const kNoPresetLoaded;

/// The compass picture drawn under the morph (512 x 512).
juce::Image GetCompassImage();
/// "\n\n\nCouple, Dist. carte\n" and one "A-B, distance" line per pair of filled slots.
std::string SnapshotDistancesText(const CMorphSlot (&slots)[kMorphSlotCount]);

template<class Support> class CMorpherComponentT : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int kSide = 512;
    static constexpr int kButtonSide = 32;
    static constexpr float kCaptionFontHeight = 15.0f;

    explicit CMorpherComponentT(Support& s)
        : support(s)
        , compass(GetCompassImage())
    {
        for (int k = 0; k < kMorphSlotCount; ++k)
        {
            auto label = std::make_unique<juce::Label>(juce::String(), kNoPresetLoaded);
            label->setFont(juce::Font(kCaptionFontHeight));
            label->setJustificationType(juce::Justification::centredLeft);
            label->setColour(juce::Label::textColourId, juce::Colour(220, 224, 223));
            label->setEditable(false);
            addAndMakeVisible(*label);
            labels[k] = std::move(label);

            auto button = std::make_unique<PresetMapButton>(juce::String(kMorpherSlots[k].command));
            button->setSize(kButtonSide, kButtonSide);
            button->addListener(this);
            addChildComponent(*button);
            buttons[k] = std::move(button);
        }
        morpher.setSupport(&support);
        for (int k = 0; k < kMorphSlotCount; ++k)
        {
            morpher.slots[k].x = kMorpherSlots[k].point.x;
            morpher.slots[k].y = kMorpherSlots[k].point.y;
        }
        morpher.morphingInit(this, &support);
        setSize(kSide, kSide);
    }

    ~CMorpherComponentT() override
    {
        for (auto& button : buttons)
            button->removeListener(this);
    }

    /// Stores the entry in the slot with the plug-in's current programme.
    void updatePreset(const CPresetCacheEntry& entry, int slot)
    {
        if (slot < 0 || slot >= kMorphSlotCount)
            return;
        CMorphSlot& s = morpher.slots[slot];
        s.filled = true;
        s.entry = entry;
        s.programme = support.getCurrentChunk();
        labels[slot]->setText(juce::String(entry.name), juce::dontSendNotification);
        buttons[slot]->setType(entry.type);
        buttons[slot]->setVisible(true);
    }

    void buttonClicked(juce::Button* button) override
    {
        for (int k = 0; k < kMorphSlotCount; ++k)
            if (button == buttons[k].get())
                commands.sendActionMessage(kMorpherSlots[k].command);
    }

    void mouseDown(const juce::MouseEvent& e) override { morpher.morphingMouseDown(e.position); }
    void mouseDrag(const juce::MouseEvent& e) override { morpher.morphingMouseDrag(e.position); }
    void mouseUp(const juce::MouseEvent& e) override { morpher.morphingMouseUp(e.position); }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::white);
        g.drawImage(compass, juce::Rectangle<float>(0, 0, kSide, kSide));
        g.setColour(juce::Colour(220, 224, 223));
        g.setFont(kCaptionFontHeight);
        for (const MorpherSlotLayout& slot : kMorpherSlots)
            g.drawText(slot.caption, slot.captionBounds, juce::Justification::centred);
        morpher.drawMorphBackground(g);
    }

    void resized() override
    {
        for (int k = 0; k < kMorphSlotCount; ++k)
        {
            labels[k]->setBounds(kMorpherSlots[k].label);
            buttons[k]->setTopLeftPosition(kMorpherSlots[k].button);
        }
    }

    /// Copies the snapshot distances to the clipboard (developer tools).
    void debugDumpSnapshots() { juce::SystemClipboard::copyTextToClipboard(SnapshotDistancesText(morpher.slots)); }
    void debugShowInfos() {}

    juce::ActionBroadcaster& getCommands() { return commands; }
    CMorpherUtilT<Support>& getMorpher() { return morpher; }
    juce::Label& getLabel(int slot) { return *labels[slot]; }
    PresetMapButton& getButton(int slot) { return *buttons[slot]; }

private:
    Support& support;
    juce::Image compass;
    CMorpherUtilT<Support> morpher;
    juce::ActionBroadcaster commands;
    std::unique_ptr<juce::Label> labels[kMorphSlotCount];
    std::unique_ptr<PresetMapButton> buttons[kMorphSlotCount];
};
