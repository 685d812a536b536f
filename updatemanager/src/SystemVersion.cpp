/*
 * Reads the running kernel's release text through uname and parses its first three dotted numbers.
 * The provider that GetSystemVersionProvider returns sits in an atomic pointer that
 * SetSystemVersionProvider swaps, and null restores the kernel reader. The pointer is not owned,
 * so a provider set there must outlive its use.
 */
#include "SystemVersion.h"

#include <sys/utsname.h>

#include <atomic>
#include <cctype>

namespace Tembrix {
namespace UpdateManager {
namespace {
const KernelReleaseVersionProvider kKernelProvider;
std::atomic<const ISystemVersionProvider*> gProvider{&kKernelProvider};
}  // namespace

void KernelReleaseVersionProvider::ParseRelease(const char* release, int& major, int& minor, int& fix)
{
    int* const parts[] = {&major, &minor, &fix};
    const char* at = release;
    for (int* part : parts)
    {
        // Parts not reached keep what the caller put in them; "5.15.0-91-generic" gives 5, 15, 0
        // and stops at "-".
        if (at == nullptr || *at == '\0')
            return;
        if (std::isdigit(static_cast<unsigned char>(*at)))
        {
            long value = 0;
            while (std::isdigit(static_cast<unsigned char>(*at)))
            {
                // Digits past a value of a million are still consumed but no longer added, which
                // keeps the value within int.
                if (value < 1000000)
                    value = value * 10 + (*at - '0');
                ++at;
            }
            *part = static_cast<int>(value);
        }
        if (*at != '.')
            return;
        ++at;
    }
}

void KernelReleaseVersionProvider::GetSystemVersion(int& major, int& minor, int& fix) const
{
    utsname names{};
    // On failure the outputs are left as the caller set them.
    if (uname(&names) == 0)
        ParseRelease(names.release, major, minor, fix);
}

const ISystemVersionProvider& GetSystemVersionProvider()
{
    return *gProvider.load();
}

void SetSystemVersionProvider(const ISystemVersionProvider* provider)
{
    gProvider.store(provider != nullptr ? provider : &kKernelProvider);
}
}  // namespace UpdateManager
}  // namespace Tembrix
