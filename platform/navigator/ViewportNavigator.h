// A small picture of a viewport's whole viewed component with the visible
// area marked by a translucent red rectangle; dragging the rectangle with
// the left button scrolls the viewport.
//
// Threads: message thread.
#pragma once

#include "ObservableViewport.h"

class ViewportNavigator : public juce::Component, public ObservableViewport::Listener
{
public:
    /// Follows `viewport` (not owned; may be null and attached later).
    explicit ViewportNavigator(ObservableViewport* viewport = nullptr);
    ~ViewportNavigator() override;

    void setViewport(ObservableViewport* viewport);
    ObservableViewport* getViewport() const { return viewport; }

    /// The viewport's visible area in this component's pixels.
    juce::Rectangle<float> getVisibleAreaRectangle() const;
    /// Scrolls the viewport so the visible area's centre lies under `point`
    /// (this component's pixels).
    void centreViewOn(juce::Point<float> point);

    void viewportChanged(ObservableViewport& viewport) override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

    static const juce::Colour kAreaColour;

private:
    /// This component's size over the viewed component's size, per axis.
    juce::Point<float> scale() const;

    ObservableViewport* viewport = nullptr;
};
