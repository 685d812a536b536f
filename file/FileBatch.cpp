#include "FileBatch.h"

#include "FileFaults.h"
#include "TemporaryFiles.h"
#include "patterns/HostSignals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vyr {
namespace {
/// Threads that wait for a batch's syncs at most, the caller's included.
constexpr std::size_t kSyncThreads = 8;
/// Files each of them is given at least.
constexpr std::size_t kFilesPerSyncThread = 8;
/// A file's writeback started before, and any still to start, waited for.
constexpr unsigned kWaitForData = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;

/// Whether the file system of `descriptor` commits every change of its
/// metadata in order through one journal: ext4 with its journal (the
/// system names the journal's thread; "<none>" without one). There, a
/// commit that takes a later change (the renames, by the folder's flush)
/// takes every earlier one too: the blocks and sizes of files whose data
/// was written before.
bool commitsInOrder(int descriptor)
{
    struct statfs disk = {};
    struct stat file = {};
    if (::fstatfs(descriptor, &disk) != 0 || disk.f_type != EXT4_SUPER_MAGIC || ::fstat(descriptor, &file) != 0)
        return false;
    // The device's name as the file system knows it ("loop0", "sda1", "dm-0").
    const std::string device =
        "/sys/dev/block/" + std::to_string(major(file.st_dev)) + ":" + std::to_string(minor(file.st_dev));
    char target[4096];
    const ssize_t length = ::readlink(device.c_str(), target, sizeof target - 1);
    if (length <= 0)
        return false;
    const std::string path(target, static_cast<std::size_t>(length));
    const std::string name = path.substr(path.rfind('/') + 1);
    const int fd = ::open(("/sys/fs/ext4/" + name + "/journal_task").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char first = 0;
    const bool journal = ::read(fd, &first, 1) == 1 && first >= '0' && first <= '9';
    ::close(fd);
    return journal;
}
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
    // Written through the claim's own descriptor, which goes with it.
    const bool written =
        !FileFaultAt(FileOp::write, targetPath.toRawUTF8()) && writeWhole(claim.fd(), bytes.data(), bytes.size());
    // Its way to the disk starts now; commit waits for it with the others'
    // (and hears of a write the disk failed).
    if (written)
        ::sync_file_range(claim.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
    claim.release();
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
    const std::vector<char> synced = writeEach();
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
    // not the write's: the renames stand). On a file system that commits in
    // order this is the commit of the files' metadata as well; any later
    // commit (the next file written through this layer) takes it too.
    for (const juce::String& folder : folders)
        syncToDisk(juce::File(folder), true);
    return failed;
}

std::vector<char> FileBatch::writeEach() const
{
    std::vector<char> written(pending.size(), 0);
    std::vector<std::size_t> toSync;
    std::map<dev_t, bool> inOrder;  // by device
    for (std::size_t n = 0; n < pending.size(); ++n)
    {
        const int fd = ::open(pending[n].temporary.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        struct stat file = {};
        if (fd < 0 || ::fstat(fd, &file) != 0)
        {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        const auto known = inOrder.find(file.st_dev);
        const bool ordered =
            known != inOrder.end() ? known->second : inOrder.emplace(file.st_dev, commitsInOrder(fd)).first->second;
        if (ordered)
        {
            // The writeback add() started, waited for: the data only, no
            // commit. The folder's flush after the renames commits the
            // metadata of them all, once.
            written[n] = ::sync_file_range(fd, 0, 0, kWaitForData) == 0 ? 1 : 0;
        }
        else
            toSync.push_back(n);
        ::close(fd);
    }
    syncEach(toSync, written);
    return written;
}

void FileBatch::syncEach(const std::vector<std::size_t>& which, std::vector<char>& synced) const
{
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t at = next++; at < which.size(); at = next++)
        {
            const std::size_t n = which[at];
            const int fd = ::open(pending[n].temporary.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            synced[n] = ::fdatasync(fd) == 0 ? 1 : 0;
            ::close(fd);
        }
    };
    if (which.empty())
        return;
    // A file system's journal takes syncs that wait together in one commit:
    // a few threads wait for a large batch, so its cost stays in proportion
    // to its files and well below one commit each.
    std::vector<std::thread> helpers;
    helpers.reserve(kSyncThreads);
    const std::size_t wanted = std::min<std::size_t>(kSyncThreads, which.size() / kFilesPerSyncThread);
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
}
}  // namespace vyr
