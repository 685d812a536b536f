/*
 * Fills the toolkit's style tables from fixed rows of bitmap numbers and sizes, one style per row
 * in row order. It also adds the editor's rules to the base GuiInterface: parameter echoes mark
 * the preset modified, presetClean clears the mark, and played notes go to the keyboard listener.
 * Each listener call is skipped while no listener is set.
 */
#include "Vyr7391GuiInterface.h"

#include "GuiParameters.h"

namespace {

// Bitmap number 0 stands for no picture, so shadows listed as 0 get a null bitmap without a
// lookup.
CBitmap* picture(int number)
{
    return number > 0 ? BitmapManager::getTransparentBitmap(number) : nullptr;
}

// One slider style per row; travel and steps pass unchanged to the style constructor, and the
// flags are set on the style afterwards.
struct SliderRow
{
    int handle, shadow, width, height, handleWidth, handleHeight, travel, steps;
    bool horizontal, clickSteps;
};

// Row i becomes slider style i, so reordering rows renumbers the styles the panels refer to.
constexpr SliderRow kSliders[Vyr7391GuiInterface::kSliderStyleCount] = {
    {2002, 2003, 17, 81, 17, 13, 68, 0, false, false}, {2004, 2005, 82, 21, 17, 21, 65, 0, true, false},
    {2004, 2005, 67, 21, 17, 21, 50, 0, true, false},  {2006, 2007, 18, 78, 18, 18, 60, 0, false, false},
    {2008, 2009, 16, 79, 16, 19, 60, 0, false, false}, {2010, 2011, 17, 78, 17, 18, 60, 0, false, false},
    {2022, 2023, 17, 86, 17, 18, 68, 0, false, false}, {2012, 2013, 17, 86, 17, 18, 68, 0, false, false},
    {2014, 2015, 17, 86, 17, 18, 68, 0, false, false}, {2016, 2017, 21, 86, 21, 18, 68, 0, false, false},
    {2018, 2019, 21, 86, 21, 18, 68, 0, false, false}, {2020, 2021, 12, 86, 12, 18, 68, 0, false, false},
    {2102, 2103, 14, 9, 11, 9, 4, 2, true, true},      {2100, 2101, 18, 14, 9, 11, 6, 2, false, true},
    {2100, 2101, 22, 40, 9, 11, 28, 5, false, false},  {2106, 2107, 14, 9, 11, 9, 4, 2, true, true},
    {2104, 2105, 18, 18, 9, 11, 6, 2, false, true},    {2104, 2105, 18, 36, 9, 11, 21, 3, false, true},
    {2104, 2105, 18, 38, 9, 11, 27, 3, false, true},   {2104, 2105, 15, 40, 9, 11, 28, 5, false, true},
};

struct KnobRow
{
    int strip, shadow, width, height, frames;
    bool circular, reversed, clickSteps, spring;
};

constexpr int kKnobFrames = 64;

// Rows with shadow 0 build knobs without a shadow; the last row is a two-frame knob with click
// stepping.
constexpr KnobRow kKnobs[Vyr7391GuiInterface::kKnobStyleCount] = {
    {3001, 3010, 47, 38, kKnobFrames, true, false, false, false},
    {3002, 3011, 27, 24, kKnobFrames, true, false, false, false},
    {3003, 3012, 24, 23, kKnobFrames, true, false, false, false},
    {3004, 3013, 22, 22, kKnobFrames, true, false, false, false},
    {3007, 0, 46, 39, kKnobFrames, true, false, false, true},
    {3008, 0, 22, 40, kKnobFrames, false, true, false, false},
    {3009, 0, 25, 59, kKnobFrames, false, false, false, false},
    {4014, 0, 16, 24, 2, false, false, true, false},
};

struct SwitchRow
{
    int strip, shadow, width, height;
    bool reversed;
};

// Every switch style is built as a two-frame strip.
constexpr int kSwitchFrames = 2;

constexpr SwitchRow kSwitches[Vyr7391GuiInterface::kSwitchStyleCount] = {
    {4011, 4012, 24, 33, true}, {4100, 0, 11, 11, false}, {4101, 0, 11, 11, false}, {4014, 0, 16, 24, false},
    {4018, 0, 12, 13, false},   {4019, 0, 12, 13, false}, {4020, 0, 12, 13, false}, {4021, 0, 12, 13, false},
    {4022, 0, 21, 5, false},    {4023, 0, 13, 13, true},  {4024, 0, 17, 26, false}, {4025, 0, 17, 26, false},
    {4026, 0, 17, 26, false},
};

constexpr int kJackSize = 19;
constexpr int kModulationJackSize = 20;
constexpr int kModulationJackFrames = 64;
constexpr int kDummyPlugBitmap = 9000;
constexpr int kModulationJackBitmap = 9002;

constexpr int kCurveButtonBitmap = 4500;
constexpr int kButtonSize = 20;
/// A button whose size comes from its bitmap: the width, half the height.
constexpr int kSizeFromBitmap = -1;
// Only the bitmap and the disabled bitmap are read; the style field is not. Their positions come
// from being appended last, which with 14 styles puts them at 12 and 13.
struct DisabledButton
{
    int style, bitmap, disabled;
};
constexpr DisabledButton kDisabledButtons[] = {{12, 4513, 4514}, {13, 4515, 4516}};

}  // namespace

