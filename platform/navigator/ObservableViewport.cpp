/*
 * Keeps a list of listener pointers, which it does not own and holds without duplicates, and tells
 * each listener whenever the viewport's visible area or viewed component changes.
 */
#include "ObservableViewport.h"

#include <algorithm>

ObservableViewport::~ObservableViewport() = default;

void ObservableViewport::addListener(Listener* listener)
{
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void ObservableViewport::removeListener(Listener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void ObservableViewport::notify()
{
    // A copy: a listener may remove itself while being told.
    const std::vector<Listener*> current = listeners;
    for (Listener* l : current)
        if (std::find(listeners.begin(), listeners.end(), l) != listeners.end())
            l->viewportChanged(*this);
}

void ObservableViewport::visibleAreaChanged(const juce::Rectangle<int>&)
{
    notify();
}

void ObservableViewport::viewedComponentChanged(juce::Component*)
{
    notify();
}
