#include "FileBatch.h"

#include "FileFaults.h"
#include "TemporaryFiles.h"
#include "patterns/HostSignals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <set>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace vyr {
namespace {
/// Threads that wait for a batch's syncs at most, the caller's included.
constexpr std::size_t kSyncThreads = 8;
/// Files each of them is given at least.
constexpr std::size_t kFilesPerSyncThread = 8;
}  // namespace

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
    // Its way to the disk starts now; commit waits for it with the others'.
    if (written)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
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
    // Each temporary's own bytes on the disk, and nothing of other programs.
    const std::vector<char> synced = syncEach();
    std::set<juce::String> folders;
    for (std::size_t n = 0; n < pending.size(); ++n)
    {
        const Pending& p = pending[n];
        const bool moved = synced[n] != 0 && !FileFaultAt(FileOp::publish, p.target.getFullPathName().toRawUTF8())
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

std::vector<char> FileBatch::syncEach() const
{
    std::vector<char> synced(pending.size(), 0);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t n = next++; n < pending.size(); n = next++)
        {
            const int fd = ::open(pending[n].temporary.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            synced[n] = ::fdatasync(fd) == 0 ? 1 : 0;
            ::close(fd);
        }
    };
    // A file system's journal takes syncs that wait together in one commit:
    // a few threads wait for a large batch, so its cost stays in proportion
    // to its files and well below one commit each.
    std::vector<std::thread> helpers;
    helpers.reserve(kSyncThreads);
    const std::size_t wanted = std::min<std::size_t>(kSyncThreads, pending.size() / kFilesPerSyncThread);
    for (std::size_t t = 1; t < wanted; ++t)
    {
        try
        {
            // Born with the host's signals blocked: a host's handler never
            // runs on a thread this call waits for.
            helpers.push_back(threadLeavingSignalsToTheHost(work));
        }
        catch (...)
        {
            break;  // no thread (or no memory for one): the calling thread does the rest
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return synced;
}
}  // namespace vyr
