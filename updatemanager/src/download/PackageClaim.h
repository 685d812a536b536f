// A run's claim on a package path in the downloads folder: while one run of
// the updater holds it, no other run deletes, downloads into or installs
// that package, nor its confirmation file and temporaries.
//
// Several runs may share one home folder (the product started twice, two
// users' sessions of one account). Each run that is about to download,
// delete or install a package first claims it: an advisory lock on a hidden
// lock file beside the package, ".NAME.lock", taken without waiting. A run
// that finds the lock taken leaves the files alone. Where the file system
// takes no locks at all (a network home without its lock service) the claim
// is held without one, and says so. The system drops the
// locks of a process that ends, so a killed run's package is claimed (and
// replaced) by the next run; the lock file itself is removed when the claim
// is let go.
//
// Thread-safety: a claim is used by one thread at a time. Locks are per
// open file, so two claims in one process exclude each other too.
#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

namespace Tembrix {
namespace UpdateManager {
class PackageClaim
{
public:
    /// Tries to claim `package` at once; IsHeld() tells whether it worked.
    explicit PackageClaim(const boost::filesystem::path& package);
    ~PackageClaim();
    PackageClaim(const PackageClaim&) = delete;
    PackageClaim& operator=(const PackageClaim&) = delete;

    bool IsHeld() const { return mDescriptor >= 0; }
    /// True when the claim failed because another claim holds the package
    /// (not because the lock file could not be made).
    bool IsHeldElsewhere() const { return mHeldElsewhere; }
    /// Why the lock file could not be made, said after its name: "is a
    /// link", "is a folder", "belongs to another user" (a file in the way,
    /// which blocks every claim until someone removes it), or "cannot be
    /// made (REASON)". Empty when the claim is held or held elsewhere.
    const std::string& WhyNotMade() const { return mWhyNotMade; }
    /// Why the claim is held without a lock, said after the lock file's name
    /// ("cannot be locked (REASON)"): the file system takes none, so another
    /// run is not kept away. Empty when the claim is locked or not held.
    const std::string& Unguarded() const { return mUnguarded; }
    /// Whether a file the claim cannot use is in the lock file's place.
    bool IsBlockedByAFile() const { return mBlockedByAFile; }
    /// The lock file beside `package`.
    static boost::filesystem::path LockFileOf(const boost::filesystem::path& package);

private:
    int mDescriptor = -1;
    bool mHeldElsewhere = false;
    bool mBlockedByAFile = false;
    std::string mWhyNotMade;
    std::string mUnguarded;
    boost::filesystem::path mLockFile;
};
}  // namespace UpdateManager
}  // namespace Tembrix
