// The preset folders shared with other processes: the folders' lock, the
// change stamp that tells a process another one changed the folders, reading
// the tree again then, and finding the element an edit names by its names
// (see PresetTree.h).
#include "PresetTree.h"

#include "CBank.h"
#include "CCPFileIO.h"
#include "CPreset.h"
#include "CSubBank.h"
#include "FolderLock.h"
#include "PluginSpecific.h"
#include "PresetTreeListener.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace {
// Refuse stores one of these as the refusal and logs it; the FolderEdit constructor picks it by
// the step that failed: the lock held elsewhere, the lock unusable, the stamp not renewed, or the
// named element absent before the tree was read again.
const char* const kBusyText = "The presets are being changed in another program; nothing was changed.";
const char* const kNoLockText = "The presets' lock file cannot be used; nothing was changed.";
const char* const kNotToldText = "The presets could not be marked as changed; nothing was changed.";
const char* const kMissingText = "The bank, sub-bank or preset asked for does not exist; nothing was changed.";
/// The pauses between the tries of a wait for the folders.
constexpr auto kFirstWaitPause = std::chrono::milliseconds(1);
// A folder wait's pauses double from the first and stop growing here: 1, 2, 4, 8, 16, 32, 50, 50
// ms and so on.
constexpr auto kLongestWaitPause = std::chrono::milliseconds(50);

// Joins the first `levels` names with "/" and names the kind of the deepest level: names {"A",
// "B", "C"} with levels 2 give the sub-bank "A/B". It is called only with 1 to 3 levels.
std::string GoneText(const std::string (&names)[3], int levels)
{
    static const char* const kinds[] = {"bank", "sub-bank", "preset"};
    std::string path;
    for (int level = 0; level < levels; ++level)
        path += (level > 0 ? "/" : "") + names[level];
    return std::string("The ") + kinds[levels - 1] + " \"" + path
        + "\" was changed in another program; nothing was changed.";
}
}  // namespace

// ---- holds

PresetTree::FolderHold::FolderHold(PresetTree& tree, std::chrono::milliseconds wait)
    : tree_(tree)
    , held_(tree.folderLock->acquire(wait))
{}

// Releases only a lock this hold acquired, so a failed acquire leaves the lock's depth as it was.
PresetTree::FolderHold::~FolderHold()
{
    if (held_)
        tree_.folderLock->release();
}

bool PresetTree::FolderHold::outermost() const
{
    // Depth 1 with the lock held means no other hold of this process encloses this one.
    return held_ && tree_.folderLock->depth() == 1;
}

PresetTree::FolderEdit::FolderEdit(PresetTree& tree, int* bank, int* subBank, int* preset, bool changes)
    : tree_(tree)
{
    // Counted from the deepest index given: bank and sub-bank without a preset give 2 levels, no
    // index gives 0.
    const int levels = preset != nullptr ? 3 : subBank != nullptr ? 2 : bank != nullptr ? 1 : 0;
    // The names are taken before the lock and any re-read, because FollowOtherProcesses may
    // replace the banks and leave the indices naming other elements.
    const ElementPath path = tree.PathOf(levels, bank != nullptr ? *bank : -1, subBank != nullptr ? *subBank : -1,
                                         preset != nullptr ? *preset : -1);
    // Post-increment: only the first of nested edits sees 0, so only it clears the refusal and
    // follows other processes. The destructor decrements on every path, refused or not.
    const bool outermost = tree.folderEdits++ == 0;
    if (outermost)
        tree.refusal.clear();
    // While a folder wait is under way the lock is only tried, never waited for; otherwise the
    // edit waits up to kEditWait.
    held_ = tree.folderLock->acquire(tree.folderWaits > 0 ? std::chrono::milliseconds(0) : kEditWait);
    if (!held_)
    {
        tree.Refuse(tree.folderLock->busy() ? kBusyText : kNoLockText);
        return;
    }
    // Level 0 (a new bank) names no element, so it needs no locating after a re-read.
    if (outermost && tree.FollowOtherProcesses() && levels > 0)
    {
        // The tree was read again: the indices may now name another element.
        int b = path.index[0], s = path.index[1], p = path.index[2];
        // exists was judged on the tree before the re-read; indices that named nothing then are
        // refused, not searched for.
        if (!path.exists)
        {
            tree.Refuse(kMissingText);
            return;
        }
        if (!tree.Locate(path, b, s, p))
        {
            // An element of the All bank is reported under the name "All", whatever name the bank
            // object bears.
            const std::string names[3] = {path.all ? "All" : path.name[0], path.name[1], path.name[2]};
            tree.Refuse(GoneText(names, path.levels));
            return;
        }
        *bank = b;
        // The located indices are written back so the caller acts on the element it named, not on
        // whatever now sits at its old indices.
        if (subBank != nullptr)
            *subBank = s;
        if (preset != nullptr)
            *preset = p;
    }
    // NoteChanging renews the stamp so that the other processes see this edit; if it cannot, the
    // edit is refused before anything changes.
    if (changes && !tree.NoteChanging())
    {
        tree.Refuse(kNotToldText);
        return;
    }
    // ok_ is set only here, so every early return leaves the edit refused.
    ok_ = true;
}

