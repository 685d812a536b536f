// Removals that act on the entry itself. A folder in the data folder may be
// a symbolic link to a folder of the user's (put there by hand, or by
// another program in place of one of ours); a removal that resolves its
// path, or descends into a folder, through such a link would delete what
// the link points to. These calls reach the entry's folder one part at a
// time without following a link below the top folders (the data folder
// and its own folders, which a user may keep on another disk through a
// link, as reads and writes take them), remove a link (or any entry that
// is no folder) as the entry it is, and descend only into real folders,
// each opened without following a link: whatever replaces an entry
// meanwhile, nothing outside the folder named is touched.
//
// Thread-safety: any thread; they hold nothing between calls.
#pragma once

#include <cstddef>
#include <string>

namespace vyr {
/// How openFolderBelow ended.
enum class FolderWalk
{
    opened,   ///< the folder is open
    missing,  ///< a part is missing or is no folder: nothing lies at the path
    refused,  ///< a part is a symbolic link, or the system refused
};

/// Opens the folder `relative` ('/' between its parts) below the folder
/// `base` for the *at calls, part by part. `base` and the first `standing`
/// parts (top folders a user may keep elsewhere through a link) are taken
/// as they stand; every part after is opened without following a symbolic
/// link. The folders on the way need not be readable, only passable. A
/// descriptor (O_PATH) the caller closes, or -1 with `how` saying why.
int openFolderBelow(const std::string& base, const std::string& relative, std::size_t standing, FolderWalk& how);

/// Removes the entry `name` of the open folder `folder` itself: a link, a
/// file or anything else that is no folder is unlinked; a folder goes with
/// everything in it (removeFolderContentAt). True when nothing is left at
/// the name.
bool removeEntryAt(int folder, const char* name);

/// Removes the entry `name` of the open folder `folder` as it is: a file, a
/// link or an empty folder. True when nothing is left at the name.
bool removeEmptyEntryAt(int folder, const char* name);

/// Removes everything in the open folder `folder` the same way, keeping the
/// folder. True when it is empty afterwards.
bool removeFolderContentAt(int folder);
}  // namespace vyr
