// The static JUCE library links and works without a display.
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

TEST(JuceStatic, DrawsIntoAnImageWithoutADisplay)
{
    juce::Image image(juce::Image::ARGB, 8, 8, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::red);
    }
    EXPECT_EQ(image.getPixelAt(3, 3), juce::Colours::red);
}

TEST(JuceStatic, StringsAreLocaleIndependent)
{
    EXPECT_EQ(juce::String(1.5).toStdString(), "1.5");
}