PresetTree::FolderEdit::~FolderEdit()
{
    --tree_.folderEdits;
    if (held_)
        tree_.folderLock->release();
}

PresetTree::FolderTry PresetTree::TryFolders()
{
    // Read before the acquire: depth 0 means this acquire is the outermost hold, and only that one
    // re-reads what other processes changed.
    const bool outermost = folderLock->depth() == 0;
    if (!folderLock->acquire(std::chrono::milliseconds(0)))
        return folderLock->busy() ? FolderTry::busy : FolderTry::unusable;
    if (outermost)
        FollowOtherProcesses();
    return FolderTry::held;
}

void PresetTree::LeaveFolders()
{
    // Pairs with a TryFolders that returned held; the other results hold nothing to release.
    folderLock->release();
}

// Polls the lock without blocking, unlocking the tree's mutex during each pause so other threads
// can use the tree. The mutex is held again on both returns, and folderWaits is raised even on
// false, so each call needs an EndFolderWait. It gives up at once when the lock is unusable rather
// than busy.
bool PresetTree::BeginFolderWait(std::unique_lock<std::recursive_mutex>& lock, std::chrono::milliseconds wait)
{
    if (!lock.owns_lock())
        lock.lock();
    ++folderWaits;
    const auto until = std::chrono::steady_clock::now() + wait;
    auto pause = kFirstWaitPause;
    while (!folderLock->acquire(std::chrono::milliseconds(0)))
    {
        const auto now = std::chrono::steady_clock::now();
        if (!folderLock->busy() || now >= until)
            return false;
        lock.unlock();
        // No pause runs past the end of the wait.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, until - now));
        pause = std::min(pause * 2, kLongestWaitPause);
        lock.lock();
    }
    return true;
}

void PresetTree::EndFolderWait(bool held)
{
    --folderWaits;
    // held must be what BeginFolderWait returned.
    if (held)
        folderLock->release();
}

void PresetTree::Refuse(const std::string& why)
{
    refusal = why;
    juce::Logger::writeToLog(juce::String::fromUTF8(why.c_str()));
}

// ---- the change stamp

bool PresetTree::NoteChanging()
{
    // Outside any hold there is no one to tell; within a hold the stamp is renewed once, and later
    // calls return at once.
    if (folderLock->depth() == 0 || folderLock->renewed())
        return true;  // not shared under the lock, or the others were told already
    // Keeping the renewed stamp as seen stops this process from taking its own change for
    // another's.
    seenStamp = folderLock->renew();
    return folderLock->renewed();
}

bool PresetTree::FoldersChangedElsewhere()
{
    // An unknown stamp (0) does not count as a change here, unlike foldersMayHaveMoved.
    return seenStamp != 0 && folderLock->stamp() != seenStamp;
}

