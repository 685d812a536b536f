/*
 * Builds the browser's top bar: a fixed table of image buttons that each send their command string
 * as an action message, plus a read-only name field. Every snapshot position has two buttons at
 * the same bounds. The store button is shown from the start, while the load button stays hidden
 * until toggleAction shows it in front of the store button. getButton finds a button by command
 * and by whether it is the load variant, and enableAction and toggleAction both go through it. A
 * Shift-click on a snapshot button sends the command in lower case, which the browser treats as a
 * save.
 */
#include "PresetBrowserBar.h"

#include "BrowserPictures.h"

// The table below repeats these literals, so each must stay equal to its constant for the
// browser's comparisons to match.
const char* const CPresetBrowserBar::kCmdPrev = "<";
const char* const CPresetBrowserBar::kCmdNext = ">";
const char* const CPresetBrowserBar::kCmdZoomIn = "ZI";
const char* const CPresetBrowserBar::kCmdZoomOut = "ZO";
const char* const CPresetBrowserBar::kCmdZoomActual = "ZA";
const char* const CPresetBrowserBar::kCmdZoomFill = "ZF";
const char* const CPresetBrowserBar::kCmdShowMap = "SM";
const char* const CPresetBrowserBar::kCmdShowList = "SL";
const char* const CPresetBrowserBar::kCmdShowMorpher = "SMo";
const char* const CPresetBrowserBar::kCmdSnapWest = "FW";
const char* const CPresetBrowserBar::kCmdSnapNorth = "FN";
const char* const CPresetBrowserBar::kCmdSnapSouth = "FS";
const char* const CPresetBrowserBar::kCmdSnapEast = "FE";
// These lower-case forms are what a Shift-click sends; SnapSlotOfCommand maps them to the same
// slot as the upper-case forms.
const char* const CPresetBrowserBar::kCmdSnapWestAlt = "fw";
const char* const CPresetBrowserBar::kCmdSnapNorthAlt = "fn";
const char* const CPresetBrowserBar::kCmdSnapSouthAlt = "fs";
const char* const CPresetBrowserBar::kCmdSnapEastAlt = "fe";
const char* const CPresetBrowserBar::kCmdTools = "T";

namespace {
const juce::Colour kBarColour(140, 140, 140);
// Tint laid over the normal image on hover, drawn at kHoverOpacity.
const juce::Colour kHoverOverlay = juce::Colour(73, 219, 171).withAlpha(static_cast<juce::uint8>(108));
constexpr float kHoverOpacity = 0.8428f;

// Plain buttons only send a command. Store and Load buttons share a snapshot position, and Load is
// the variant shown once the slot is filled.
enum class Kind
{
    Plain,
    Store,
    Load,
};

struct ChildLayout
{
    int x, y, w, h;
    const char* normal;
    const char* pressed;
    const char* tooltip;
    const char* command;
    Kind kind;
};

// For each position, the Store row comes before its Load row, so the Load button is added later
// and sits in front when visible. Memory #1 sends "FW", which SnapSlotOfCommand maps to slot 3, so
// the memory numbers differ from the slot indices.
const ChildLayout kChildren[] = {
    {7, 5, 38, 23, "arrowprevious_png", "arrowpreviousdown_png", "Load previous preset from navigation history", "<",
     Kind::Plain},
    {44, 5, 38, 23, "arrownext_png", "arrownextdown_png", "Load next preset in navigation history", ">", Kind::Plain},
    {262, 5, 38, 23, "snap1_png", "snap1down_png", "Save current preset to snapshot memory #1", "FW", Kind::Store},
    {299, 5, 38, 23, "snap2_png", "snap2down_png", "Save current preset to snapshot memory #2", "FN", Kind::Store},
    {336, 5, 38, 23, "snap3_png", "snap3down_png", "Save current preset to snapshot memory #3", "FS", Kind::Store},
    {373, 5, 38, 23, "snap4_png", "snap4down_png", "Save current preset to snapshot memory #4", "FE", Kind::Store},
    {262, 5, 38, 23, "snap1on_png", "snap1down_png",
     "Load preset from snapshot memory #1 (press \"Shift\" key to save)", "FW", Kind::Load},
    {299, 5, 38, 23, "snap2on_png", "snap2down_png",
     "Load preset from snapshot memory #2 (press \"Shift\" key to save)", "FN", Kind::Load},
    {336, 5, 38, 23, "snap3on_png", "snap3down_png",
     "Load preset from snapshot memory #3 (press \"Shift\" key to save)", "FS", Kind::Load},
    {373, 5, 38, 23, "snap4on_png", "snap4down_png",
     "Load preset from snapshot memory #4 (press \"Shift\" key to save)", "FE", Kind::Load},
    {446, 2, 24, 24, "toola_png", "toola_png", "", "T", Kind::Plain},
    {521, 5, 38, 23, "map_png", "mapdown_png", "Show presets using a map", "SM", Kind::Plain},
    {558, 5, 38, 23, "columns_png", "columnsdown_png", "Show presets using a traditional list", "SL", Kind::Plain},
    {595, 5, 38, 23, "compassIcon_png", "compassIcondown_png", "Show preset morpher view", "SMo", Kind::Plain},
};

const juce::Rectangle<int> kNameFieldBounds(87, 7, 137, 19);
const char* const kNameFieldTooltip = "Current preset name";
// Shown until setPresetName is first called.
const char* const kNoPresetName = "<preset>";

// Only the upper-case forms count; buttonClicked tests the stored command before lowering it.
bool isSnapCommand(const juce::String& command)
{
    return command == "FW" || command == "FN" || command == "FS" || command == "FE";
}
}  // namespace

