// The "Generation settings" panel: one slider per weight of the feature
// vector ("Inst", "Att", "Par", "Matx") and an "OK" button that closes the
// enclosing dialog with kSettingsAccepted.
//
// Threads: GUI thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MapBuilderSettings : public juce::Component
{
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 220;
    /// Result of the dialog when "OK" closed it.
    static constexpr int kSettingsAccepted = 1234;
    static constexpr int kRowCount = 4;

    MapBuilderSettings();
    ~MapBuilderSettings() override;

    /// Keys "Inst", "Att", "Par", "Matx"; any other key: nothing.
    void setWeight(const juce::String& key, float value);
    /// 0 for any other key.
    float getWeight(const juce::String& key) const;

    void paint(juce::Graphics& g) override;

private:
    juce::Slider* sliderFor(const juce::String& key) const;

    std::unique_ptr<juce::Label> labels[kRowCount];
    std::unique_ptr<juce::Slider> sliders[kRowCount];
    juce::TextButton okButton{"OK"};
};