bool PresetTree::FollowOtherProcesses()
{
    const uint64_t now = folderLock->stamp();
    // A known stamp equal to the one seen means no other process changed the folders.
    if (now != 0 && now == seenStamp)
        return false;
    ReadFoldersAgain();
    // After a renewal in this hold seenStamp already holds the newer stamp, which the earlier
    // reading must not overwrite.
    if (!folderLock->renewed())
        seenStamp = now;
    if (seenStamp == 0)
        NoteChanging();  // a stamp that cannot be read is replaced by one that can
    return true;
}

void PresetTree::ReadFoldersAgain()
{
    // The old banks leave the list but stay alive until the listeners have been told, so the hook
    // and the listeners never see deleted banks.
    if (beforeReread != nullptr)
        beforeReread(*this);
    std::vector<CBank*> previous;
    previous.swap(banks);
    BuildTreeFile(true);
    TellBanksReadAgain(previous);
}

void PresetTree::TellBanksReadAgain(std::vector<CBank*>& previous)
{
    // The old banks are deleted last, after every listener has been told.
    RefillBankAll();
    // What follows the tree by its count (the presets in memory) is made
    // ready for the tree as it is before the count tells anyone it moved.
    if (beforeCounted != nullptr)
        beforeCounted(*this, GetChangeCount() + 1);
    changeCount.fetch_add(1, std::memory_order_acq_rel);
    NotifyBankList();
    NotifySubBankList();
    NotifyPresetList();
    DeleteBanks(previous);
}

// ---- following another process with the folders read apart

PresetTree::Look PresetTree::LookAgain(Reread& reread)
{
    // Nothing is read apart while an update, a folder wait or a hold is in progress.
    if (updating || folderWaits > 0 || folderLock->depth() != 0)
        return Look::none;
    // With several sessions, an existing marker for this session and an openable cache file, the
    // caller is answered markers instead of a read apart.
    if (GetNbSessions() >= 2 && IsMSFExisting(sessionNumber) && treedisk::CanOpen(specific, specific->treeCacheFile))
        return Look::markers;
    const uint64_t now = folderLock->stamp();
    if (now != 0 && now == seenStamp)
        return Look::none;
    reread.banks.clear();
    // The change count taken here lets TakeReread drop a result that a later edit made stale.
    reread.changeCount = GetChangeCount();
    return Look::read;
}

PresetTree::ReadApartResult PresetTree::ReadApart(Reread& reread) const
{
    // Setting readsApartEnded stops the read at the next element with busy; the counters get it
    // too. Only reread is written, never the tree.
    const auto ended = [this] { return readsApartEnded.load(std::memory_order_acquire); };
    if (ended())
        return ReadApartResult::busy;
    // A lock object of its own: this process's holds exclude it as another
    // process's do.
    vyr::FolderLock lock(treedisk::AbsolutePath(specific, specific->treeLockFile));
    // Never waits: a lock held by this process or another makes the read busy.
    if (!lock.acquire(std::chrono::milliseconds(0)))
        return ReadApartResult::busy;
    // Releases the lock on every return below.
    struct Release
    {
        vyr::FolderLock& lock;
        ~Release() { lock.release(); }
    } release{lock};
    // The stamp is read under the same lock as the names, so both describe one state of the
    // folders.
    reread.stamp = lock.stamp();
    char name[treedisk::kNameBufferSize] = {};
    const int bankCount = CBank::GetNbBank(specific, &readsApartEnded);
    reread.banks.resize(static_cast<std::size_t>(bankCount));
    for (int i = 0; i < bankCount; ++i)
    {
        if (ended())
            return ReadApartResult::busy;
        Reread::Bank& bank = reread.banks[static_cast<std::size_t>(i)];
        const std::string bankPath = getBankPath(i);
        // Any unreadable name file fails the whole read, leaving reread partly filled.
        if (treedisk::ReadNameFile(specific, treedisk::Join(specific, bankPath, CCPFileIO::PRESET_NAME), name,
                                   &bank.factory)
            != 0)
            return ReadApartResult::failed;
        bank.name = name;
        bank.subBanks.resize(static_cast<std::size_t>(CBank::GetNbSubBankFile(specific, bankPath, &readsApartEnded)));
        for (std::size_t j = 0; j < bank.subBanks.size(); ++j)
        {
            if (ended())
                return ReadApartResult::busy;
            Reread::SubBank& subBank = bank.subBanks[j];
            const int jj = static_cast<int>(j);
            if (treedisk::ReadNameFile(
                    specific,
                    treedisk::Join(specific, treedisk::SubBankPath(specific, bankPath, jj), CCPFileIO::BANQUE_NAME),
                    name, nullptr)
                != 0)
                return ReadApartResult::failed;
            subBank.name = name;
            subBank.presets.resize(
                static_cast<std::size_t>(CSubBank::GetNbPrstFile(specific, bankPath, jj, &readsApartEnded)));
            for (std::size_t k = 0; k < subBank.presets.size(); ++k)
            {
                if (ended())
                    return ReadApartResult::busy;
                if (treedisk::ReadNameFile(
                        specific,
                        treedisk::Join(specific, treedisk::PresetPath(specific, bankPath, jj, static_cast<int>(k)),
                                       CCPFileIO::INSTRUMENT_NAME),
                        name, nullptr)
                    != 0)
                    return ReadApartResult::failed;
                subBank.presets[k] = name;
            }
        }
    }
    return ReadApartResult::read;
}

