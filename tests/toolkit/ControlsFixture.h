// Controls on a headless editor: test filmstrips whose frame i is filled
// with a colour that tells the frame, and a call log of the plug-in in text.
#pragma once

#include "AButton.h"
#include "AKnob.h"
#include "APopups.h"
#include "ASlider.h"
#include "ASwitch.h"
#include "ToolkitFixture.h"

#include <cstdio>

namespace toolkit_test {

/// The colour of frame i of a test filmstrip (never the transparent green).
inline CColor frameColour(int i)
{
    return CColor{static_cast<unsigned char>(20 + 10 * i), 40, static_cast<unsigned char>(200 - 10 * i), 255};
}

/// Registers a filmstrip of frames w x h under number id; a one-pixel green
/// (transparent) border marks what transparency removes.
inline void registerStrip(int id, int w, int h, int frames)
{
    drawing::bitmaps::registerSource(id, [w, h, frames](int) {
        juce::Image image(juce::Image::ARGB, w, h * frames, true, juce::SoftwareImageType());
        for (int i = 0; i < frames; ++i)
        {
            image.clear({0, i * h, w, h}, juce::Colour(0, 255, 0));
            image.clear({1, i * h + 1, w - 2, h - 2}, drawing::toJuce(frameColour(i)));
        }
        return image;
    });
}

class ControlsTest : public ::testing::Test
{
protected:
    ControlsTest()
        : ed(800, 600, 800, 600)
    {
        registerStrip(900, 40, 40, 10);
        registerStrip(901, 20, 20, 4);
        registerStrip(902, 10, 10, 1);
        BitmapManager::regist();
    }
    ~ControlsTest() override
    {
        ed.panel->removeDeleteAllComponents();
        BitmapManager::unregist();
        drawing::bitmaps::clearSources();
    }
    /// The plug-in's calls since the last look, as text.
    std::vector<std::string> calls()
    {
        std::vector<std::string> out;
        for (const auto& c : ed.plugin->calls)
        {
            char text[64];
            if (c.what == "set")
                std::snprintf(text, sizeof text, "set %d %.3f", c.index, c.value);
            else
                std::snprintf(text, sizeof text, "%s %d", c.what.c_str(), c.index);
            out.push_back(text);
        }
        ed.plugin->calls.clear();
        return out;
    }
    CColor pixel(int x, int y) { return drawing::fromJuce(ed.window->getBackBuffer().getPixelAt(x, y)); }

    drawing::ManualClock clock;
    HeadlessEditor ed;
};

}  // namespace toolkit_test
