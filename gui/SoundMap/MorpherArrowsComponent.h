// The transparent overlay of a morph view while the mouse is down: red
// arrows from every filled slot's point to the mouse, and a green one from
// the press point to the mouse. It never takes mouse events.
//
// Threads: GUI thread.
#pragma once

#include "Morphing.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CMorpherArrowsComponent : public juce::Component
{
public:
    CMorpherArrowsComponent();

    /// Adds itself to `view` as a hidden child; `slots` (four) give the points.
    void init(juce::Component* view, const CMorphSlot* slots);
    /// Covers the view, shows itself, press and current point = `press`.
    void start(juce::Point<float> press, int mask);
    /// Moves the current point and repaints.
    void update(juce::Point<float> point);
    void stop();

    void paint(juce::Graphics& g) override;

    /// An arrow from (x1, y1) with its head (width 8, length 10) at the
    /// midpoint, then a line from 49 % of the way on to (x2, y2).
    static void drawArrow(juce::Graphics& g, float x1, float y1, float x2, float y2, float thickness);

    juce::Point<float> getPressPoint() const { return pressPoint; }
    juce::Point<float> getCurrentPoint() const { return currentPoint; }
    int getMask() const { return mask; }

private:
    const CMorphSlot* slots = nullptr;
    int mask = 0;
    juce::Point<float> pressPoint, currentPoint;
};

/// Colours of the morph arrows.
extern const juce::Colour kMorphSlotArrowColour;   ///< slot point to mouse
extern const juce::Colour kMorphPressArrowColour;  ///< press point to mouse
extern const juce::Colour kMorphLastArrowColour;   ///< the last drag, under the view
