// The drawing layer's millisecond clock. Real time by default; tests replace
// it (ManualClock) so that every delay of the toolkit can be stepped.
#pragma once

#include <cstdint>
#include <functional>

namespace drawing {
/// Milliseconds of a monotonic clock.
std::int64_t nowMillis();
/// Replaces the clock (an empty function restores real time).
void setClock(std::function<std::int64_t()> clock);

/// A clock the test sets by hand; installed for the object's lifetime.
class ManualClock
{
public:
    explicit ManualClock(std::int64_t start = 1000);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    void set(std::int64_t now) { now_ = now; }
    void advance(std::int64_t ms) { now_ += ms; }
    std::int64_t now() const { return now_; }

private:
    std::int64_t now_;
};
}  // namespace drawing