// The base fan-out runs first, so receptors get the value before the mark changes. Only indices up
// to kLastModifyingParameter count, and pitch bend is excepted.
void Vyr7391GuiInterface::setParameter(int index, float value)
{
    GuiInterface::setParameter(index, value);
    if (index <= vyr_editor::kLastModifyingParameter && index != vyr_editor::kPitchBendParameter
        && modifListener_ != nullptr)
        modifListener_->presetModified();
}

void Vyr7391GuiInterface::presetClean()
{
    if (modifListener_ != nullptr)
        modifListener_->presetClean();
}

void Vyr7391GuiInterface::sendNoteOn(int note)
{
    if (keyboardListener_ != nullptr)
        keyboardListener_->noteOn(note);
}

void Vyr7391GuiInterface::sendNoteOff(int note)
{
    if (keyboardListener_ != nullptr)
        keyboardListener_->noteOff(note);
}

void Vyr7391GuiInterface::CreateSliderStyles()
{
    // The vector is reserved once for the whole table; each style's flags are then set through
    // back() right after its emplace_back.
    sliderStyles.reserve(kSliderStyleCount);
    for (const SliderRow& r : kSliders)
    {
        sliderStyles.emplace_back(nullptr, picture(r.handle), r.width, r.height, r.handleWidth, r.handleHeight, 0, 0,
                                  r.travel, r.steps, picture(r.shadow));
        sliderStyles.back().horizontal = r.horizontal;
        sliderStyles.back().clickStep = r.clickSteps;
    }
}

void Vyr7391GuiInterface::CreateKnobStyles()
{
    knobStyles.reserve(kKnobStyleCount);
    for (const KnobRow& r : kKnobs)
    {
        knobStyles.emplace_back(picture(r.strip), r.width, r.height, r.frames, true, picture(r.shadow));
        AKnobStyle& s = knobStyles.back();
        s.circularAllowed = r.circular;
        s.reversed = r.reversed;
        s.clickStep = r.clickSteps;
        s.springReturn = r.spring;
    }
}

void Vyr7391GuiInterface::CreateSwitchStyles()
{
    switchStyles.reserve(kSwitchStyleCount);
    for (const SwitchRow& r : kSwitches)
    {
        switchStyles.emplace_back(picture(r.strip), r.width, r.height, kSwitchFrames, true, picture(r.shadow));
        switchStyles.back().reversed = r.reversed;
    }
}

void Vyr7391GuiInterface::CreateConnectorStyles()
{
    connectorStyles.reserve(kConnectorStyleCount);
    // Style 0 is the output jack, style 1 the input jack with the dummy plug bitmap, and style 2
    // the 64-frame modulation jack; the two plain jacks have no bitmap of their own.
    connectorStyles.emplace_back(nullptr, kJackSize, kJackSize, true);  // outputs
    connectorStyles.emplace_back(nullptr, kJackSize, kJackSize, true);  // inputs
    connectorStyles.back().plugBitmap = picture(kDummyPlugBitmap);
    connectorStyles.emplace_back(picture(kModulationJackBitmap), kModulationJackSize, kModulationJackSize, true,
                                 kModulationJackFrames);
}

void Vyr7391GuiInterface::CreateButtonStyles()
{
    buttonStyles.reserve(kButtonStyleCount);
    // Style 0 takes its size from bitmap kCurveButtonBitmap; the plain styles after it use the
    // following bitmap numbers at kButtonSize square.
    buttonStyles.emplace_back(picture(kCurveButtonBitmap), kSizeFromBitmap, kSizeFromBitmap, nullptr, nullptr);
    // With 14 styles and 2 disabled rows, plain is 12, so the loop adds styles 1 to 11.
    const int plain = kButtonStyleCount - static_cast<int>(std::size(kDisabledButtons));
    for (int i = 1; i < plain; ++i)
        buttonStyles.emplace_back(picture(kCurveButtonBitmap + i), kButtonSize, kButtonSize, nullptr, nullptr);
    for (const DisabledButton& b : kDisabledButtons)
        buttonStyles.emplace_back(picture(b.bitmap), kButtonSize, kButtonSize, nullptr, picture(b.disabled));
}
