// The lock that the processes working on one folder share, held on a lock
// file in it, and the change stamp that file keeps.
//
// The lock is the system's advisory whole-file lock (flock) on the lock
// file, so a process that ends, killed or not, lets it go with its last
// descriptor. Within one object it is re-entrant: the outermost acquire
// takes it, the matching release lets it go. Two objects exclude each other
// whether they live in one process or in two. The file is never replaced:
// an acquire that finds the name pointing at another file than the one it
// locked (removed meanwhile) locks the new one instead.
//
// The stamp tells a holder whether another process changed the folder since
// this one last saw it. A holder that is about to change the folder writes
// a new stamp first (renew), so that a process killed in the middle of its
// change still leaves the others a stamp that differs. A stamp that cannot
// be read reads as 0, which no holder ever writes and every reader takes for
// a change.
//
// Thread-safety: none; each object is used under its user's own lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vyr {
class FolderLock
{
public:
    /// The lock file's absolute path; it is made when first needed.
    explicit FolderLock(std::string path);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    /// Takes the lock, or one more level of it. While another holder keeps
    /// it, tries again until `wait` has passed (zero: once). False when the
    /// lock stayed taken or the lock file cannot be made.
    bool acquire(std::chrono::milliseconds wait);
    /// One level less; the last one lets the lock go.
    void release();
    /// Levels held: 0 while the lock is not held.
    int depth() const { return depth_; }
    /// Whether the last acquire that failed found another holder (rather
    /// than a lock file that could not be made or was refused).
    bool busy() const { return busy_; }
    /// Why the lock file could not be used at the last acquire that failed
    /// for that reason (empty while it can be used): one line naming the
    /// file, as written to the log.
    const std::string& refusal() const { return refusal_; }

    /// The stamp the file holds now; 0 when none can be read (also when the
    /// file was removed or replaced since this object opened it). Read
    /// without the lock it may be one a holder is writing, which reads as a
    /// change.
    uint64_t stamp();
    /// Writes a stamp that differs from the one there (lock held): the one
    /// after it, or a random one when none could be read. Answers the stamp
    /// written; 0 when only an empty file could be left (which reads as a
    /// change too), and 0 as well when not even that could be done.
    uint64_t renew();
    /// Whether the last renew left the others a change to see.
    bool renewed() const { return renewed_; }

private:
    bool open();
    void close();
    void refuse(const std::string& why);

    std::string path_;
    int descriptor_ = -1;
    int depth_ = 0;
    bool renewed_ = false;
    bool busy_ = false;
    std::string refusal_;
    std::string logged_;  ///< the last refusal written to the log
};
}  // namespace vyr
