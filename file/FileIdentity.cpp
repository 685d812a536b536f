#include "FileIdentity.h"

#include <sys/stat.h>

namespace vyr {
bool namesOpenFile(int descriptor, const char* path)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(descriptor, &opened) == 0 && ::lstat(path, &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}
}  // namespace vyr
