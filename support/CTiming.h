#pragma once

#include <cstdint>
#include <string>

namespace Veltrix
{
/// Scope timer: when destroyed, however the scope is left, it logs
/// "label : elapsed unit" on channel "timing" at its level. Only Info, Notice and
/// Warning produce a report; any other level is silent.
class CTiming
{
public:
    /// Starts the clock. `milliseconds` chooses the unit: "ms" when true, "micros" when false.
    CTiming(const std::string& label, int level, bool milliseconds);
    CTiming(const CTiming&) = delete;
    CTiming& operator=(const CTiming&) = delete;
    virtual ~CTiming();

    /// Time since construction in the timer's unit, truncated toward zero.
    virtual int64_t Elapsed();
    /// "ms" or "micros".
    virtual std::string Unit() const;

private:
    std::string label;
    int level;
    bool milliseconds;
    int64_t startTicks;     // 100 ns ticks
    int64_t lastTicks = 0;  // time of the latest Elapsed(), 0 before the first
};
}  // namespace Veltrix
