/*
 * Draws the overlay shown during a morph drag. init adds it to the view hidden, start fits it to
 * the view and shows it, update moves the current point and stop hides it again. paint draws one
 * red arrow for each slot whose bit is set in the mask, then the green arrow from the press point;
 * every arrow ends at the current point.
 */
#include "MorpherArrowsComponent.h"

const juce::Colour kMorphSlotArrowColour = juce::Colours::red;
const juce::Colour kMorphPressArrowColour = juce::Colour(0, 255, 0);
const juce::Colour kMorphLastArrowColour = juce::Colours::cyan;

namespace {
constexpr float kHeadWidth = 8.0f;
constexpr float kHeadLength = 10.0f;
constexpr float kTailStart = 0.49f;  // the second line starts just before the head's tip
constexpr float kOverlayThickness = 1.0f;
}  // namespace

CMorpherArrowsComponent::CMorpherArrowsComponent()
{
    // Clicks pass through to the view below, whose mouse handlers drive the morph.
    setInterceptsMouseClicks(false, false);
}

void CMorpherArrowsComponent::init(juce::Component* view, const CMorphSlot* slotArray)
{
    slots = slotArray;
    setVisible(false);
    view->addChildComponent(this);
}

void CMorpherArrowsComponent::start(juce::Point<float> press, int slotMask)
{
    // Resized on each start so it covers the view at its present size.
    if (auto* view = getParentComponent())
        setBounds(view->getLocalBounds());
    mask = slotMask;
    pressPoint = currentPoint = press;
    setVisible(true);
    repaint();
}

void CMorpherArrowsComponent::update(juce::Point<float> point)
{
    currentPoint = point;
    repaint();
}

void CMorpherArrowsComponent::stop()
{
    setVisible(false);
}

void CMorpherArrowsComponent::drawArrow(juce::Graphics& g, float x1, float y1, float x2, float y2, float thickness)
{
    const juce::Point<float> from(x1, y1), to(x2, y2);
    const juce::Point<float> middle = from + (to - from) * 0.5f;
    g.drawArrow(juce::Line<float>(from, middle), thickness, kHeadWidth, kHeadLength);
    g.drawLine(juce::Line<float>(from + (to - from) * kTailStart, to), thickness);
}

void CMorpherArrowsComponent::paint(juce::Graphics& g)
{
    // Before init there are no slots, so only the green arrow is drawn.
    if (slots != nullptr)
    {
        g.setColour(kMorphSlotArrowColour);
        for (int k = 0; k < kMorphSlotCount; ++k)
            if ((mask & (1 << k)) != 0)
                drawArrow(g, slots[k].x, slots[k].y, currentPoint.x, currentPoint.y, kOverlayThickness);
    }
    g.setColour(kMorphPressArrowColour);
    drawArrow(g, pressPoint.x, pressPoint.y, currentPoint.x, currentPoint.y, kOverlayThickness);
}
