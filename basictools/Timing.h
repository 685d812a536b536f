// Scoped timer: when it ends it records its name and duration in the
// diagnostic log engine (category "timing", level notice), e.g.
// "Complete Scan : 12 ms". The first timer that ends creates the engine.
#pragma once

#include <cstdint>
#include <string>

namespace Tembrix {
class CTiming
{
public:
    /// Starts the timer; `milliseconds` selects the unit. Any thread.
    CTiming(const std::string& name, bool milliseconds);
    /// Records the timer's line through the engine.
    virtual ~CTiming();

    /// Time since the start in the timer's unit (whole units); also marks
    /// the end time.
    virtual std::int64_t GetDuration();
    /// "ms" or "micros".
    virtual const char* GetUnit() const;

private:
    std::string mName;
    bool mMilliseconds;
    std::int64_t mStart;
    std::int64_t mEnd = 0;
};
}  // namespace Tembrix
