// The running system's version, as the supported-system test sees it.
//
// On this platform the version is the Linux kernel release from uname()
// ("6.1.0-18-amd64" reads as 6.1.0): the resources server's
// "platform_min_version" and "platform_max_version" are compared with the
// kernel's major, minor and patch-level numbers.
#pragma once

namespace Tembrix {
namespace UpdateManager {
class ISystemVersionProvider
{
public:
    virtual ~ISystemVersionProvider() = default;
    /// Fills the numbers it can read; a number that cannot be read is left
    /// as it is (callers start from 0). Any thread.
    virtual void GetSystemVersion(int& major, int& minor, int& fix) const = 0;
};

/// Reads the kernel release.
class KernelReleaseVersionProvider : public ISystemVersionProvider
{
public:
    void GetSystemVersion(int& major, int& minor, int& fix) const override;
    /// Leading decimal numbers of the first three dot-separated parts of
    /// `release`; parts without a leading number are left unchanged.
    static void ParseRelease(const char* release, int& major, int& minor, int& fix);
};

/// The provider the supported-system test asks. Any thread.
const ISystemVersionProvider& GetSystemVersionProvider();
/// Replaces the provider (nullptr restores the kernel one); the provider
/// must outlive its use. Call before other threads use the test.
void SetSystemVersionProvider(const ISystemVersionProvider* provider);
}  // namespace UpdateManager
}  // namespace Tembrix
