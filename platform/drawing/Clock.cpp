/*
 * Gives the drawing layer a millisecond clock: a steady_clock reading, unless a replacement
 * function is installed. ManualClock installs one for its lifetime.
 */
#include "Clock.h"

#include "patterns/ModuleStatics.h"

#include <chrono>

namespace {
std::function<std::int64_t()>& clockOverride()
{
    // Kept until the module's end: drawing reads it to the process's end.
    static auto& clock = vyr::ModuleStatics::adopt(new std::function<std::int64_t()>);
    return clock;
}
}  // namespace

std::int64_t drawing::nowMillis()
{
    if (clockOverride())
        return clockOverride()();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Truncates, so 2,500,999 microseconds reads as 2500 ms.
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count() / 1000;
}

void drawing::setClock(std::function<std::int64_t()> clock)
{
    clockOverride() = std::move(clock);
}

drawing::ManualClock::ManualClock(std::int64_t start)
    : now_(start)
{
    // Captures this; installing a second ManualClock replaces the first, and destroying either
    // restores real time.
    setClock([this] { return now_; });
}

drawing::ManualClock::~ManualClock()
{
    setClock(nullptr);
}
