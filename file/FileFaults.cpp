/*
 * Keeps one process-wide fault hook and its context in atomics: FileFaultAt asks the hook, when
 * one is set, whether an operation on a path fails, and FileOpName names operations for reports.
 */
#include "FileFaults.h"

#include <atomic>

namespace vyr {
namespace {
std::atomic<FileFaultHook> gHook{nullptr};
std::atomic<void*> gContext{nullptr};
}  // namespace

void SetFileFaultHook(FileFaultHook hook, void* context)
{
    // The context is stored before the hook, so a caller that sees the new hook also finds its
    // context.
    gContext.store(context);
    gHook.store(hook);
}

bool FileFaultAt(FileOp op, const char* path)
{
    const FileFaultHook hook = gHook.load();
    return hook != nullptr && hook(op, path != nullptr ? path : "", gContext.load());
}

const char* FileOpName(FileOp op)
{
    switch (op)
    {
    case FileOp::openWrite:
        return "openWrite";
    case FileOp::write:
        return "write";
    case FileOp::publish:
        return "publish";
    case FileOp::remove:
        return "remove";
    case FileOp::makeFolder:
        return "makeFolder";
    case FileOp::removeFolder:
        return "removeFolder";
    case FileOp::rename:
        return "rename";
    }
    return "?";
}
}  // namespace vyr