PresetTree::Taken PresetTree::TakeReread(const Reread& reread)
{
    // Dropped when an edit moved the change count since LookAgain, or when an update, wait or hold
    // is in progress.
    if (updating || folderWaits > 0 || folderLock->depth() != 0 || GetChangeCount() != reread.changeCount)
        return Taken::dropped;
    // Compared level by level: any difference in a count, a name or the factory flag makes the
    // trees differ.
    bool same = static_cast<int>(reread.banks.size()) == GetNbBank();
    for (std::size_t i = 0; same && i < reread.banks.size(); ++i)
    {
        const Reread::Bank& read = reread.banks[i];
        const CBank* bank = banks[i];
        same = bank->name == read.name && bank->writable == !read.factory
            && bank->GetNbSubBank() == static_cast<int>(read.subBanks.size());
        for (std::size_t j = 0; same && j < read.subBanks.size(); ++j)
        {
            const CSubBank* subBank = bank->GetSubBankAt(static_cast<int>(j));
            same = subBank->name == read.subBanks[j].name
                && subBank->GetNbPresets() == static_cast<int>(read.subBanks[j].presets.size());
            for (std::size_t k = 0; same && k < read.subBanks[j].presets.size(); ++k)
                same = read.subBanks[j].presets[k] == subBank->GetPresetAt(static_cast<int>(k))->GetName();
        }
    }
    // Kept even when nothing differs, so the next LookAgain finds the stamp seen and returns none.
    if (reread.stamp != 0)
        seenStamp = reread.stamp;
    if (same)
    {
        // Same names, yet another process may have put other folders in
        // their places: each element's folder is looked at again.
        for (CBank* bank : banks)
        {
            // Cleared identities are not known, so the next BankIdentity or SubBankIdentity reads
            // each folder again.
            bank->folder = vyr::FolderIdentity{};
            for (int j = 0; j < bank->GetNbSubBank(); ++j)
                bank->GetSubBankAt(j)->folder = vyr::FolderIdentity{};
        }
        for (size_t n = 0; n < listeners.size(); ++n)
            listeners[n]->FoldersReadAgain();
        return Taken::unchanged;
    }

    // Keeps LookAgain and TakeReread out while the banks are rebuilt and the listeners told.
    updating = true;
    if (beforeReread != nullptr)
        beforeReread(*this);
    std::vector<CBank*> previous;
    previous.swap(banks);
    for (const Reread::Bank& read : reread.banks)
    {
        auto bank = std::make_unique<CBank>(specific);
        bank->SetName(read.name.c_str());
        bank->writable = !read.factory;
        // GetNbBank counts the banks pushed so far, which is this bank's index: the third bank
        // built gets the path of bank 2.
        const std::string bankPath = getBankPath(GetNbBank());
        for (std::size_t j = 0; j < read.subBanks.size(); ++j)
        {
            auto subBank = std::make_unique<CSubBank>(specific);
            subBank->SetName(read.subBanks[j].name.c_str());
            for (const std::string& name : read.subBanks[j].presets)
            {
                auto preset = std::make_unique<CPreset>();
                preset->SetName(name.c_str());
                subBank->AddPreset(preset.release(), bankPath, static_cast<int>(j), false);
            }
            bank->AddSubBank(subBank.release(), bankPath, false);
        }
        bank->index = GetNbBank();
        banks.push_back(bank.release());
    }
    // The cache on disk was not written from these folders.
    cacheWritten = false;
    TellBanksReadAgain(previous);
    updating = false;
    return Taken::taken;
}

