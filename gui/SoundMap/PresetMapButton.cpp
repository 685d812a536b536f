/*
 * Makes the six marker shapes once per process and paints a preset marker. The type's shape is
 * fitted inside the bounds and filled white when hovered over an enabled button, else with a
 * radial gradient from the type's highlight colour to its colour. It is then stroked red when
 * toggled on and grey otherwise. Clicks do not toggle the state; the owner sets it.
 */
#include "PresetMapButton.h"

#include "InstrumentTypes.h"

#include "patterns/ModuleStatics.h"

#include <algorithm>

namespace {
constexpr float kDesign = 16.0f;  // side of the design square
constexpr float kBarTop = 5.0f, kBarHeight = 11.0f;
constexpr float kMaxOutline = 2.0f;      // outline thickness at most
constexpr float kOutlinePerSide = 8.0f;  // thickness = side / 8 below that
constexpr float kPressedInset = 1.5f;
// The gradient's outer point sits at 1.1 times the width and height, so the base colour is reached
// just past the bottom-right corner.
constexpr float kGradientEnd = 1.1f;
const juce::Colour kOutlineOff(76, 76, 76);

std::vector<juce::Path> makeShapes()
{
    // Indices follow the shape order that getShape wraps over; the bar is shorter than the square,
    // so fitting it keeps it flat.
    std::vector<juce::Path> shapes(PathCreator::kShapeCount);
    shapes[0].addEllipse(0, 0, kDesign, kDesign);
    shapes[1].addRectangle(0, 0, kDesign, kDesign);
    shapes[2].addTriangle(0, 0, kDesign, 0, kDesign / 2, kDesign);
    shapes[3].addTriangle(0, kDesign, kDesign, kDesign, kDesign / 2, 0);
    shapes[4].startNewSubPath(kDesign / 2, 0);
    shapes[4].lineTo(kDesign, kDesign / 2);
    shapes[4].lineTo(kDesign / 2, kDesign);
    shapes[4].lineTo(0, kDesign / 2);
    shapes[4].closeSubPath();
    shapes[5].addRectangle(0, kBarTop, kDesign, kBarHeight);
    return shapes;
}

juce::Colour typeColour(const InstrumentColour& c)
{
    return juce::Colour(c.r, c.g, c.b).withAlpha(PresetMapButton::kColourOpacity);
}
}  // namespace

const juce::Path& PathCreator::getShape(int index)
{
    // Kept until the module's end (ModuleStatics.h): made at the first draw,
    // after the plug-in's exit handler was registered, it would go before
    // that handler ran.
    static const auto& shapes = vyr::ModuleStatics::adopt(new std::vector<juce::Path>(makeShapes()));
    // Wraps any index into 0..5, negatives too: -1 gives ((-1 % 6) + 6) % 6 = 5, and 7 gives 1.
    return shapes[static_cast<size_t>(((index % kShapeCount) + kShapeCount) % kShapeCount)];
}

PresetMapButton::PresetMapButton(const CPresetCacheEntry* e, int t)
    : juce::ShapeButton(e != nullptr ? juce::String(e->name) : juce::String(), juce::Colours::grey,
                        juce::Colours::white, juce::Colours::grey)
    , type(ValidInstrumentType(t))
{
    // The toggle state marks highlighted presets and is set by the owner, so a click must not flip
    // it.
    setClickingTogglesState(false);
    init(e);
}

PresetMapButton::PresetMapButton(const juce::String& name)
    : juce::ShapeButton(name, juce::Colours::grey, juce::Colours::white, juce::Colours::grey)
{
    setClickingTogglesState(false);
    init(nullptr);
}

void PresetMapButton::init(const CPresetCacheEntry* e)
{
    entry = e;
    if (entry != nullptr)
        setTooltip(juce::String(entry->name));
    setSize(kMarkerSize, kMarkerSize);
}

void PresetMapButton::setType(int newType)
{
    type = ValidInstrumentType(newType);
    repaint();
}

void PresetMapButton::setBoundsFast(int x, int y, int width, int height)
{
    setBounds(x, y, std::max(0, width), std::max(0, height));
}

void PresetMapButton::paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    paintMarker(g, isMouseOver, isButtonDown);
}

juce::Colour PresetMapButton::getMarkerColour() const
{
    return typeColour(sColorTable[type]);
}

void PresetMapButton::paintMarker(juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const juce::Colour colour = typeColour(sColorTable[type]);
    // Below one pixel wide the gradient's centre and outer point lie less than a pixel apart, so a
    // flat colour is used instead.
    if (isMouseOver && isEnabled())
        g.setColour(juce::Colours::white);
    else if (w < 1.0f)
        g.setColour(colour);
    else
        g.setGradientFill(juce::ColourGradient(typeColour(sHiColorTable[type]), w / 2, h / 2, colour, kGradientEnd * w,
                                               kGradientEnd * h, true));

    // For a 16-pixel marker r is 2 and o is 1, so the shape fits (1, 1, 13, 13) and the 2-pixel
    // stroke spans 0..15; pressed, o grows to 2.5 and the shape shrinks inward.
    const float r = std::min(kMaxOutline, w / kOutlinePerSide);
    float o = r / 2;
    if (isButtonDown && isEnabled())
        o += kPressedInset;
    // A copy, so the shared path stays untransformed.
    juce::Path shape = getShape(type);
    shape.applyTransform(shape.getTransformToScaleToFit(o, o, w - o - r, h - o - r, true));
    g.fillPath(shape);
    if (r > 0.0f)
    {
        g.setColour(getToggleState() ? juce::Colours::red : kOutlineOff);
        g.strokePath(shape, juce::PathStrokeType(r, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
    }
}
