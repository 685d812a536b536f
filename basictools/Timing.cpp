/*
 * Measures time in microseconds from NowMicroseconds. The destructor stamps the end time and
 * reports the elapsed time through the CLog singleton.
 */
#include "Timing.h"

#include "LogEngine.h"

namespace Tembrix {
CTiming::CTiming(const std::string& name, bool milliseconds)
    : mName(name)
    , mMilliseconds(milliseconds)
    , mStart(NowMicroseconds())
{}

CTiming::~CTiming()
{
    const std::int64_t duration = GetDuration();
    CSingleton<CLog>::getInstance()->buildLog("timing", eLogNotice, mName, " : ", duration, " ", GetUnit());
}

std::int64_t CTiming::GetDuration()
{
    mEnd = NowMicroseconds();
    const std::int64_t micros = mEnd - mStart;
    // Integer division truncates, so 1,999 microseconds reports as 1 ms.
    return mMilliseconds ? micros / 1000 : micros;
}

const char* CTiming::GetUnit() const
{
    return mMilliseconds ? "ms" : "micros";
}
}  // namespace Tembrix