// ---- finding an element again by its names

PresetTree::ElementPath PresetTree::PathOf(int levels, int bank, int subBank, int preset) const
{
    ElementPath path;
    path.levels = levels;
    path.index[0] = bank;
    path.index[1] = subBank;
    path.index[2] = preset;
    const CBank* b = levels > 0 ? GetBankAt(bank) : nullptr;
    const CSubBank* s = b != nullptr && levels > 1 ? b->GetSubBankAt(subBank) : nullptr;
    const CPreset* p = s != nullptr && levels > 2 ? s->GetPresetAt(preset) : nullptr;
    // For 1 level a bank suffices; for 2 the sub-bank must exist; for 3 the preset too. Level 0
    // never exists.
    path.exists = b != nullptr && (levels < 2 || s != nullptr) && (levels < 3 || p != nullptr);
    if (!path.exists)
        return path;
    // GetBankAt can return the All bank, which Bears and Locate must tell apart from a real bank
    // of the same name.
    path.all = b == bankAll;
    path.name[0] = b->name;
    if (s != nullptr)
        path.name[1] = s->name;
    if (p != nullptr)
        path.name[2] = p->GetName();
    return path;
}

bool PresetTree::Bears(const ElementPath& path, int bank, int subBank, int preset) const
{
    // The indices bear the path when each level down to path.levels has the recorded name and the
    // bank is the All bank exactly when the path's was.
    const CBank* b = GetBankAt(bank);
    if (b == nullptr || (b == bankAll) != path.all || b->name != path.name[0])
        return false;
    const CSubBank* s = path.levels > 1 ? b->GetSubBankAt(subBank) : nullptr;
    if (path.levels > 1 && (s == nullptr || s->name != path.name[1]))
        return false;
    // s is not null here, since a missing sub-bank at 2 or more levels returned above.
    const CPreset* p = path.levels > 2 ? s->GetPresetAt(preset) : nullptr;
    return path.levels < 3 || (p != nullptr && path.name[2] == p->GetName());
}

bool PresetTree::Locate(const ElementPath& path, int& bank, int& subBank, int& preset) const
{
    // The common case: the indices still name the same element.
    if (Bears(path, bank, subBank, preset))
        return true;
    // Else the only element that bears the names (an All-bank element is
    // looked for in the All bank only).
    int found = 0;
    // An All-bank element is searched only at index GetNbBank(), the All bank; any other only
    // among the real banks.
    const int firstBank = path.all ? GetNbBank() : 0;
    const int endBank = path.all ? GetNbBank() + 1 : GetNbBank();
    // The search stops at a second match: two presets named alike in one sub-bank give found 2,
    // and the names designate no single element.
    for (int i = firstBank; i < endBank && found < 2; ++i)
    {
        const CBank* b = GetBankAt(i);
        // Levels the path does not reach run one pass, so a bank-only path tests each bank once.
        const int subs = path.levels > 1 ? b->GetNbSubBank() : 1;
        for (int j = 0; j < subs && found < 2; ++j)
        {
            const int presets = path.levels > 2 ? b->GetSubBankAt(j)->GetNbPresets() : 1;
            for (int k = 0; k < presets && found < 2; ++k)
                if (Bears(path, i, j, k) && ++found == 1)
                {
                    bank = i;
                    // Indices below the path's depth keep the caller's values.
                    subBank = path.levels > 1 ? j : subBank;
                    preset = path.levels > 2 ? k : preset;
                }
        }
    }
    return found == 1;
}
