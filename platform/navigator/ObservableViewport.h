// A viewport that tells its listeners when its visible area or its viewed
// component changes, so a navigator can follow it.
//
// Threads: message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ObservableViewport : public juce::Viewport
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /// The visible area moved or resized, or the viewed component changed.
        virtual void viewportChanged(ObservableViewport& viewport) = 0;
    };

    using juce::Viewport::Viewport;
    ~ObservableViewport() override;

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    void visibleAreaChanged(const juce::Rectangle<int>& newVisibleArea) override;
    void viewedComponentChanged(juce::Component* newComponent) override;

private:
    void notify();

    std::vector<Listener*> listeners;
};
