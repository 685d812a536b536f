// The browser's bar (640 x 30): back and forward through the history, the
// current preset's name, the four snapshot memories, the three view buttons
// and the hidden tools button. Each button sends its command string to the
// bar's action listeners; a snapshot button sends the lower-case form while
// Shift is held.
//
// Threads: message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class CPresetBrowserBar : public juce::Component, public juce::ActionBroadcaster, public juce::Button::Listener
{
public:
    static const char* const kCmdPrev;
    static const char* const kCmdNext;
    static const char* const kCmdZoomIn;
    static const char* const kCmdZoomOut;
    static const char* const kCmdZoomActual;
    static const char* const kCmdZoomFill;
    static const char* const kCmdShowMap;
    static const char* const kCmdShowList;
    static const char* const kCmdShowMorpher;
    static const char* const kCmdSnapWest;
    static const char* const kCmdSnapNorth;
    static const char* const kCmdSnapSouth;
    static const char* const kCmdSnapEast;
    static const char* const kCmdSnapWestAlt;
    static const char* const kCmdSnapNorthAlt;
    static const char* const kCmdSnapSouthAlt;
    static const char* const kCmdSnapEastAlt;
    static const char* const kCmdTools;

    static constexpr int kWidth = 640;
    static constexpr int kHeight = 30;

    CPresetBrowserBar();
    ~CPresetBrowserBar() override;

    /// Enables the button of "<", ">", "SM", "SL", "SMo", "T" or the store
    /// button of "FW", "FN", "FS", "FE"; other commands are ignored.
    void enableAction(const juce::String& command, bool on);
    /// Shows or hides the load button of "FW", "FN", "FS", "FE".
    void toggleAction(const juce::String& command, bool on);
    void setPresetName(const juce::String& name);

    void paint(juce::Graphics& g) override;
    void buttonClicked(juce::Button* button) override;

    // For the browser and the tests: the button sending `command` (the
    // store button of a snapshot unless `load`), or null.
    juce::Button* getButton(const juce::String& command, bool load = false) const;
    juce::TextEditor& getNameField() { return nameField; }

private:
    struct Entry
    {
        std::unique_ptr<juce::ImageButton> button;
        juce::String command;
        bool load;
    };

    std::vector<Entry> entries;
    juce::TextEditor nameField;
};

/// An image button with the bar's look: the normal picture, dimmed under a
/// green overlay while hovered, and the pressed picture.
std::unique_ptr<juce::ImageButton> MakeBrowserButton(const juce::String& normal, const juce::String& pressed,
                                                     const juce::String& tooltip);
