// Construction, queries, the All bank and the listeners of the preset tree.
#include "PresetTree.h"

#include "CBank.h"
#include "CPreset.h"
#include "CSubBank.h"
#include "FolderLock.h"
#include "PluginSpecific.h"
#include "PresetTreeListener.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
// Every name query returns kError for an index that designates nothing; kAll is the name shown for
// the All bank in place of bankAll's own name.
const char* const kError = "Error";
const char* const kAll = "All";
}  // namespace

PresetTree::PresetTree(PluginSpecific* specific_)
    : bankAll(new CBank(specific_))
    , specific(specific_)
    , folderLock(std::make_unique<vyr::FolderLock>(treedisk::AbsolutePath(specific_, specific_->treeLockFile)))
{
    sessionNumber = GetNbSessions() + 1;
    // A zero wait, so a start never blocks on another process; the hold is let go when `hold`
    // leaves scope, on the early return too.
    const FolderHold hold(*this, std::chrono::milliseconds(0));
    if (!hold.held())
    {
        // Another process is editing the folders: they are only read as they
        // are; the first edit or re-read reads them again under the lock.
        BuildTreeFile(true);
        RefreshBankAll();
        return;
    }
    // The start-up tidy, with no other process editing: temporaries no
    // live writer holds are swept, the levels settled and put in order.
    CheckSessionFileLaunch();
    treedisk::SweepTemporaries(specific, treedisk::UserFolder(specific), treedisk::kTreeDepth);
    // A non-zero result means the cache could not be used; the banks it had added are deleted
    // before the second call.
    if (BuildTreeCache() != 0)
    {
        // The cache was not usable: start again from the folders alone.
        DeleteBanks(banks);
        rebuildCache = true;
        BuildTreeCache();
    }
    // Runs after the build, so a level left out of order by a cut renumbering is renumbered before
    // the cache is written again from the folders.
    if (RestoreOrder())
    {
        // The folders were renumbered: the cache follows, the other
        // sessions read them again.
        BuildTreeFile(false);
        MarkOtherSessions();
    }
    // When the stamp was renewed during this start, seenStamp is left as it is.
    if (!folderLock->renewed())
        seenStamp = folderLock->stamp();
    if (seenStamp == 0)
        NoteChanging();  // the first start on these folders, or a stamp that cannot be read
    // Every path through the constructor ends by counting a change and filling the All bank.
    RefreshBankAll();
}

// Checks presets within each sub-bank, then sub-banks within each bank, then the banks; each level
// found unsorted is sorted and its folders renumbered, with the other processes told first.
bool PresetTree::RestoreOrder()
{
    bool sorted = false;
    for (CBank* bank : banks)
    {
        // Computed once per bank and handed to each sort below, so the sub-bank and preset folders
        // are renumbered under it.
        const std::string bankPath = getBankPath(bank->index);
        for (CSubBank* subBank : bank->subBanks)
            if (!std::is_sorted(subBank->presets.begin(), subBank->presets.end(), CSubBank::ComparePresets))
            {
                NoteChanging();
                subBank->Sort(bankPath, subBank->index);
                sorted = true;
            }
        if (!std::is_sorted(bank->subBanks.begin(), bank->subBanks.end(), CBank::CompareSubBanks))
        {
            NoteChanging();
            bank->Sort(bankPath);
            sorted = true;
        }
    }
    if (!std::is_sorted(banks.begin(), banks.end(), CBank::CompareBanks))
    {
        // Sort also tells the other processes and rebuilds the All bank.
        Sort();
        sorted = true;
    }
    return sorted;
}

PresetTree::~PresetTree()
{
    {
        // The cache and the clean-exit marker only while no other process
        // edits the folders; otherwise the next start builds from them.
        const FolderHold hold(*this, std::chrono::milliseconds(0));
        if (hold.held())
        {
            BuildTreeFile(false);
            CheckSessionFileQuit();
        }
    }
    DeleteBanks(banks);
    // The All bank's sub-bank objects go here; the presets they point at were freed with the real
    // banks just above.
    for (CSubBank* subBank : bankAll->subBanks)
        delete subBank;  // All sub-banks only reference presets
    bankAll->RemoveAllSubBank();
    delete bankAll;
}

