#pragma once

#include <set>

#include "IEventListener.h"

namespace Veltrix
{
/// One event channel: a set of listeners, called in ascending address order.
/// The source does not own its listeners and never touches them on destruction.
/// No locking: register and notify on one thread.
template <typename T>
class EventSource
{
public:
    virtual ~EventSource() = default;

    /// Registers `listener`; a null pointer or a listener already present changes nothing.
    void AddListener(IEventListener<T>* listener)
    {
        if (listener != nullptr)
            listeners.insert(listener);
    }

    /// Unregisters `listener`; an absent listener changes nothing.
    void RemoveListener(IEventListener<T>* listener) { listeners.erase(listener); }

    /// Calls every registered listener once, in ascending address order, on the calling thread.
    void Notify(const T& event)
    {
        for (auto it = listeners.begin(); it != listeners.end(); ++it)
            (*it)->OnEvent(event);
    }

private:
    std::set<IEventListener<T>*> listeners;
};
}  // namespace Veltrix
