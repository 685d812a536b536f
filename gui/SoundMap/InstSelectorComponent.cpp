/*
 * Builds the instrument filter: twelve labelled toggles, each with a type icon laid over its right
 * end, plus an all/none image-button pair stacked at one spot. Every click goes through
 * buttonClicked, which edits instrumentMask and then sends a synchronous change message, so
 * listeners read the new mask before the click returns. updateInstButtons keeps toggle states and
 * mask bits in step and sets states without notification, so writing a mask never re-enters
 * buttonClicked.
 */
#include "InstSelectorComponent.h"

#include "CMapLookAndFeel.h"
#include "InstSelectorImages.h"

namespace {
// One row per instrument type, in type order: the component name, tooltip, label and the icon name
// handed to PresetMapButton.
struct ToggleRow
{
    const char* component;
    const char* tooltip;
    const char* text;
    const char* icon;
};
const ToggleRow kToggles[kInstrumentTypeCount] = {
    {"none button", "Hide/Show Other Presets", "Other", "icn non"},
    {"pad button", "Hide/Show Pad Presets", "Pad", "icn pad"},
    {"bass button", "Hide/Show Bass Presets", "Bass", "icn bass"},
    {"lead button", "Hide/Show Lead Presets", "Lead", "icn lead"},
    {"EFX button", "Hide/Show EFX Presets", "EFX", "icn efx"},
    {"FM button", "Hide/Show FM Presets", "FM", "icn fm"},
    {"brass button", "Hide/Show Brass Presets", "Brass", "icn brass"},
    {"percussive button", "Hide/Show Percussive Presets", "Percussive", "icn perc"},
    {"sequence button", "Hide/Show Sequence/Arpeggiator Presets", "Sequence", "icn seq"},
    {"strings button", "Hide/Show Strings Presets", "Strings", "icn strings"},
    {"guitar button", "Hide/Show Guitar Presets", "Guitar", "icn guitar"},
    {"kbd button", "Hide/Show Keyboard Presets", "Keyboard", "icn kbd"},
};
constexpr int kWidth = 600, kHeight = 400;
// Each row sits kRowStep below the one before it, so type 3's toggle spans y 80..104 and its icon
// y 86..98. The icon is centred in that 24-pixel row at x 107..119, inside the toggle's 8..120.
constexpr int kToggleX = 8, kToggleY = 8, kRowStep = 24, kToggleWidth = 112, kToggleHeight = 24;
constexpr int kIconX = 107, kIconY = 14, kIconSize = 12;
// The all and none buttons share these bounds; noneButton's visibility decides which one is seen
// and clicked.
const juce::Rectangle<int> kAllNoneBounds(42, 307, 38, 23);

std::unique_ptr<juce::ImageButton> makeImageButton(const char* tooltip, const unsigned char* normal, int normalSize,
                                                   const unsigned char* pressed, int pressedSize)
{
    auto button = std::make_unique<juce::ImageButton>("new button");
    button->setTooltip(tooltip);
    // No hover image is given, and the pressed picture is the button-down image. Images rescale
    // with the button and keep their proportions.
    button->setImages(false, true, true, juce::ImageFileFormat::loadFrom(normal, static_cast<size_t>(normalSize)), 1.0f,
                      {}, {}, 1.0f, {}, juce::ImageFileFormat::loadFrom(pressed, static_cast<size_t>(pressedSize)),
                      1.0f, {});
    return button;
}
}  // namespace