// Emptying the list keeps it from holding pointers to deleted banks.
void PresetTree::DeleteBanks(std::vector<CBank*>& list)
{
    for (CBank* bank : list)
        delete bank;
    list.clear();
}

// Listeners are dropped without being deleted: the tree never owns them.
void PresetTree::ClearAll()
{
    DeleteBanks(banks);
    listeners.clear();
    RefreshBankAll();  // drop the All bank's references to the deleted presets
}

// The unsigned cast turns a negative index into a huge one, which falls into the "nothing" case:
// with 3 banks, 3 gives bankAll and -1 (4294967295) gives null.
CBank* PresetTree::GetBankAt(int bank) const
{
    const auto n = static_cast<unsigned>(banks.size());
    const auto i = static_cast<unsigned>(bank);
    if (i == n)
        return bankAll;
    if (i > n)
        return nullptr;
    return banks[i];
}

// Unlike GetBankAt, index n (the All bank) gives null here.
CBank* PresetTree::RealBankAt(int bank) const
{
    return bank >= 0 && bank < GetNbBank() ? banks[static_cast<size_t>(bank)] : nullptr;
}

const char* PresetTree::lectureNomFichier(int bank) const
{
    const CBank* found = GetBankAt(bank);
    if (found == nullptr)
        return kError;
    return found == bankAll ? kAll : found->GetName();
}

const char* PresetTree::lectureNomBanque(int bank, int subBank) const
{
    return GetSubBankName(bank, subBank);
}

const char* PresetTree::lectureNomInstrument(int bank, int subBank, int preset) const
{
    return GetPresetName(bank, subBank, preset);
}

const char* PresetTree::GetSubBankName(int bank, int subBank) const
{
    const CBank* found = GetBankAt(bank);
    const CSubBank* sub = found != nullptr ? found->GetSubBankAt(subBank) : nullptr;
    return sub != nullptr ? sub->GetName() : kError;
}

// Each level is looked up only when the one above was found; a miss at any level gives kError.
const char* PresetTree::GetPresetName(int bank, int subBank, int preset) const
{
    const CBank* found = GetBankAt(bank);
    const CSubBank* sub = found != nullptr ? found->GetSubBankAt(subBank) : nullptr;
    const CPreset* entry = sub != nullptr ? sub->GetPresetAt(preset) : nullptr;
    return entry != nullptr ? entry->GetName() : kError;
}

int PresetTree::GetNbrFichiers() const
{
    return GetNbBank() + 1;
}

int PresetTree::GetNbBank() const
{
    return static_cast<int>(banks.size());
}

int PresetTree::GetNbrBanque(int bank) const
{
    const CBank* found = GetBankAt(bank);
    return found != nullptr ? found->GetNbSubBank() : 0;
}

int PresetTree::GetNbrInstrument(int bank, int subBank) const
{
    return GetNbPresets(bank, subBank);
}

// A missing sub-bank is -1 for a real bank but 0 for the All bank: with no real banks,
// GetNbPresets(0, 0) names the empty All bank and gives 0.
int PresetTree::GetNbPresets(int bank, int subBank) const
{
    const CBank* found = GetBankAt(bank);
    if (found == nullptr)
        return -1;
    const CSubBank* sub = found->GetSubBankAt(subBank);
    if (sub == nullptr)
        return found == bankAll ? 0 : -1;
    return sub->GetNbPresets();
}

// Exact, case-sensitive comparison; the lowest matching index wins.
int PresetTree::SearchBankName(const char* text) const
{
    if (text == nullptr)
        return -1;
    for (int i = 0; i < GetNbBank(); ++i)
        if (banks[static_cast<size_t>(i)]->name == text)
            return i;
    return -1;
}

bool PresetTree::IsBankWritable(int bank) const
{
    const CBank* found = RealBankAt(bank);
    return found != nullptr && found->writable;
}

// The index is set before the push, so it equals the bank's place in the list; the bank is
// appended unsorted, and AddImportedBank sorts afterwards.
void PresetTree::AddBank(CBank* bank, bool createFiles)
{
    if (bank == nullptr)
        return;
    bank->index = GetNbBank();
    banks.push_back(bank);
    if (createFiles)
        CreateBankFile(bank->GetName(), bank->index);
    else
        NoteChanging();  // the bank-file import wrote its folder
}

