// Every control kind on one panel, rendered to a PNG file and read back: each
// shows the filmstrip frame its value asks for.
#include "ControlsFixture.h"

#include <filesystem>

using namespace toolkit_test;

namespace {

// Knob, switch and slider all follow parameter 30, so one automated value per row drives all
// three, while the kick button, lamp and button show fixed frames. Each row is rendered to a PNG
// file and read back.
TEST_F(ControlsTest, EachKindRendersItsFrameInAPng)
{
    // Strip 900 holds ten 40 x 40 frames, loaded with its green border made transparent.
    AKnobStyle knobStyle(BitmapManager::getTransparentBitmap(900), 40, 40, 10, true, nullptr);
    // Same geometry as verticalStyle in the gesture tests: a 20 x 88 slot, a 20 x 20 handle, 68
    // pixels of travel, and 0 steps, so it is continuous.
    ASliderStyle sliderStyle(nullptr, BitmapManager::getBitmap(901), 20, 88, 0, 0, 20, 20, 68, 0, nullptr);
    ASwitchStyle switchStyle(BitmapManager::getBitmap(901), 20, 20, 4, true, nullptr);
    ASwitchStyle twoStyle(BitmapManager::getBitmap(901), 20, 20, 2, true, nullptr);
    AButtonStyle buttonStyle(BitmapManager::getBitmap(901), 20, 20, nullptr, nullptr);

    struct Row
    {
        float value;
        int knobFrame, switchFrame, sliderDown;
    };
    // The expected numbers fit a knob frame of value x 9 rounded (0.3 gives 2.7, so frame 3), a
    // switch frame of value x 4 cut down (0.55 gives 2.2, so 2), and a handle offset of 68 x (1 -
    // value) cut down (0.3 gives 47.6, so 47).
    const Row rows[] = {{0.0f, 0, 0, 68}, {0.3f, 3, 1, 47}, {0.55f, 5, 2, 30}, {1.0f, 9, 3, 0}};

    auto* knob = new AKnob(&knobStyle, ed.instrument.get(), 30, -1, true);
    knob->setLocation(10, 10);
    auto* sw = new ASwitch(&switchStyle, ed.instrument.get(), 30, true);
    sw->setLocation(60, 10);
    auto* slider = new ASlider(&sliderStyle, ed.instrument.get(), 30, true);
    slider->setLocation(90, 10);
    // Parameter 31 is never set in the loop, so the kick button stays released.
    auto* kick = new AKickButton(&twoStyle, ed.instrument.get(), 31);
    kick->setLocation(120, 10);
    auto* lamp = new ALamp(&twoStyle);
    lamp->setLocation(150, 10);
    auto* button = new AButton(&buttonStyle, ed.instrument.get());
    button->setLocation(180, 10);
    for (AComponent* c : std::initializer_list<AComponent*>{knob, sw, slider, kick, lamp, button})
        ed.panel->addComponent(c);
    // Set once before the loop, so the lamp and button pixels must not change from row to row.
    lamp->setValue(1);
    button->setStatus(1);

    const auto path = std::filesystem::temp_directory_path() / "vyr-controls.png";
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.value);
        ed.plugin->setParameterAutomated(30, row.value);
        // The idle lets the editor take up the plug-in's new value and redraw before the picture
        // is written.
        ed.idle();
        ASSERT_TRUE(ed.window->writePng(path.string()));
        const juce::Image png = juce::ImageFileFormat::loadFrom(juce::File(path.string()));
        ASSERT_TRUE(png.isValid());
        auto at = [&](int x, int y) { return drawing::fromJuce(png.getPixelAt(x, y)); };
        // Each probe lies inside its control's frame border: the knob at (10, 10) is 40 wide, so
        // (30, 30) is its centre. The slider's probe is the slot top 10, plus the handle offset,
        // plus half the 20-pixel handle.
        EXPECT_EQ(at(30, 30), frameColour(row.knobFrame));
        EXPECT_EQ(at(70, 20), frameColour(row.switchFrame));
        EXPECT_EQ(at(100, 10 + row.sliderDown + 10), frameColour(0));
        EXPECT_EQ(at(130, 20), frameColour(1)) << "a released kick button shows frame 1";
        EXPECT_EQ(at(160, 20), frameColour(1)) << "a lit lamp";
        EXPECT_EQ(at(190, 20), frameColour(1)) << "a selected button";
    }
    // The same temporary file is rewritten on each row and removed once at the end.
    std::filesystem::remove(path);
}
}  // namespace
