// The sound map's look-and-feel, installed as the default of every GUI
// framework window of the process while a plug-in instance exists: dark
// colours, square tick boxes and a flat table header with sort arrows, and
// the embedded faces for every font (WithEmbeddedFaces.h). The editor's
// message boxes and file choosers take it too: every text reads at 4.5:1
// or better against what lies under it, the choosers' up-one-folder arrow
// at 3:1 or better.
//
// Threads: message thread only. The colours never change after construction.
#pragma once

#include "WithEmbeddedFaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CMapLookAndFeel : public fonts::WithEmbeddedFaces<juce::LookAndFeel_V3>
{
public:
    static const juce::Colour kBackColor;  ///< (41, 43, 42)
    static const juce::Colour kForeColor;  ///< (220, 224, 223)

    CMapLookAndFeel();
    ~CMapLookAndFeel() override;

    int getDefaultScrollbarWidth() override;
    /// As the framework's, a disabled button's text dimmed less.
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOver, bool isButtonDown) override;
    /// As the framework's, the size and the date in the text's colour.
    void drawFileBrowserRow(juce::Graphics& g, int width, int height, const juce::File& file,
                            const juce::String& filename, juce::Image* icon, const juce::String& fileSizeDescription,
                            const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                            int itemIndex, juce::DirectoryContentsDisplayComponent& dcc) override;
    /// As the framework's, the arrow in the text's colour.
    juce::Button* createFileBrowserGoUpButton() override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isMouseOver, bool isButtonDown) override;
    void drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header) override;
    void drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& name,
                               int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                               int columnFlags) override;
    /// A square outline, filled inside (3-pixel margin) when ticked; every
    /// state draws the same.
    virtual void drawTickBox(juce::Graphics& g, juce::Component& component, int x, int y, int w, int h, bool ticked,
                             bool isEnabled, bool isMouseOver, bool isButtonDown);
    using juce::LookAndFeel_V3::drawTickBox;

    /// A shared instance created on first use (the plug-in owns its own).
    static CMapLookAndFeel* getInstance();
    /// Forgets the shared instance without deleting it.
    static void deleteInstance();

    static bool sInstanceInstantiated;
    static bool sInstanceDeleted;

private:
    static CMapLookAndFeel* sInstance;
};
