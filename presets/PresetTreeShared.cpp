// The preset folders shared with other processes: the folders' lock, the
// change stamp that tells a process another one changed the folders, reading
// the tree again then, and finding the element an edit names by its names
// (see PresetTree.h).
#include "PresetTree.h"

#include "CBank.h"
#include "CPreset.h"
#include "CSubBank.h"
#include "FolderLock.h"
#include "PresetTreeListener.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <thread>

namespace {
const char* const kBusyText = "The presets are being changed in another program; nothing was changed.";
const char* const kNoLockText = "The presets' lock file cannot be used; nothing was changed.";
const char* const kNotToldText = "The presets could not be marked as changed; nothing was changed.";
const char* const kMissingText = "The bank, sub-bank or preset asked for does not exist; nothing was changed.";
/// The pauses between the tries of a wait for the folders.
constexpr auto kFirstWaitPause = std::chrono::milliseconds(1);
constexpr auto kLongestWaitPause = std::chrono::milliseconds(50);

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

PresetTree::FolderHold::~FolderHold()
{
    if (held_)
        tree_.folderLock->release();
}

bool PresetTree::FolderHold::outermost() const
{
    return held_ && tree_.folderLock->depth() == 1;
}

PresetTree::FolderEdit::FolderEdit(PresetTree& tree, int* bank, int* subBank, int* preset, bool changes)
    : tree_(tree)
{
    const int levels = preset != nullptr ? 3 : subBank != nullptr ? 2 : bank != nullptr ? 1 : 0;
    const ElementPath path = tree.PathOf(levels, bank != nullptr ? *bank : -1, subBank != nullptr ? *subBank : -1,
                                         preset != nullptr ? *preset : -1);
    const bool outermost = tree.folderEdits++ == 0;
    if (outermost)
        tree.refusal.clear();
    held_ = tree.folderLock->acquire(tree.folderWaits > 0 ? std::chrono::milliseconds(0) : kEditWait);
    if (!held_)
    {
        tree.Refuse(tree.folderLock->busy() ? kBusyText : kNoLockText);
        return;
    }
    if (outermost && tree.FollowOtherProcesses() && levels > 0)
    {
        // The tree was read again: the indices may now name another element.
        int b = path.index[0], s = path.index[1], p = path.index[2];
        if (!path.exists)
        {
            tree.Refuse(kMissingText);
            return;
        }
        if (!tree.Locate(path, b, s, p))
        {
            const std::string names[3] = {path.all ? "All" : path.name[0], path.name[1], path.name[2]};
            tree.Refuse(GoneText(names, path.levels));
            return;
        }
        *bank = b;
        if (subBank != nullptr)
            *subBank = s;
        if (preset != nullptr)
            *preset = p;
    }
    if (changes && !tree.NoteChanging())
    {
        tree.Refuse(kNotToldText);
        return;
    }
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
    const bool outermost = folderLock->depth() == 0;
    if (!folderLock->acquire(std::chrono::milliseconds(0)))
        return folderLock->busy() ? FolderTry::busy : FolderTry::unusable;
    if (outermost)
        FollowOtherProcesses();
    return FolderTry::held;
}

void PresetTree::LeaveFolders()
{
    folderLock->release();
}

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
    if (folderLock->depth() == 0 || folderLock->renewed())
        return true;  // not shared under the lock, or the others were told already
    seenStamp = folderLock->renew();
    return folderLock->renewed();
}

bool PresetTree::FollowOtherProcesses()
{
    const uint64_t now = folderLock->stamp();
    if (now != 0 && now == seenStamp)
        return false;
    ReadFoldersAgain();
    if (!folderLock->renewed())
        seenStamp = now;
    if (seenStamp == 0)
        NoteChanging();  // a stamp that cannot be read is replaced by one that can
    return true;
}

void PresetTree::ReadFoldersAgain()
{
    if (beforeReread != nullptr)
        beforeReread(*this);
    std::vector<CBank*> previous;
    previous.swap(banks);
    BuildTreeFile(true);
    RefreshBankAll();
    NotifyBankList();
    NotifySubBankList();
    NotifyPresetList();
    DeleteBanks(previous);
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
    path.exists = b != nullptr && (levels < 2 || s != nullptr) && (levels < 3 || p != nullptr);
    if (!path.exists)
        return path;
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
    const CBank* b = GetBankAt(bank);
    if (b == nullptr || (b == bankAll) != path.all || b->name != path.name[0])
        return false;
    const CSubBank* s = path.levels > 1 ? b->GetSubBankAt(subBank) : nullptr;
    if (path.levels > 1 && (s == nullptr || s->name != path.name[1]))
        return false;
    const CPreset* p = path.levels > 2 ? s->GetPresetAt(preset) : nullptr;
    return path.levels < 3 || (p != nullptr && path.name[2] == p->GetName());
}

bool PresetTree::Locate(const ElementPath& path, int& bank, int& subBank, int& preset) const
{
    if (Bears(path, bank, subBank, preset))
        return true;
    // Else the only element that bears the names (an All-bank element is
    // looked for in the All bank only).
    int found = 0;
    const int firstBank = path.all ? GetNbBank() : 0;
    const int endBank = path.all ? GetNbBank() + 1 : GetNbBank();
    for (int i = firstBank; i < endBank && found < 2; ++i)
    {
        const CBank* b = GetBankAt(i);
        const int subs = path.levels > 1 ? b->GetNbSubBank() : 1;
        for (int j = 0; j < subs && found < 2; ++j)
        {
            const int presets = path.levels > 2 ? b->GetSubBankAt(j)->GetNbPresets() : 1;
            for (int k = 0; k < presets && found < 2; ++k)
                if (Bears(path, i, j, k) && ++found == 1)
                {
                    bank = i;
                    subBank = path.levels > 1 ? j : subBank;
                    preset = path.levels > 2 ? k : preset;
                }
        }
    }
    return found == 1;
}
