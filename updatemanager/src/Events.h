// Synchronous events: a source calls every registered listener on the
// firing thread, in the order of the listeners' addresses. The source does
// not own its listeners.
#pragma once

#include <set>

namespace Tembrix {
template<typename Event> class IEventListener
{
public:
    virtual ~IEventListener() = default;
    virtual void notify(const Event& event) = 0;
};

template<typename Event> class EventSource
{
public:
    virtual ~EventSource() = default;
    void AddListener(IEventListener<Event>* listener) { mListeners.insert(listener); }
    void RemoveListener(IEventListener<Event>* listener) { mListeners.erase(listener); }

protected:
    void Fire(const Event& event)
    {
        // A listener may remove itself while it is notified.
        const std::set<IEventListener<Event>*> listeners = mListeners;
        for (IEventListener<Event>* listener : listeners)
            if (mListeners.count(listener) != 0)
                listener->notify(event);
    }

private:
    std::set<IEventListener<Event>*> mListeners;
};
}  // namespace Tembrix
