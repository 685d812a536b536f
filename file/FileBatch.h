// Small files written whole and made durable together. Writing many small
// files one by one through the file-access layer costs two flushes to the
// disk each (the file, then its folder), one after another; a batch writes
// each into a temporary sibling of its own at once (its writeback started
// there), and at commit waits for each temporary's own data to be written,
// renames each temporary over its target and flushes each folder once.
// On a file system that commits its metadata in order through one journal
// (ext4 with its journal), that one flush of the folder commits the files'
// sizes and blocks with the renames, so a crash leaves a renamed target
// only with its data; elsewhere each file's data is flushed on its own
// first (several at a time, which a journal takes together). Only these
// files are written out: another program's unwritten data on the same file
// system costs the commit nothing. Until commit no target changes; after a
// crash a target holds its old bytes or the new ones, never a part.
//
// The temporaries are no writer's claim once written (a batch holds no
// descriptor): the caller keeps other writers and sweeps of the folders
// out until commit (the data folder's lock).
//
// Thread-safety: one thread at a time.
#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace vyr {
class FileBatch
{
public:
    FileBatch() = default;
    /// Deletes the temporaries not committed.
    ~FileBatch();
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;

    /// Writes `bytes` for `target` into a new temporary sibling (the fault
    /// points FileOp::openWrite and FileOp::write, on the target's path).
    /// False, with nothing left behind, when it could not be made or
    /// written whole.
    bool add(const juce::File& target, const std::string& bytes);
    /// Files added and not committed yet.
    std::size_t size() const { return pending.size(); }
    /// Puts every file added in place, on the disk (the fault point
    /// FileOp::publish, on each target's path). The targets that could not
    /// be are as they were, their temporaries deleted; they are returned.
    /// The batch is empty afterwards.
    std::vector<juce::File> commit();

private:
    /// Writes each temporary's data to the disk; per file, whether it is
    /// there (on a file system that commits in order, its metadata only
    /// with the folder's flush after the renames).
    std::vector<char> writeEach() const;
    /// Flushes the data of the temporaries `which` (indices), several at a
    /// time, noting in `synced` each one that is.
    void syncEach(const std::vector<std::size_t>& which, std::vector<char>& synced) const;

    struct Pending
    {
        juce::File temporary;
        juce::File target;
    };
    std::vector<Pending> pending;
};
}  // namespace vyr
