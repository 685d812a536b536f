#include "FileBatch.h"

#include "FileFaults.h"
#include "TemporaryFiles.h"

#include <cerrno>
#include <cstdio>
#include <set>

#include <fcntl.h>
#include <unistd.h>

namespace vyr {

FileBatch::~FileBatch()
{
    for (const Pending& p : pending)
        p.temporary.deleteFile();
}

bool FileBatch::add(const juce::File& target, const std::string& bytes)
{
    const juce::String targetPath = target.getFullPathName();
    if (!target.getParentDirectory().isDirectory() || FileFaultAt(FileOp::openWrite, targetPath.toRawUTF8()))
        return false;
    TemporaryClaim claim(target);
    if (!claim.isHeld())
        return false;
    const juce::File temporary = claim.file();
    const int fd = ::open(temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    bool written =
        fd >= 0 && !FileFaultAt(FileOp::write, targetPath.toRawUTF8()) && writeWhole(fd, bytes.data(), bytes.size());
    if (fd >= 0 && ::close(fd) != 0)
        written = false;
    if (!written)
    {
        temporary.deleteFile();
        return false;
    }
    pending.push_back({temporary, target});
    return true;
}

std::vector<juce::File> FileBatch::commit()
{
    std::vector<juce::File> failed;
    if (pending.empty())
        return failed;
    // One flush of the file system carries every temporary's bytes.
    bool synced = false;
    const int fd = ::open(pending.front().temporary.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        synced = ::syncfs(fd) == 0;
        ::close(fd);
    }
    std::set<juce::String> folders;
    for (const Pending& p : pending)
    {
        const bool moved = synced && !FileFaultAt(FileOp::publish, p.target.getFullPathName().toRawUTF8())
            && std::rename(p.temporary.getFullPathName().toRawUTF8(), p.target.getFullPathName().toRawUTF8()) == 0;
        if (moved)
            folders.insert(p.target.getParentDirectory().getFullPathName());
        else
        {
            p.temporary.deleteFile();
            failed.push_back(p.target);
        }
    }
    pending.clear();
    // Once per folder, as a single write's publish does (its result too is
    // not the write's: the renames stand).
    for (const juce::String& folder : folders)
        syncToDisk(juce::File(folder), true);
    return failed;
}
}  // namespace vyr
