// The temporaries a file is written to before it is moved over its target:
// their names, the claim a writer holds on one while it writes, the move
// into place, and how a sweep recognises and removes the ones left behind.
//
// A write that is cut (crash, kill, power cut) leaves its temporary behind.
// The temporary is a hidden sibling of the target, ".NAME.part", or, when
// that name is taken, the same with a number added before ".part"
// (".NAME2.part", ".NAME_2.part" after a name ending in a digit), so that a
// sweep at start-up can remove exactly the temporaries of the files it
// knows and nothing else.
//
// Another process (a second host open at the same time) may be writing one
// of those temporaries while a sweep runs. Its writer therefore holds an
// advisory lock on the temporary from its creation until it was moved into
// place or deleted (TemporaryClaim), and a sweep removes a temporary only
// when it can take that lock at once (removeUnlessInUse). The system drops
// the locks of a process that ends, so the temporary of a killed writer is
// removed by the next sweep.
//
// Thread-safety: any thread; a claim is used by one thread at a time.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace vyr {
/// A free hidden sibling to write `target`'s new content into.
juce::File temporarySiblingOf(const juce::File& target);

/// True when `name` is a temporary that temporarySiblingOf makes for a file
/// whose name `isTarget` accepts.
bool isTemporaryOf(const std::string& name, const std::function<bool(const std::string&)>& isTarget);

/// A writer's hold on its temporary: made with the temporary, which it
/// creates empty under a free temporarySiblingOf name and locks before
/// anything is written to it. The writer keeps the claim until the
/// temporary was moved into place or deleted; letting the claim go does
/// not delete the file.
class TemporaryClaim
{
public:
    TemporaryClaim() = default;
    /// Creates and locks a temporary of `target`; isHeld() tells whether
    /// that worked (not when the folder is missing or not writable).
    explicit TemporaryClaim(const juce::File& target);
    ~TemporaryClaim();
    TemporaryClaim(TemporaryClaim&& other) noexcept;
    TemporaryClaim& operator=(TemporaryClaim&& other) noexcept;
    TemporaryClaim(const TemporaryClaim&) = delete;
    TemporaryClaim& operator=(const TemporaryClaim&) = delete;

    bool isHeld() const { return descriptor >= 0; }
    /// The temporary; an empty File when none is held.
    const juce::File& file() const { return temporary; }
    /// The descriptor the temporary was created with (open for writing);
    /// -1 when none is held.
    int fd() const { return descriptor; }
    /// Lets the lock go; the file stays as it is.
    void release();

private:
    int descriptor = -1;
    juce::File temporary;
};

/// The stream a claimed temporary is written through. A write the system
/// takes only in part (a full disk) or refuses marks the stream failed for
/// good, whatever the caller does with the result; finish() hands what it
/// holds to the system, syncs and closes, and is true only when every byte
/// written reached the file. A temporary is put in place only after that.
class TemporaryStream final : public juce::OutputStream
{
public:
    /// Writes through its own copy of the claim's descriptor.
    explicit TemporaryStream(const TemporaryClaim& claim);
    ~TemporaryStream() override;
    TemporaryStream(const TemporaryStream&) = delete;
    TemporaryStream& operator=(const TemporaryStream&) = delete;

    bool write(const void* data, size_t size) override;
    /// Hands the bytes held to the system (no sync).
    void flush() override;
    juce::int64 getPosition() override { return position; }
    /// Only the current position: the temporary is written in one run.
    bool setPosition(juce::int64 newPosition) override { return newPosition == position; }

    /// True once a write, a flush or finish failed.
    bool failed() const { return broken; }
    /// Writes what is held, syncs the file and closes the descriptor; true
    /// when nothing failed since the stream was made. Writes after it fail.
    bool finish();

private:
    bool writeOut(const char* data, size_t size);

    int descriptor = -1;
    juce::HeapBlock<char> buffer;
    size_t held = 0;
    juce::int64 position = 0;
    bool broken = false;
};

/// Removes a temporary a sweep found, unless a writer holds its claim now.
/// Anything there that is not a regular file (a link, a FIFO) is removed
/// as it is, never what it points to. True when nothing is left at `file`.
bool removeUnlessInUse(const juce::File& file);
/// The same for the entry `name` of the open folder `folder`.
bool removeUnlessInUseAt(int folder, const char* name);

/// Puts a temporary its stream finished (synced) in place of `target`:
/// passes the fault injection point (FileOp::publish, on the target's path),
/// renames it over the target and flushes the folder, so that the new name
/// never points at data a power cut loses.
/// False when it was not put in place: the target is as it was and the
/// temporary is left for the caller to delete.
bool publishTemporary(const juce::File& temporary, const juce::File& target);

/// Writes `target` all or nothing: `write` fills a claimed temporary
/// through a TemporaryStream (false, or any write of it failed or cut
/// short, abandons it), which `publish` then puts in place of the target.
/// The temporary is deleted when anything failed.
/// True when the target holds what `write` wrote; else it is as it was.
bool writeThroughTemporary(const juce::File& target, const std::function<bool(juce::OutputStream&)>& write,
                           const std::function<bool(const juce::File&, const juce::File&)>& publish = publishTemporary);

/// Flushes what the system holds of a file or folder to the disk.
bool syncToDisk(const juce::File& file, bool folder);

/// Writes every byte to the descriptor, or fails: a write the system cut
/// short (no room for the rest) is a failure; an interrupted one goes on.
bool writeWhole(int descriptor, const char* data, size_t size);

/// True when the disk that holds `path` has less than kNearlyFullBytes free
/// for this user: a write that failed there was refused for want of room.
bool diskNearlyFull(const juce::File& path);
/// What diskNearlyFull counts as no room left.
constexpr unsigned long long kNearlyFullBytes = 64 * 1024;

/// True for a regular file (after links). Only those are read: a FIFO or a
/// device named like a data file would block or never end.
bool isRegularFile(const juce::File& file);
}  // namespace vyr
