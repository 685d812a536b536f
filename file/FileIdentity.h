// Whether an open file is still the one its path names: a lock taken on a
// file that was removed or replaced meanwhile guards nothing.
#pragma once

namespace vyr {
/// True when `path` names the file open on `descriptor` now (the same device
/// and inode; a symbolic link at `path` never counts as that file).
bool namesOpenFile(int descriptor, const char* path);
}  // namespace vyr
