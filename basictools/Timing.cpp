#include "Timing.h"

#include "LogEngine.h"

#include <chrono>

namespace Tembrix
{
namespace
{
std::int64_t nowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
} // namespace

CTiming::CTiming(const std::string& name, bool milliseconds)
    : mName(name), mMilliseconds(milliseconds), mStart(nowMicroseconds())
{
}

CTiming::~CTiming()
{
    const std::int64_t duration = GetDuration();
    CSingleton<CLog>::getInstance()->buildLog("timing", eLogNotice, mName, " : ", duration, " ", GetUnit());
}

std::int64_t CTiming::GetDuration()
{
    mEnd = nowMicroseconds();
    const std::int64_t micros = mEnd - mStart;
    return mMilliseconds ? micros / 1000 : micros;
}

const char* CTiming::GetUnit() const
{
    return mMilliseconds ? "ms" : "micros";
}
} // namespace Tembrix
