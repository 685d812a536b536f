/*
 * Builds the generation settings panel from a four-row table: each row gets a label and a 0..10
 * horizontal slider, one row step below the last. Weights are read and written only through
 * sliderFor, which walks the same table, so a row's key and its slider share the table index. The
 * OK button closes whichever DialogWindow encloses the panel, with kSettingsAccepted as the
 * result.
 */
#include "MapBuilderSettings.h"

namespace {
struct Row
{
    const char* label;
    const char* sliderName;
    const char* key;
};

// Sized by kRowCount, so the table's indexes line up with the labels and sliders arrays.
const Row kRows[MapBuilderSettings::kRowCount] = {
    {"Instrument Weight:", "slider inst", "Inst"},
    {"Attributes Weight:", "slider attribs", "Att"},
    {"Parameters Weight:", "slider params", "Par"},
    {"Matrix Weight:", "slider matrix", "Matx"},
};

const juce::Colour kPanelColour(41, 43, 42);
const juce::Colour kTextColour(220, 224, 223);
constexpr float kLabelFontHeight = 15.0f;
constexpr int kLabelX = 8, kLabelWidth = 150, kSliderX = 184, kSliderWidth = 280;
constexpr int kRowTop = 8, kRowStep = 24, kRowHeight = 24;
constexpr int kValueBoxWidth = 80, kValueBoxHeight = 20;
constexpr double kWeightMax = 10.0;
const juce::Rectangle<int> kOkBounds(209, 144, 150, 24);
}  // namespace

MapBuilderSettings::MapBuilderSettings()
{
    // Being opaque is backed by paint filling the whole panel.
    setOpaque(true);
    for (int i = 0; i < kRowCount; ++i)
    {
        auto label = std::make_unique<juce::Label>(juce::String(), kRows[i].label);
        label->setFont(juce::Font(kLabelFontHeight));
        label->setJustificationType(juce::Justification::centredLeft);
        label->setColour(juce::Label::textColourId, kTextColour);
        label->setEditable(false);
        // Row i sits at y = 8 + 24 * i, so the fourth row (i = 3) is at y = 80.
        label->setBounds(kLabelX, kRowTop + i * kRowStep, kLabelWidth, kRowHeight);
        addAndMakeVisible(*label);
        labels[i] = std::move(label);

        auto slider = std::make_unique<juce::Slider>(kRows[i].sliderName);
        slider->setSliderStyle(juce::Slider::LinearHorizontal);
        // An interval of 0 makes the slider continuous.
        slider->setRange(0.0, kWeightMax, 0.0);
        slider->setTextBoxStyle(juce::Slider::TextBoxRight, false, kValueBoxWidth, kValueBoxHeight);
        slider->setBounds(kSliderX, kRowTop + i * kRowStep, kSliderWidth, kRowHeight);
        addAndMakeVisible(*slider);
        sliders[i] = std::move(slider);
    }
    okButton.setColour(juce::TextButton::buttonColourId, kPanelColour);
    okButton.setColour(juce::TextButton::textColourOffId, kTextColour);
    okButton.setBounds(kOkBounds);
    okButton.onClick = [this] {
        // Without an enclosing DialogWindow the click does nothing.
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->exitModalState(kSettingsAccepted);
    };
    addAndMakeVisible(okButton);
    setSize(kWidth, kHeight);
}

MapBuilderSettings::~MapBuilderSettings() = default;

juce::Slider* MapBuilderSettings::sliderFor(const juce::String& key) const
{
    for (int i = 0; i < kRowCount; ++i)
        if (key == kRows[i].key)
            return sliders[i].get();
    return nullptr;
}

void MapBuilderSettings::setWeight(const juce::String& key, float value)
{
    if (juce::Slider* slider = sliderFor(key))
        slider->setValue(value, juce::dontSendNotification);
}

float MapBuilderSettings::getWeight(const juce::String& key) const
{
    const juce::Slider* slider = sliderFor(key);
    return slider != nullptr ? static_cast<float>(slider->getValue()) : 0.0f;
}

void MapBuilderSettings::paint(juce::Graphics& g)
{
    g.fillAll(kPanelColour);
}
