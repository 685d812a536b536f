// Fault injection point of the file-access layer.
//
// Every operation of the layer that changes the disk asks FileFaultAt first.
// A hook installed by a test can make that operation fail as it would on a
// full or read-only disk (the operation then reports its usual failure code
// and changes nothing), or stop the process right there to stand for a crash.
// Without a hook the check is one atomic load.
//
// Thread-safety: install or remove the hook while no file operation runs;
// the hook itself is called on the thread of the operation.
#pragma once

namespace vyr {
/// The operations that change the disk, in the order a write goes through them.
enum class FileOp
{
    openWrite,     ///< a file is opened for writing (its temporary sibling is made)
    write,         ///< bytes are written to a file open for writing
    publish,       ///< a written file is synced and moved over its target
    remove,        ///< a file or empty folder is deleted
    makeFolder,    ///< a folder is created
    removeFolder,  ///< a folder is deleted with everything in it
    rename,        ///< a file or folder is moved to a new name
};

/// Returns true to make the operation on `path` (absolute) fail.
using FileFaultHook = bool (*)(FileOp op, const char* path, void* context);

/// Installs the hook (null removes it); `context` is handed to every call.
void SetFileFaultHook(FileFaultHook hook, void* context);

/// True when an installed hook makes this operation fail.
bool FileFaultAt(FileOp op, const char* path);

/// Short name of an operation ("rename"), for test reports.
const char* FileOpName(FileOp op);
}  // namespace vyr
