// Whether an open file is still the one its path names (a lock taken on a
// file that was removed or replaced meanwhile guards nothing), and which
// version of a file a reader saw: a file another program is still writing,
// or replaced while it was read, is told apart from one that stayed as it
// was for the whole read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vyr {
/// True when `path` names the file open on `descriptor` now (the same device
/// and inode; a symbolic link at `path` never counts as that file).
bool namesOpenFile(int descriptor, const char* path);
/// The same for the entry `name` of the open folder `folder`.
bool namesOpenFileAt(int descriptor, int folder, const char* name);

/// One version of a file: which file it is and what the system says of its
/// content. Any write changes the modification or status-change time (in
/// nanoseconds), a replacement the inode as well.
struct FileVersion
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;  ///< since 1970
    std::int64_t changedNs = 0;   ///< status change, since 1970

    std::int64_t modifiedMs() const;
    bool operator==(const FileVersion& other) const;
    bool operator!=(const FileVersion& other) const { return !(*this == other); }
};

/// The version of the regular file at `path` (after links); false when
/// there is none (missing, or not a regular file).
bool regularFileVersion(const char* path, FileVersion& version);

/// Which folder a path names, whatever it is called or moved to within its
/// file system: its device and inode, and its birth time where the file
/// system keeps one (so that a folder made later in a removed one's inode
/// is another). All zero: not known.
struct FolderIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t bornNs = 0;

    bool known() const { return inode != 0; }
    bool operator==(const FolderIdentity& other) const
    {
        return device == other.device && inode == other.inode && bornNs == other.bornNs;
    }
    bool operator!=(const FolderIdentity& other) const { return !(*this == other); }
};

/// The identity of the folder at `path` (after links); false, `identity`
/// cleared, when there is none.
bool folderIdentity(const char* path, FolderIdentity& identity);

/// How a whole-file read ended.
enum class WholeRead
{
    read,        ///< `bytes` hold the file as it was for the whole read
    changed,     ///< the file changed while it was read (still being written, or replaced)
    tooLarge,    ///< the file holds more than the bytes asked for at most
    unreadable,  ///< missing, not a regular file, or the system refused
};

/// Reads the regular file at `path` (after links; a FIFO or device never
/// blocks the caller) whole into `bytes`, at most `maxBytes`; `version` is
/// the one read.
WholeRead readWholeFile(const char* path, std::size_t maxBytes, std::string& bytes, FileVersion& version);
}  // namespace vyr
