#pragma once

namespace Veltrix
{
/// Observer of one event channel. Implement it once per event type wanted.
template <typename T>
class IEventListener
{
public:
    virtual ~IEventListener() = default;

    /// Called synchronously on the thread that raised the event. May call back into the source,
    /// but must not add or remove listeners of the same source while it runs.
    virtual void OnEvent(const T& event) = 0;
};
}  // namespace Veltrix
