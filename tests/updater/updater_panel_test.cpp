// The updater window's panel, without a display: whatever message it shows,
// the label draws it whole (every character, unsquashed, inside the label and
// clear of the bar and the buttons) at the panel's width, the panel growing
// as high as the message needs.
#include <gtest/gtest.h>

#include "PackageName.h"
#include "UpdaterWindow.h"
#include "WithEmbeddedFaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

using Tembrix::Updater::UpdaterLookAndFeel;
using Tembrix::Updater::UpdaterPanel;

namespace {
enum class Controls
{
    Bar,     ///< the progress bar (a download or an install under way)
    Quit,    ///< "Quit" alone (a failed update)
    Manual,  ///< "Launch Installer" and "Quit" (a failed install)
};

// The characters a text shows, without its blanks and line breaks.
std::string shownCharacters(const juce::String& text)
{
    std::string shown;
    for (const juce::juce_wchar c : text)
        if (!juce::CharacterFunctions::isWhitespace(c))
            shown += juce::String::charToString(c).toStdString();
    return shown;
}

juce::Label& labelOf(UpdaterPanel& panel)
{
    for (juce::Component* child : panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return *label;
    throw std::logic_error("the panel has no label");
}
}  // namespace

TEST(UpdaterPanel, EveryMessageShowsWholeAboveTheControls)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    // The program's own look: every font the embedded faces.
    fonts::WithEmbeddedFaces<UpdaterLookAndFeel> look;
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    // The longest package name the downloads folder takes, and the longest
    // text of a system error a folder check reports.
    const std::string longestName(Tembrix::UpdateManager::kLongestPackageName, 'P');
    const std::string longestError = "Value too large for defined data type";
    // The longest note of lost records: the highest file number.
    const std::string longestLost = "Records of the update log are lost: the file "
                                    "~/updatemanager/logs/updatemanager_4294967295.log cannot be written ("
        + longestError + ").";
    struct Case
    {
        std::string message;
        Controls controls;
        std::string note = {};  ///< shown below the message once it came
    };
    const Case cases[] = {
        {"Downloading latest version...", Controls::Bar},
        {"Install in progress...", Controls::Bar},
        {"Install failed.", Controls::Manual},
        {"Update failed.\nThe server answered 500.", Controls::Quit},
        {"Update failed.\nThe downloaded package disappeared before it could be installed.", Controls::Quit},
        {"Update failed.\nThe lock file .Product-2.0.3-build-1234567.dmg.lock in the downloads folder is a link: "
         "remove it.",
         Controls::Quit},
        {"Update failed.\nThe lock file ." + longestName
             + ".lock in the downloads folder belongs to another user: " + "remove it.",
         Controls::Quit},
        {"Update failed.\nThe update log cannot be written: the folder ~/updatemanager/logs cannot be written ("
             + longestError + ").",
         Controls::Quit},
        {"Downloading latest version...", Controls::Bar, longestLost},
        {"Install failed.", Controls::Manual, longestLost},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        UpdaterPanel panel("main", {}, {});
        panel.setSize(UpdaterPanel::kWidth, UpdaterPanel::kHeight);
        if (c.controls == Controls::Quit)
            panel.ShowQuitOnly();
        else if (c.controls == Controls::Manual)
            panel.ShowManualInstall(true);
        panel.SetMessage(c.message);
        if (!c.note.empty())
        {
            panel.SetNote(c.note);
            EXPECT_EQ(panel.GetMessage(), c.message + "\n" + c.note);
        }
        EXPECT_EQ(panel.getWidth(), UpdaterPanel::kWidth);
        EXPECT_GE(panel.getHeight(), UpdaterPanel::kHeight);

        // The glyphs as the label draws them (the look-and-feel's drawLabel).
        juce::Label& label = labelOf(panel);
        const juce::Font font = look.getLabelFont(label);
        const juce::Rectangle<int> area = look.getLabelBorderSize(label).subtractedFrom(label.getBounds());
        juce::GlyphArrangement drawn;
        drawn.addFittedText(font, label.getText(), static_cast<float>(area.getX()), static_cast<float>(area.getY()),
                            static_cast<float>(area.getWidth()), static_cast<float>(area.getHeight()),
                            label.getJustificationType(),
                            juce::jmax(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight())),
                            label.getMinimumHorizontalScale());
        std::string drawnCharacters;
        for (int i = 0; i < drawn.getNumGlyphs(); ++i)
            if (!drawn.getGlyph(i).isWhitespace())
                drawnCharacters += juce::String::charToString(drawn.getGlyph(i).getCharacter()).toStdString();
        EXPECT_EQ(drawnCharacters, shownCharacters(label.getText()));
        // A text of one line is squashed when it is wider than the label;
        // one of several lines is wrapped instead.
        if (!label.getText().containsAnyOf("\r\n"))
        {
            EXPECT_LE(font.getStringWidthFloat(label.getText()), static_cast<float>(area.getWidth()));
        }
        const juce::Rectangle<float> text = drawn.getBoundingBox(0, -1, false);
        EXPECT_TRUE(area.toFloat().contains(text)) << area.toString() << " " << text.toString();
        for (juce::Component* child : panel.getChildren())
            if (child != &label && child->isVisible())
            {
                EXPECT_FALSE(child->getBounds().toFloat().intersects(text)) << child->getName();
                EXPECT_GE(child->getY(), 0);
                EXPECT_LE(child->getBottom(), panel.getHeight());
            }
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