CInstSelectorComponent::CInstSelectorComponent()
{
    allButton =
        makeImageButton("Select all instrument types", allImage, allImageSize, allPressedImage, allPressedImageSize);
    noneButton = makeImageButton("Unselect all instrument types", noneImage, noneImageSize, nonePressedImage,
                                 nonePressedImageSize);
    for (int t = 0; t < kInstrumentTypeCount; ++t)
    {
        auto toggle = std::make_unique<juce::ToggleButton>(kToggles[t].text);
        toggle->setName(kToggles[t].component);
        toggle->setTooltip(kToggles[t].tooltip);
        // Every type starts shown, matching instrumentMask's initial kAllInstruments.
        toggle->setToggleState(true, juce::dontSendNotification);
        toggle->setColour(juce::ToggleButton::textColourId, CMapLookAndFeel::kForeColor);
        if (t > 0)
            toggle->setExplicitFocusOrder(t);
        toggle->addListener(this);
        addAndMakeVisible(*toggle);
        toggles[t] = std::move(toggle);

        auto icon = std::make_unique<PresetMapButton>(kToggles[t].icon);
        icon->setType(t);
        // Clicks pass through the icon to the toggle beneath it, so the icon area still toggles
        // the type.
        icon->setInterceptsMouseClicks(false, false);
        addAndMakeVisible(*icon);
        icons[t] = std::move(icon);
    }
    allButton->addListener(this);
    noneButton->addListener(this);
    addAndMakeVisible(*allButton);
    addAndMakeVisible(*noneButton);  // above "all"
    setSize(kWidth, kHeight);
}

CInstSelectorComponent::~CInstSelectorComponent() = default;

void CInstSelectorComponent::updateInstButtons(int mask)
{
    for (int t = 0; t < kInstrumentTypeCount; ++t)
        toggles[t]->setToggleState((mask & (1 << t)) != 0, juce::dontSendNotification);
}

void CInstSelectorComponent::toggleClicked(int type, bool solo)
{
    // A shift-click keeps only this type: type 3 gives mask 0x8, and every other toggle is cleared
    // without notification.
    if (solo)
    {
        instrumentMask = 1u << type;
        updateInstButtons(static_cast<int>(instrumentMask));
    }
    else if (toggles[type]->getToggleState())
    {
        // On a plain click the toggle has already flipped itself, so the bit copies its new state.
        instrumentMask |= 1u << type;
    }
    else
    {
        instrumentMask &= ~(1u << type);
    }
    sendSynchronousChangeMessage();
}

void CInstSelectorComponent::buttonClicked(juce::Button* button)
{
    if (button == allButton.get())
    {
        instrumentMask = kAllInstruments;
        updateInstButtons(static_cast<int>(instrumentMask));
        // Once shown, none covers all, so the next click at that spot unselects every type; the
        // none branch hides it again and uncovers all.
        noneButton->setVisible(true);
        sendSynchronousChangeMessage();
        return;
    }
    if (button == noneButton.get())
    {
        instrumentMask = 0;
        updateInstButtons(0);
        noneButton->setVisible(false);
        sendSynchronousChangeMessage();
        return;
    }
    for (int t = 0; t < kInstrumentTypeCount; ++t)
        if (button == toggles[t].get())
        {
            // Holding Shift at the time of the click makes it a solo click.
            toggleClicked(t, juce::ModifierKeys::getCurrentModifiers().isShiftDown());
            return;
        }
}

void CInstSelectorComponent::updateInst(int type, bool shown)
{
    // Types outside 0..11 are ignored, so the arrays are never indexed out of range.
    if (type < 0 || type >= kInstrumentTypeCount)
        return;
    toggles[type]->setToggleState(shown, juce::dontSendNotification);
    // toggleClicked reads the state just set, so the mask follows `shown`, and listeners are told
    // even when nothing changed.
    toggleClicked(type, false);
}

void CInstSelectorComponent::paint(juce::Graphics& g)
{
    g.fillAll(CMapLookAndFeel::kBackColor);
}

void CInstSelectorComponent::resized()
{
    for (int t = 0; t < kInstrumentTypeCount; ++t)
    {
        toggles[t]->setBounds(kToggleX, kToggleY + kRowStep * t, kToggleWidth, kToggleHeight);
        icons[t]->setBounds(kIconX, kIconY + kRowStep * t, kIconSize, kIconSize);
    }
    allButton->setBounds(kAllNoneBounds);
    noneButton->setBounds(kAllNoneBounds);
}
