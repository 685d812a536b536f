/*
 * Draws a viewport's whole viewed component scaled to this component's size, with the visible area
 * marked over it. Pressing or dragging with the left button scrolls the viewport to centre on that
 * point. The navigator listens to the viewport and repaints on each change; scale() maps between
 * the two sizes.
 */
#include "ViewportNavigator.h"

const juce::Colour ViewportNavigator::kAreaColour = juce::Colours::red.withAlpha(0.35f);

namespace {
constexpr float kAreaOutline = 1.0f;
}

ViewportNavigator::ViewportNavigator(ObservableViewport* v)
{
    setViewport(v);
}

ViewportNavigator::~ViewportNavigator()
{
    // Unregisters so the viewport never calls a destroyed listener.
    setViewport(nullptr);
}

void ViewportNavigator::setViewport(ObservableViewport* v)
{
    if (viewport != nullptr)
        viewport->removeListener(this);
    viewport = v;
    if (viewport != nullptr)
        viewport->addListener(this);
    repaint();
}

juce::Point<float> ViewportNavigator::scale() const
{
    const juce::Component* viewed = viewport != nullptr ? viewport->getViewedComponent() : nullptr;
    // A zero scale tells callers there is nothing to map, and it keeps the division below from
    // dividing by a zero size.
    if (viewed == nullptr || viewed->getWidth() <= 0 || viewed->getHeight() <= 0)
        return {0.0f, 0.0f};
    return {static_cast<float>(getWidth()) / static_cast<float>(viewed->getWidth()),
            static_cast<float>(getHeight()) / static_cast<float>(viewed->getHeight())};
}

juce::Rectangle<float> ViewportNavigator::getVisibleAreaRectangle() const
{
    if (viewport == nullptr)
        return {};
    const juce::Point<float> s = scale();
    const juce::Rectangle<float> area = viewport->getViewArea().toFloat();
    // Example: a 200x100 navigator over a 1000x500 component gives a scale of 0.2; a view area at
    // (100, 50) sized 400x300 maps to (20, 10) sized 80x60.
    return {area.getX() * s.x, area.getY() * s.y, area.getWidth() * s.x, area.getHeight() * s.y};
}

void ViewportNavigator::centreViewOn(juce::Point<float> point)
{
    const juce::Point<float> s = scale();
    if (s.x <= 0.0f || s.y <= 0.0f)
        return;
    const juce::Rectangle<int> area = viewport->getViewArea();
    // With that scale and view area, a click at (50, 40) maps to (250, 200) in the component;
    // subtracting half the view size gives the position (50, 50).
    const int x = juce::roundToInt(point.x / s.x - static_cast<float>(area.getWidth()) / 2.0f);
    const int y = juce::roundToInt(point.y / s.y - static_cast<float>(area.getHeight()) / 2.0f);
    viewport->setViewPosition(x, y);  // the viewport keeps the position in range
}

void ViewportNavigator::viewportChanged(ObservableViewport&)
{
    repaint();
}

void ViewportNavigator::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
    juce::Component* viewed = viewport != nullptr ? viewport->getViewedComponent() : nullptr;
    if (viewed == nullptr || viewed->getWidth() <= 0 || viewed->getHeight() <= 0)
        return;
    {
        juce::Graphics::ScopedSaveState state(g);
        const juce::Point<float> s = scale();
        g.addTransform(juce::AffineTransform::scale(s.x, s.y));
        // Painted under the scale transform, so the component's own painting code draws the
        // miniature.
        viewed->paintEntireComponent(g, false);
    }
    const juce::Rectangle<float> area = getVisibleAreaRectangle();
    g.setColour(kAreaColour);
    g.fillRect(area);
    g.setColour(kAreaColour.withAlpha(1.0f));
    g.drawRect(area, kAreaOutline);
}

void ViewportNavigator::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        centreViewOn(e.position);
}

void ViewportNavigator::mouseDrag(const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        centreViewOn(e.position);
}