std::unique_ptr<juce::ImageButton> MakeBrowserButton(const juce::String& normal, const juce::String& pressed,
                                                     const juce::String& tooltip)
{
    auto button = std::make_unique<juce::ImageButton>();
    const juce::Image up = BrowserPicture(normal), down = BrowserPicture(pressed);
    // The images do not size the button; they rescale to bounds set later, keeping their
    // proportions. Hover uses the normal image with the overlay, and down uses the pressed image.
    button->setImages(false, true, true, up, 1.0f, juce::Colours::transparentBlack, up, kHoverOpacity, kHoverOverlay,
                      down, 1.0f, juce::Colours::transparentBlack);
    button->setTooltip(tooltip);
    return button;
}

CPresetBrowserBar::CPresetBrowserBar()
{
    for (const ChildLayout& child : kChildren)
    {
        // load is true only for Kind::Load rows, which getButton uses to tell apart the two
        // buttons of a snapshot position.
        Entry entry{MakeBrowserButton(child.normal, child.pressed, child.tooltip), child.command,
                    child.kind == Kind::Load};
        entry.button->setBounds(child.x, child.y, child.w, child.h);
        entry.button->addListener(this);
        const juce::String command(child.command);
        // Load buttons and the tools button start hidden; toggleAction can show only the load
        // buttons.
        if (child.kind == Kind::Load || command == kCmdTools)
            addChildComponent(*entry.button);
        else
            addAndMakeVisible(*entry.button);
        // The history buttons start disabled until the browser has back or forward entries.
        if (command == kCmdPrev || command == kCmdNext)
            entry.button->setEnabled(false);
        entries.push_back(std::move(entry));
    }

    nameField.setMultiLine(false);
    nameField.setReadOnly(true);
    nameField.setCaretVisible(false);
    nameField.setScrollbarsShown(false);
    nameField.setPopupMenuEnabled(false);
    nameField.setColour(juce::TextEditor::textColourId, juce::Colours::lime);
    nameField.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    nameField.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameField.setTooltip(kNameFieldTooltip);
    // The false argument means no change message is sent.
    nameField.setText(kNoPresetName, false);
    nameField.setBounds(kNameFieldBounds);
    addAndMakeVisible(nameField);

    setSize(kWidth, kHeight);
}

CPresetBrowserBar::~CPresetBrowserBar()
{
    // Each button unregisters here, before the entries that own the buttons are destroyed after
    // this body.
    for (Entry& entry : entries)
        entry.button->removeListener(this);
}

juce::Button* CPresetBrowserBar::getButton(const juce::String& command, bool load) const
{
    // Returns the first match, or null when none matches; no two table rows share both command and
    // load flag.
    for (const Entry& entry : entries)
        if (entry.command == command && entry.load == load)
            return entry.button.get();
    return nullptr;
}

void CPresetBrowserBar::enableAction(const juce::String& command, bool on)
{
    // Unknown commands are ignored. Only the store or plain variant changes its enabled state; a
    // snapshot position's load button is left as it was.
    const bool known = command == kCmdPrev || command == kCmdNext || command == kCmdShowMap || command == kCmdShowList
        || command == kCmdShowMorpher || command == kCmdTools || isSnapCommand(command);
    if (juce::Button* button = known ? getButton(command, false) : nullptr)
        button->setEnabled(on);
}

void CPresetBrowserBar::toggleAction(const juce::String& command, bool on)
{
    // Shows or hides a snapshot position's load button, covering or revealing the store button at
    // the same bounds; other commands do nothing.
    if (juce::Button* button = isSnapCommand(command) ? getButton(command, true) : nullptr)
        button->setVisible(on);
}

void CPresetBrowserBar::setPresetName(const juce::String& name)
{
    // The false argument means no change message is sent.
    nameField.setText(name, false);
}

void CPresetBrowserBar::paint(juce::Graphics& g)
{
    g.fillAll(kBarColour);
    // The background image is drawn over the fill and stretched to the bar's size, so the fill
    // shows only where the image leaves gaps.
    g.drawImage(BrowserPicture("tbbackground_png"), juce::Rectangle<float>(0, 0, kWidth, kHeight));
}

void CPresetBrowserBar::buttonClicked(juce::Button* button)
{
    // Finds the entry by button pointer; clicks from buttons not in the table are ignored.
    for (const Entry& entry : entries)
        if (entry.button.get() == button)
        {
            const bool shift = juce::ModifierKeys::getCurrentModifiers().isShiftDown();
            // For example, a Shift-click on memory #2 sends "fn", which differs from
            // SnapCommandOfSlot, so the browser saves. Without Shift, "FN" loads a filled slot or
            // saves into an empty one.
            sendActionMessage(isSnapCommand(entry.command) && shift ? entry.command.toLowerCase() : entry.command);
            return;
        }
}