// The counter is appended to the original name each time, never accumulated: with "Pads" and
// "Pads0" taken, "Pads" gives "Pads1".
std::string PresetTree::FreeBankName(const std::string& name) const
{
    std::string free = name;
    for (int counter = 0; SearchBankName(free.c_str()) >= 0; ++counter)
        free = name + std::to_string(counter);
    return free;
}

// `owned` deletes the bank on every false return. The name check comes before NoteChanging, so a
// refused import renews no stamp.
bool PresetTree::AddImportedBank(CBank* bank, const std::string& temporary, bool removeOnFailure)
{
    std::unique_ptr<CBank> owned(bank);
    if (SearchBankName(owned->GetName()) >= 0)
    {
        if (removeOnFailure)
            treedisk::RemoveFolder(specific, treedisk::Join(specific, treedisk::UserFolder(specific), temporary));
        return false;
    }
    NoteChanging();
    if (owned->PutInPlace(temporary, removeOnFailure) != 0)
        return false;
    AddBank(owned.release(), false);
    Sort();
    NotifyBankList();
    return true;
}

// stable_sort keeps banks that compare equal in their previous order; the All bank is rebuilt
// because the banks' indices moved.
bool PresetTree::Sort()
{
    NoteChanging();
    std::stable_sort(banks.begin(), banks.end(), CBank::CompareBanks);
    const bool sorted = SortFiles();
    RefreshBankAll();
    return sorted;
}

// The count moves before the All bank is refilled.
void PresetTree::RefreshBankAll()
{
    changeCount.fetch_add(1, std::memory_order_acq_rel);
    RefillBankAll();
}

void PresetTree::RefillBankAll()
{
    for (CSubBank* subBank : bankAll->subBanks)
        delete subBank;  // owns no preset
    bankAll->RemoveAllSubBank();
    FillSubBankAll();
}

// Merges real sub-banks by name, in bank order, and records on each preset where it really lives:
// banks A (Lead: 2 presets) and B (Lead: 1) give an All "Lead" of 3 with origins (0,0,0), (0,0,1),
// (1,0,0).
void PresetTree::FillSubBankAll()
{
    for (int i = 0; i < GetNbBank(); ++i)
    {
        const CBank* bank = banks[static_cast<size_t>(i)];
        for (int j = 0; j < bank->GetNbSubBank(); ++j)
        {
            const CSubBank* subBank = bank->subBanks[static_cast<size_t>(j)];
            int target = bankAll->SearchSubBankName(subBank->GetName());
            if (target < 0)
            {
                auto* merged = new CSubBank(specific);
                merged->SetName(subBank->GetName());
                bankAll->AddSubBank(merged, std::string(), false);
                // The new sub-bank's place is taken from the index AddSubBank gave it.
                target = merged->index;
            }
            CSubBank* merged = bankAll->subBanks[static_cast<size_t>(target)];
            for (int k = 0; k < subBank->GetNbPresets(); ++k)
            {
                CPreset* preset = subBank->presets[static_cast<size_t>(k)];
                preset->originBank = i;
                preset->originSubBank = j;
                preset->originPreset = k;
                merged->AddPresetAll(preset, std::string(), target);
            }
        }
    }
}

void PresetTree::AddPresetTreeListener(PresetTreeListener* listener)
{
    listeners.push_back(listener);
}

// Only the first occurrence goes, since one listener may be registered more than once.
void PresetTree::RemovePresetTreeListener(PresetTreeListener* listener)
{
    const auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end())
        listeners.erase(found);
}

// Listeners run synchronously on the calling thread, in the order they were added.
void PresetTree::NotifyBankList()
{
    for (size_t n = 0; n < listeners.size(); ++n)
        listeners[n]->BankListChanged();
}

void PresetTree::NotifySubBankList()
{
    for (size_t n = 0; n < listeners.size(); ++n)
        listeners[n]->SubBankListChanged();
}

void PresetTree::NotifyPresetList()
{
    for (size_t n = 0; n < listeners.size(); ++n)
        listeners[n]->PresetListChanged();
}
