// Preset navigation: the instance's position in the shared preset tree,
// selecting and loading presets, finding the position again after tree
// changes, the start-up preset and the loader thread's side of the loads
// MIDI asks for.
//
// Threads: the editor's and the sound map's calls come from the GUI or a
// worker thread, the start-up loads from the constructing thread. A MIDI
// program change loads on the audio thread from the presets in memory
// (PresetMemory) and leaves the names and the host's display to the
// instance's loader thread; when the preset is not in memory the MIDI
// hand-off (MidiHandOff) leaves the request to the loader thread, which
// carries it out here: it reads the preset for the audio thread. Whoever
// reads the tree or changes the position and names holds the process-wide
// tree lock, and takes the engine gate only to apply a loaded programme;
// the audio thread never reads the tree, does no file I/O and takes no
// lock.
#include "Vyr7391v.h"

#include "CBank.h"
#include "CCPFileIO.h"
#include "CPreset.h"
#include "CSubBank.h"
#include "ParameterTable.h"
#include "PatchText.h"
#include "PresetMemory.h"
#include "PresetTree.h"
#include "ProgrammeChunk.h"
#include "ShownTree.h"
#include "EditorNotifications.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <juce_core/juce_core.h>
#include <memory>
#include <thread>
#include <utility>

namespace {
/// The start-up preset behind the first one: the All bank's sub-bank 7,
/// preset 110.
constexpr int kStartupSubBank = 7;
constexpr int kStartupPreset = 110;
/// Longest name kept by SetNouveauxNoms.
constexpr size_t kMaxNameLength = 1023;
/// The sound map's process lock: the first taker waits this long so that an
/// audio call under way can finish.
constexpr auto kProcessLockPause = std::chrono::milliseconds(10);
/// The clock's look at the folders tries the tree lock this long, in steps
/// of kLookTryPause, before it leaves the look to the next second: loaders
/// busy with a stream of program changes hold the lock most of the time,
/// and one try a second could miss every gap between their passes.
constexpr auto kLookTryFor = std::chrono::milliseconds(100);
constexpr auto kLookTryPause = std::chrono::milliseconds(1);

// Wrap rule of the selectors: at or above the count gives 0, below 0 the
// last item. An empty level selects item 0.
int wrapIndex(long index, int count)
{
    if (count <= 0 || index >= count)
        return 0;
    return index < 0 ? count - 1 : static_cast<int>(index);
}

float ratio(int index, int count)
{
    return count > 0 ? static_cast<float>(index) / static_cast<float>(count) : 0.0f;
}

// The selection words of a programme loaded at a position: re-applying it
// then keeps that position, whatever the words said before (a position
// found again after the tree changed leaves them as they were).
void nameLoadedPosition(ParamProgramme& loaded, int bank, int banks, int subBank, int subBanks, int preset, int presets)
{
    vyr::storeParameter(loaded, vyr::kParamSelectBank, ratio(bank, banks));
    vyr::storeParameter(loaded, vyr::kParamSelectSubBank, ratio(subBank, subBanks));
    vyr::storeParameter(loaded, vyr::kParamSelectPreset, ratio(preset, presets));
}

void copyName(char* out, const char* name)
{
    if (out != nullptr)
        std::strcpy(out, name != nullptr ? name : "");
}

// The names of the presets in memory and of the tree, alike for naming a
// selected place and finding it again. The All bank is the last bank.
struct MemoryNames
{
    const PresetSnapshot& presets;
    int banks() const { return presets.bankCount(); }
    const char* bank(int b) const { return presets.bankName(b).c_str(); }
    int subBanks(int b) const { return presets.subBankCount(b); }
    const char* subBank(int b, int s) const { return presets.subBankName(b, s).c_str(); }
    int presetCount(int b, int s) const { return presets.presetCount(b, s); }
    vyr::FolderIdentity bankIdentity(int b) const { return presets.bankIdentity(b); }
    vyr::FolderIdentity subBankIdentity(int b, int s) const { return presets.subBankIdentity(b, s); }
};
struct TreeNames
{
    const PresetTree& tree;
    vyr::FolderIdentity bankIdentity(int b) const { return tree.BankIdentity(b); }
    vyr::FolderIdentity subBankIdentity(int b, int s) const { return tree.SubBankIdentity(b, s); }
    int banks() const { return tree.GetNbrFichiers(); }
    const char* bank(int b) const { return tree.lectureNomFichier(b); }
    int subBanks(int b) const { return tree.GetNbrBanque(b); }
    const char* subBank(int b, int s) const { return tree.lectureNomBanque(b, s); }
    int presetCount(int b, int s) const { return tree.GetNbrInstrument(b, s); }
};

// How many of the first `before` siblings bear `name`: with the name, which
// of the same-named ones an element is.
template<class NameOf> int sameNamedBefore(int before, const char* name, NameOf nameOf)
{
    int count = 0;
    for (int i = 0; i < before; ++i)
        count += std::strcmp(nameOf(i), name) == 0 ? 1 : 0;
    return count;
}

// The sibling of `count` that an element named by `name`, `ordinal` (see
// sameNamedBefore) and `folder` is now: the one in that folder, whatever it
// is called or numbered; where folders cannot be told apart (not known on
// either side), the same-named sibling at that ordinal (the first when
// fewer bear the name). -1 when it is gone.
template<class NameOf, class IdentityOf>
int findElement(int count, const char* name, const vyr::FolderIdentity& folder, int ordinal, NameOf nameOf,
                IdentityOf identityOf)
{
    bool unknown = !folder.known();
    for (int i = 0; i < count && folder.known(); ++i)
    {
        const vyr::FolderIdentity at = identityOf(i);
        if (at.known() && at == folder)
            return i;
        unknown = unknown || !at.known();
    }
    if (!unknown)
        return -1;
    int first = -1, seen = 0;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(nameOf(i), name) == 0)
        {
            if (seen++ == ordinal)
                return i;
            first = first < 0 ? i : first;
        }
    return first;
}

// Copies a name that fits the buffer whole; false, leaving it, otherwise.
template<std::size_t N> bool copyWhole(char (&out)[N], const char* name)
{
    const std::size_t length = strnlen(name, N);
    if (length == N)
        return false;
    std::memcpy(out, name, length + 1);
    return true;
}

// The tree as the open editors show it, kept (tree lock) when the process
// clock's look read the tree again behind their back; `shownKept` may be
// read without the lock.
ShownTree& shownNames()
{
    static ShownTree* const names = new ShownTree;  // never destroyed, as the tree lock
    return *names;
}
std::atomic<bool> shownKept{false};

/// The look's hook on the tree (PresetTree::SetBeforeReread): the names the
/// editors show are kept before the tree is read again, unless kept already.
void keepShownNames(const PresetTree& tree)
{
    if (shownKept.load(std::memory_order_relaxed))
        return;
    shownNames().take(tree);
    shownKept.store(true, std::memory_order_release);
}

void logText(const std::string& text)
{
    juce::Logger::writeToLog(juce::String::fromUTF8(text.c_str()));
}

// The process lock of the sound map for the life of one scope; released on
// every way out.
class ProcessLockHold
{
public:
    explicit ProcessLockHold(ProcessLockImpl& lock)
        : lock_(lock)
    {
        if (lock_.lockCount.fetch_add(1, std::memory_order_acq_rel) == 0)
            std::this_thread::sleep_for(kProcessLockPause);
    }
    ~ProcessLockHold() { lock_.lockCount.fetch_sub(1, std::memory_order_acq_rel); }
    ProcessLockHold(const ProcessLockHold&) = delete;
    ProcessLockHold& operator=(const ProcessLockHold&) = delete;

private:
    ProcessLockImpl& lock_;
};
}  // namespace

std::recursive_mutex& CVyr7391v::treeLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// ---- the tree as the open editors show it

const ShownTree* CVyr7391v::shownTree()
{
    return shownKept.load(std::memory_order_acquire) && sOpenEditors.load(std::memory_order_relaxed) > 0 ? &shownNames()
                                                                                                         : nullptr;
}

ShownTree CVyr7391v::takeShownTree()
{
    ShownTree shown;
    if (!shownKept.load(std::memory_order_acquire))
        return shown;
    if (sOpenEditors.load(std::memory_order_relaxed) > 0)
        std::swap(shown, shownNames());
    shownNames().clear();
    shownKept.store(false, std::memory_order_release);
    // The editors read the tree as it is from now on: they rebuild what
    // they show.
    if (ptree != nullptr && !shown.empty())
        ptree->NotifyBankList();
    return shown;
}

bool CVyr7391v::shownToTree(const ShownTree* shown, int levels, int& bank, int& subBank, int& preset)
{
    if (shown == nullptr || ptree == nullptr)
        return true;
    const int at[3] = {bank, subBank, preset};
    if (shown->toTree(*ptree, levels, bank, subBank, preset))
        return true;
    logText(shown->goneText(levels, at[0], at[1], at[2]));
    return false;
}

long CVyr7391v::shownIndex(int level) const
{
    const int current[3] = {fCurrentBank, fCurrentSubBank, fCurrentPreset};
    if (!shownKept.load(std::memory_order_acquire))
        return current[level];
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    const ShownTree* shown = shownTree();
    if (shown == nullptr || ptree == nullptr)
        return current[level];
    int at[3] = {current[0], current[1], current[2]};
    if (shown->fromTree(*ptree, level + 1, at[0], at[1], at[2]))
        return at[level];
    // Not shown: an index past those shown at its level.
    int parent[3] = {current[0], current[1], current[2]};
    if (level == 0)
        return shown->bankCount();
    if (!shown->fromTree(*ptree, level, parent[0], parent[1], parent[2]))
        return 0;
    return level == 1 ? shown->subBankCount(parent[0]) : std::max(0, shown->presetCount(parent[0], parent[1]));
}

// ---- counts and names

long CVyr7391v::GetNbrFichiers()
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (const ShownTree* shown = shownTree())
        return shown->bankCount();
    return ptree != nullptr ? ptree->GetNbrFichiers() : 0;
}

long CVyr7391v::GetNbrBanque(long bank)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (const ShownTree* shown = shownTree())
        return shown->subBankCount(static_cast<int>(bank));
    return ptree != nullptr ? ptree->GetNbrBanque(static_cast<int>(bank)) : 0;
}

long CVyr7391v::GetNbrInstrument(long bank, long subBank)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (const ShownTree* shown = shownTree())
        return shown->presetCount(static_cast<int>(bank), static_cast<int>(subBank));
    return ptree != nullptr ? ptree->GetNbrInstrument(static_cast<int>(bank), static_cast<int>(subBank)) : -1;
}

const char* CVyr7391v::LectureNomFichier(long bank)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    return ptree != nullptr ? ptree->lectureNomFichier(static_cast<int>(bank)) : "Error";
}

const char* CVyr7391v::LectureNomBanque(long bank, long subBank)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    return ptree != nullptr ? ptree->lectureNomBanque(static_cast<int>(bank), static_cast<int>(subBank)) : "Error";
}

const char* CVyr7391v::LectureNomInstrument(long bank, long subBank, long preset)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    return ptree != nullptr
        ? ptree->lectureNomInstrument(static_cast<int>(bank), static_cast<int>(subBank), static_cast<int>(preset))
        : "Error";
}

void CVyr7391v::GetNomFichier(char* out, long bank)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (const ShownTree* shown = shownTree())
        copyName(out, shown->bankName(static_cast<int>(bank)));
    else
        copyName(out, LectureNomFichier(bank));
}

void CVyr7391v::GetNomBanque(char* out, long subBank, long bank)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    bank = bank < 0 ? GetIndiceFichier() : bank;
    if (const ShownTree* shown = shownTree())
        copyName(out, shown->subBankName(static_cast<int>(bank), static_cast<int>(subBank)));
    else
        copyName(out, LectureNomBanque(bank, subBank));
}

void CVyr7391v::GetNomInstrument(char* out, long preset, long bank, long subBank)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    bank = bank < 0 ? GetIndiceFichier() : bank;
    subBank = subBank < 0 ? GetIndiceBanque() : subBank;
    if (const ShownTree* shown = shownTree())
        copyName(out, shown->presetName(static_cast<int>(bank), static_cast<int>(subBank), static_cast<int>(preset)));
    else
        copyName(out, LectureNomInstrument(bank, subBank, preset));
}

void CVyr7391v::SetNouveauxNoms(const char* bank, const char* subBank, const char* preset)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    completeLoadFromMemory();
    auto take = [](std::string& name, const char* text) {
        name = text != nullptr ? std::string(text).substr(0, kMaxNameLength) : std::string();
    };
    take(fBankName, bank);
    take(fSubBankName, subBank);
    take(fPresetName, preset);
}

void CVyr7391v::GetNouveauxNoms(char* bank, char* subBank, char* preset)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    completeLoadFromMemory();
    copyName(bank, fBankName.c_str());
    copyName(subBank, fSubBankName.c_str());
    copyName(preset, fPresetName.c_str());
}

bool CVyr7391v::IsBankWritable(long bank)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (const ShownTree* shown = shownTree())
        return shown->writable(static_cast<int>(bank));
    return ptree != nullptr && ptree->IsBankWritable(static_cast<int>(bank));
}

// ---- selection and loading

void CVyr7391v::setSelectionWords(bool bank, bool subBank, bool preset)
{
    // A place chosen here replaces the one a MIDI select chose before.
    if (bank || subBank)
        fSelectedLevels.store(0);
    EngineEntry entry(*this, true);
    ParamProgramme& p = *getCurrentProgramme();
    if (bank)
        p.params[vyr::parameterWord(vyr::kParamSelectBank)] = ratio(fCurrentBank, fBankCount);
    if (subBank)
        p.params[vyr::parameterWord(vyr::kParamSelectSubBank)] = ratio(fCurrentSubBank, fSubBankCount);
    if (preset)
        p.params[vyr::parameterWord(vyr::kParamSelectPreset)] = ratio(fCurrentPreset, fPresetCount);
}

long CVyr7391v::SetIndiceFichier(long bank)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (ptree == nullptr)
        return 1;
    fCurrentBank = wrapIndex(bank, fBankCount);
    fSubBankCount = ptree->GetNbrBanque(fCurrentBank);
    if (fCurrentSubBank >= fSubBankCount)
        fCurrentSubBank = 0;
    fPresetCount = ptree->GetNbrInstrument(fCurrentBank, fCurrentSubBank);
    if (fCurrentPreset >= fPresetCount)
        fCurrentPreset = 0;
    setSelectionWords(true, false, false);
    return ReadModularParameter();
}

long CVyr7391v::SetIndiceBanque(long subBank)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (ptree == nullptr)
        return 1;
    fCurrentSubBank = wrapIndex(subBank, fSubBankCount);
    fPresetCount = ptree->GetNbrInstrument(fCurrentBank, fCurrentSubBank);
    if (fCurrentPreset >= fPresetCount)
        fCurrentPreset = 0;
    setSelectionWords(false, true, false);
    return ReadModularParameter();
}

int CVyr7391v::SetIndiceInstrument(long preset)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (const ShownTree* shown = shownTree(); shown != nullptr && ptree != nullptr)
    {
        // The preset of the sub-bank the editor shows as current.
        int bank = fCurrentBank, subBank = fCurrentSubBank, at = static_cast<int>(preset);
        if (!shown->fromTree(*ptree, 2, bank, subBank, at) || !shownToTree(shown, 3, bank, subBank, at)
            || bank != fCurrentBank || subBank != fCurrentSubBank)
            return adaptCurrentProgram();
        preset = at;
    }
    fCurrentPreset = wrapIndex(preset, fPresetCount);
    setSelectionWords(false, false, true);
    ReadModularParameter();
    return adaptCurrentProgram();
}

int CVyr7391v::SetIndicePreset(long bank, long subBank, long preset)
{
    ProcessLockHold hold(*getProcessLockImpl());
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    int at[3] = {static_cast<int>(bank), static_cast<int>(subBank), static_cast<int>(preset)};
    if (!shownToTree(shownTree(), 3, at[0], at[1], at[2]))
        return adaptCurrentProgram();
    return selectPreset(at[0], at[1], at[2]);
}

int CVyr7391v::selectPreset(long bank, long subBank, long preset)
{
    ProcessLockHold hold(*getProcessLockImpl());
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (ptree != nullptr)
    {
        fCurrentBank = wrapIndex(bank, fBankCount);
        fSubBankCount = ptree->GetNbrBanque(fCurrentBank);
        fCurrentSubBank = wrapIndex(subBank, fSubBankCount);
        fPresetCount = ptree->GetNbrInstrument(fCurrentBank, fCurrentSubBank);
        fCurrentPreset = wrapIndex(preset, fPresetCount);
        setSelectionWords(true, true, true);
        ReadModularParameter();
    }
    return adaptCurrentProgram();
}

// ---- the place a bank or sub-bank select chose

namespace {
// Copies a name up to its end into atomic bytes; the last byte stays zero.
// Each store releases, so that a reader that sees it sees the odd sequence.
void storeName(std::atomic<char>* out, const char* name, std::size_t size)
{
    std::size_t i = 0;
    for (; i + 1 < size && name[i] != '\0'; ++i)
        out[i].store(name[i], std::memory_order_release);
    out[i].store('\0', std::memory_order_release);
}

// Reads a name back, bounded whatever a write in between left; each load
// acquires, so that the sequence read after it is not read before it.
void loadName(const std::atomic<char>* in, char* name, std::size_t size)
{
    std::size_t i = 0;
    for (; i + 1 < size && (name[i] = in[i].load(std::memory_order_acquire)) != '\0'; ++i)
    {}
    name[i] = '\0';
}

void storeFolder(std::atomic<int64_t> (&out)[3], const vyr::FolderIdentity& folder)
{
    out[0].store(static_cast<int64_t>(folder.device), std::memory_order_release);
    out[1].store(static_cast<int64_t>(folder.inode), std::memory_order_release);
    out[2].store(folder.bornNs, std::memory_order_release);
}

void loadFolder(const std::atomic<int64_t> (&in)[3], vyr::FolderIdentity& folder)
{
    folder.device = static_cast<uint64_t>(in[0].load(std::memory_order_acquire));
    folder.inode = static_cast<uint64_t>(in[1].load(std::memory_order_acquire));
    folder.bornNs = in[2].load(std::memory_order_acquire);
}
}  // namespace

void CVyr7391v::PlaceSlot::write(const SelectedPlace& place)
{
    const unsigned sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    storeName(bank_, place.bank, SelectedPlace::kNameBytes);
    storeName(subBank_, place.subBank, SelectedPlace::kNameBytes);
    allBank_.store(place.allBank, std::memory_order_release);
    subBankIndex_.store(place.subBankIndex, std::memory_order_release);
    storeFolder(bankFolder_, place.bankFolder);
    storeFolder(subBankFolder_, place.subBankFolder);
    bankOrdinal_.store(place.bankOrdinal, std::memory_order_release);
    subBankOrdinal_.store(place.subBankOrdinal, std::memory_order_release);
    sequence_.store(sequence + 2, std::memory_order_release);
}

bool CVyr7391v::PlaceSlot::read(SelectedPlace& place) const
{
    const unsigned sequence = sequence_.load(std::memory_order_acquire);
    if ((sequence & 1u) != 0)
        return false;
    loadName(bank_, place.bank, SelectedPlace::kNameBytes);
    loadName(subBank_, place.subBank, SelectedPlace::kNameBytes);
    place.allBank = allBank_.load(std::memory_order_acquire);
    place.subBankIndex = subBankIndex_.load(std::memory_order_acquire);
    loadFolder(bankFolder_, place.bankFolder);
    loadFolder(subBankFolder_, place.subBankFolder);
    place.bankOrdinal = bankOrdinal_.load(std::memory_order_acquire);
    place.subBankOrdinal = subBankOrdinal_.load(std::memory_order_acquire);
    return sequence_.load(std::memory_order_relaxed) == sequence;
}

bool CVyr7391v::readSelectedPlace(PlaceSide side)
{
    // A slot is torn only while the other side writes it, which is short:
    // the loader tries again.
    for (;;)
    {
        if (fPlaceSlots[fLastPlaceSide.load(std::memory_order_acquire)].read(fPlaceWork[side]))
            return true;
        if (side == kGateSide)
            return false;
        std::this_thread::yield();
    }
}

namespace {
// The real bank a place names now (the All bank, last, is none); -1 when it
// is gone.
template<class Names, class Place> int findPlaceBank(const Names& names, const Place& place)
{
    return findElement(
        names.banks() - 1, place.bank, place.bankFolder, place.bankOrdinal, [&names](int b) { return names.bank(b); },
        [&names](int b) { return names.bankIdentity(b); });
}
}  // namespace

template<class Names> void CVyr7391v::namePlace(const Names& names, PlaceSide side)
{
    const int bank = fCurrentBank, subBank = fCurrentSubBank, banks = names.banks();
    fSelectedNamed.store(false);
    if (bank < 0 || bank >= banks)
        return;
    SelectedPlace& place = fPlaceWork[side];
    const char* subBankName = subBank >= 0 && subBank < names.subBanks(bank) ? names.subBank(bank, subBank) : "";
    if (!copyWhole(place.bank, names.bank(bank)) || !copyWhole(place.subBank, subBankName))
        return;  // too long to keep: the program change reads the selection words
    place.allBank = bank == banks - 1;
    place.subBankIndex = subBank;
    // Which folder, and which of the same-named siblings, it is.
    place.bankFolder = place.allBank ? vyr::FolderIdentity{} : names.bankIdentity(bank);
    place.bankOrdinal = sameNamedBefore(bank, place.bank, [&names](int b) { return names.bank(b); });
    const bool hasSubBank = subBank >= 0 && subBank < names.subBanks(bank);
    place.subBankFolder = hasSubBank ? names.subBankIdentity(bank, subBank) : vyr::FolderIdentity{};
    place.subBankOrdinal = hasSubBank
        ? sameNamedBefore(subBank, place.subBank, [&names, bank](int j) { return names.subBank(bank, j); })
        : 0;
    fPlaceSlots[side].write(place);
    fLastPlaceSide.store(side, std::memory_order_release);
    fSelectedNamed.store(true);
}

template<class Names>
bool CVyr7391v::moveToPlace(const Names& names, int levels, bool programChange, bool subBankFromWord, PlaceSide side)
{
    if (!fSelectedNamed.load() || !readSelectedPlace(side))
        return false;
    const SelectedPlace& place = fPlaceWork[side];
    const int banks = names.banks();
    const int bank = place.allBank ? banks - 1 : findPlaceBank(names, place);
    if (bank < 0)
        return false;
    const int subBanks = std::max(0, names.subBanks(bank));
    ParamProgramme& p = *getCurrentProgramme();
    int subBank = subBankFromWord ? vyr::selectionPosition(subBanks, vyr::readParameter(p, vyr::kParamSelectSubBank))
                                  : findElement(
                                      subBanks, place.subBank, place.subBankFolder, place.subBankOrdinal,
                                      [&names, bank](int j) { return names.subBank(bank, j); },
                                      [&names, bank](int j) { return names.subBankIdentity(bank, j); });
    if (subBank < 0)
    {
        // A sub-bank select's sub-bank is gone; after a bank select alone
        // the sub-bank stays the one the selection word chose.
        if ((levels & MidiHandOff::kSubBank) != 0 && subBanks > 0)
            return false;
        subBank = std::min(place.subBankIndex, std::max(0, subBanks - 1));
    }
    const int presets = names.presetCount(bank, subBank);
    const int preset = programChange ? std::min(fProgramNumber.load(), presets - 1)
                                     : vyr::selectionPosition(presets, vyr::readParameter(p, vyr::kParamSelectPreset));
    fBankCount = banks;
    fCurrentBank = bank;
    fSubBankCount = subBanks;
    fCurrentSubBank = subBank;
    fPresetCount = presets;
    fCurrentPreset = std::max(0, preset);
    // The words follow, so that re-applying the programme keeps the place.
    vyr::storeParameter(p, vyr::kParamSelectBank, ratio(bank, banks));
    vyr::storeParameter(p, vyr::kParamSelectSubBank, ratio(subBank, subBanks));
    vyr::storeParameter(p, vyr::kParamSelectPreset, ratio(fCurrentPreset, presets));
    return true;
}

void CVyr7391v::placeWordsAtSelectedPlace()
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    // A select the audio thread makes meanwhile writes the words itself:
    // this one's words, of the place read before it, are then dropped.
    const int side = fLastPlaceSide.load(std::memory_order_acquire);
    const unsigned sequence = fPlaceSlots[side].sequence();
    if (ptree == nullptr || fSelectedLevels.load() == 0 || !fSelectedNamed.load() || !readSelectedPlace(kLoaderSide))
        return;
    const TreeNames names{*ptree};
    const SelectedPlace& place = fPlaceWork[kLoaderSide];
    const int banks = names.banks();
    const int bank = place.allBank ? banks - 1 : findPlaceBank(names, place);
    if (bank < 0)
        return;  // gone: the program change says so
    const int subBanks = std::max(0, names.subBanks(bank));
    int subBank = findElement(
        subBanks, place.subBank, place.subBankFolder, place.subBankOrdinal,
        [&names, bank](int j) { return names.subBank(bank, j); },
        [&names, bank](int j) { return names.subBankIdentity(bank, j); });
    if (subBank < 0)
        subBank = std::min(place.subBankIndex, std::max(0, subBanks - 1));
    if (fLastPlaceSide.load(std::memory_order_acquire) != side || fPlaceSlots[side].sequence() != sequence)
        return;
    ParamProgramme& p = *getCurrentProgramme();
    vyr::storeParameter(p, vyr::kParamSelectBank, ratio(bank, banks));
    vyr::storeParameter(p, vyr::kParamSelectSubBank, ratio(subBank, subBanks));
}

void CVyr7391v::takeRestoredSelection(const vyr::SelectMark& mark)
{
    fSelectedLevels.store(0);
    fSelectedNamed.store(false);
    if (ptree == nullptr)
        return;
    ParamProgramme& p = *getCurrentProgramme();
    const int banks = ptree->GetNbrFichiers();
    int bank = vyr::selectionPosition(banks, vyr::readParameter(p, vyr::kParamSelectBank));
    int subBanks = ptree->GetNbrBanque(bank);
    int subBank = vyr::selectionPosition(subBanks, vyr::readParameter(p, vyr::kParamSelectSubBank));
    // The place of the preset the chunk names: the words' own position where
    // it bears the saved names (banks and sub-banks may share a name), else
    // the first that does; where it is not in the tree nothing tells a
    // select apart, and the words stay the position.
    const auto findNamed = [](int count, int worded, const std::string& name, auto nameAt) {
        if (worded >= 0 && worded < count && name == nameAt(worded))
            return worded;
        for (int i = 0; i < count; ++i)
            if (name == nameAt(i))
                return i;
        return -1;
    };
    const int loadedBank =
        findNamed(banks, bank, fSavedBankName, [this](int i) { return ptree->lectureNomFichier(i); });
    int loadedSubBank = -1;
    if (loadedBank >= 0)
    {
        const int loadedSubBanks = ptree->GetNbrBanque(loadedBank);
        loadedSubBank = findNamed(
            loadedSubBanks, vyr::selectionPosition(loadedSubBanks, vyr::readParameter(p, vyr::kParamSelectSubBank)),
            fSavedSubBankName, [this, loadedBank](int j) { return ptree->lectureNomBanque(loadedBank, j); });
    }
    // The sub-bank its word names within the preset's own bank, which the
    // bank word may no longer name.
    const auto wordInLoadedBank = [&] {
        bank = loadedBank;
        subBanks = ptree->GetNbrBanque(bank);
        subBank = vyr::selectionPosition(subBanks, vyr::readParameter(p, vyr::kParamSelectSubBank));
        vyr::storeParameter(p, vyr::kParamSelectBank, ratio(bank, banks));
    };
    const auto takePosition = [&] {
        fBankCount = banks;
        fCurrentBank = bank;
        fSubBankCount = subBanks;
        fCurrentSubBank = subBank;
        fPresetCount = ptree->GetNbrInstrument(bank, subBank);
    };
    if (loadedSubBank < 0)
    {
        // A chunk that names no preset (a fresh instance's) has no place to find.
        if (!fSavedBankName.empty() || !fSavedSubBankName.empty() || !fSavedPresetName.empty())
            logText("The place of the restored preset \"" + fSavedBankName + "/" + fSavedSubBankName + "/"
                    + fSavedPresetName + "\" was not found; the position stays as the selection words give it.");
        if (!mark.present || mark.levels == 0)
        {
            // The preset's own sub-bank is gone, not its bank.
            if (mark.present && loadedBank >= 0)
                wordInLoadedBank();
            takePosition();
            fCurrentPreset = vyr::selectionPosition(fPresetCount, vyr::readParameter(p, vyr::kParamSelectPreset));
            notePlace();
            return;
        }
    }
    // No select was waiting: the mark says so, or, without it, the words
    // choose the preset's place.
    const bool noSelect = mark.present ? mark.levels == 0 : bank == loadedBank && subBank == loadedSubBank;
    if (noSelect)
    {
        // The position is the preset's place, and the words follow it, so
        // that re-applying the programme keeps it.
        bank = loadedBank;
        subBanks = ptree->GetNbrBanque(bank);
        subBank = loadedSubBank;
        takePosition();
        const int worded = vyr::selectionPosition(fPresetCount, vyr::readParameter(p, vyr::kParamSelectPreset));
        const int named = findNamed(fPresetCount, worded, fSavedPresetName, [this, bank, subBank](int k) {
            return ptree->lectureNomInstrument(bank, subBank, k);
        });
        fCurrentPreset = named >= 0 ? named : worded;
        nameLoadedPosition(p, fCurrentBank, fBankCount, fCurrentSubBank, fSubBankCount, fCurrentPreset, fPresetCount);
        notePlace();
        return;
    }
    int levels = mark.levels;
    if (!mark.present)
    {
        // A chunk of an earlier build: words that choose another place than
        // the preset's are a select that was waiting.
        levels = bank != loadedBank ? MidiHandOff::kBank : MidiHandOff::kSubBank;
    }
    else if (levels == MidiHandOff::kSubBank && loadedBank >= 0)
    {
        // A sub-bank select alone chose within the preset's own bank.
        wordInLoadedBank();
    }
    takePosition();
    fSelectedChange.store(ptree->GetChangeCount());
    namePlace(TreeNames{*ptree}, kLoaderSide);
    fSelectedLevels.store(levels);
}

void CVyr7391v::nameSelectedPlace(const PresetSnapshot& presets)
{
    namePlace(MemoryNames{presets}, kGateSide);
}

bool CVyr7391v::findSelectedPlace(const PresetSnapshot& presets, int levels, bool programChange, bool subBankFromWord)
{
    return moveToPlace(MemoryNames{presets}, levels, programChange, subBankFromWord, kGateSide);
}

bool CVyr7391v::settleSelection(int request)
{
    const int levels = request & (MidiHandOff::kBank | MidiHandOff::kSubBank);
    const TreeNames names{*ptree};
    if (levels != 0 && fSelectedNamed.load())
    {
        // Selects named when they came: their place in the tree as it is.
        if (moveToPlace(names, levels, (request & MidiHandOff::kLoad) != 0, false, kLoaderSide))
            return true;
        logGonePlace();
        backToLoadedPreset();
        return false;
    }
    settlePosition(request);
    if (levels != 0 && ptree->GetChangeCount() == fSelectedChange.load())
        namePlace(names, kLoaderSide);
    return true;
}

void CVyr7391v::backToLoadedPreset()
{
    completeLoadFromMemory();
    MajIndiceFichier(fSavedBankName.c_str());
    MajIndiceBanque(fSavedSubBankName.c_str());
    MajIndiceInstrument(fSavedPresetName.c_str());
    ParamProgramme& p = *getCurrentProgramme();
    vyr::storeParameter(p, vyr::kParamSelectBank, ratio(fCurrentBank, fBankCount));
    vyr::storeParameter(p, vyr::kParamSelectSubBank, ratio(fCurrentSubBank, fSubBankCount));
    vyr::storeParameter(p, vyr::kParamSelectPreset, ratio(fCurrentPreset, fPresetCount));
    notePlace();
}

void CVyr7391v::logGonePlace()
{
    if (!readSelectedPlace(kLoaderSide))
        return;
    const SelectedPlace& place = fPlaceWork[kLoaderSide];
    const bool bankThere = place.allBank || findPlaceBank(TreeNames{*ptree}, place) >= 0;
    const std::string what = bankThere
        ? std::string("sub-bank \"") + place.bank + "/" + place.subBank + "\" that a sub-bank select chose"
        : std::string("bank \"") + place.bank + "\" that a bank select chose";
    logText("The " + what
            + " is gone; the program change after it was not carried out and the programme was not changed.");
}

int CVyr7391v::ReadModularParameter()
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (ptree == nullptr)
        return 1;
    ParamProgramme loaded{};
    std::string bank, subBank, preset;
    if (!readPresetAtPosition(loaded, bank, subBank, preset))
        return 1;
    fBankName = fSavedBankName = bank;
    fSubBankName = fSavedSubBankName = subBank;
    fPresetName = fSavedPresetName = preset;
    applyLoadedProgramme(loaded);
    updateDisplay();
    notePlace();
    return 0;
}

bool CVyr7391v::readPresetAtPosition(ParamProgramme& loaded, std::string& bankName, std::string& subBankName,
                                     std::string& presetName)
{
    if (ptree == nullptr)
        return false;
    fBankCount = ptree->GetNbrFichiers();
    fCurrentBank = wrapIndex(fCurrentBank, fBankCount);
    fSubBankCount = ptree->GetNbrBanque(fCurrentBank);
    fCurrentSubBank = wrapIndex(fCurrentSubBank, fSubBankCount);
    fPresetCount = ptree->GetNbrInstrument(fCurrentBank, fCurrentSubBank);
    fCurrentPreset = wrapIndex(fCurrentPreset, fPresetCount);
    const int bank = fCurrentBank, subBank = fCurrentSubBank, preset = fCurrentPreset;

    // A preset of the All bank reads the real preset behind it.
    CPreset* record = nullptr;
    if (CBank* b = ptree->GetBankAt(bank))
        if (CSubBank* s = b->GetSubBankAt(subBank))
            record = s->GetPresetAt(preset);
    long fileBank = bank, fileSubBank = subBank, filePreset = preset;
    if (bank == ptree->GetNbBank() && record != nullptr)
    {
        fileBank = record->originBank;
        fileSubBank = record->originSubBank;
        filePreset = record->originPreset;
    }

    // The file is opened before anything changes: a preset that cannot be
    // read leaves the programme, the engine and the names as they were.
    std::unique_ptr<CCPFileIO> file(ptree->OuvrirFichierMultiPatchLecture(fileBank, fileSubBank, filePreset));
    if (file == nullptr)
    {
        // A preset the tree shows whose file is gone, or whose folders
        // another process renumbered, is refused aloud.
        if (record != nullptr)
            logRefusedLoad(bank, subBank, preset);
        return false;
    }

    bankName = ptree->lectureNomFichier(bank);
    subBankName = ptree->lectureNomBanque(bank, subBank);
    presetName = ptree->lectureNomInstrument(bank, subBank, preset);
    loaded.setToDefaultV1();
    vyr::readPatchText(*file, loaded, record);
    file->Close();
    nameLoadedPosition(loaded, bank, fBankCount, subBank, fSubBankCount, preset, fPresetCount);
    return true;
}

bool CVyr7391v::applyLoadedProgramme(ParamProgramme& loaded, bool fromMemory)
{
    EngineEntry entry(*this, true);
    ParamProgramme& current = *getCurrentProgramme();
    // Kept from the current programme: channel and controller map, and the
    // selection words of a select still waiting for its program change (the
    // loader may write them); otherwise the words name the position loaded.
    // The path follows the names.
    loaded.midiChannel = current.midiChannel;
    loaded.controlMapId = current.controlMapId;
    if (fSelectedLevels.load() != 0)
        for (int index : {vyr::kParamSelectBank, vyr::kParamSelectSubBank, vyr::kParamSelectPreset})
            loaded.params[vyr::parameterWord(index)] = vyr::readParameter(current, index);
    // Word by word, as a knob turn from another thread writes the record's
    // words without the gate while the host processes. The audio thread
    // only tries the lock, which other threads hold for a copy.
    std::unique_lock<std::mutex> record(fRecordLock, std::defer_lock);
    if (!fromMemory)
        record.lock();
    else if (!record.try_lock())
        return false;
    // A load from a file set its own names: those of an earlier load from
    // memory, not yet taken over, are out of date.
    if (!fromMemory)
        fAppliedPreset.store(0, std::memory_order_relaxed);
    fEngine.PanicReStart();
    vyr::copyProgramme(current, loaded);
    record.unlock();
    if (!fromMemory)
        ChangementNomProgramme();  // from memory the path came with the programme
    reapplyProgramme();
    return true;
}

namespace {
// A load from memory as the loader's completion finds it: a flag, the low
// bits of the presets' change count, and the position.
constexpr uint64_t kAppliedFlag = uint64_t(1) << 63;
constexpr int kChangeShift = 40, kBankShift = 28, kSubBankShift = 16;
constexpr uint64_t kChangeMask = (uint64_t(1) << 23) - 1;
constexpr int kBankLimit = 1 << 12, kSubBankLimit = 1 << 12, kPresetLimit = 1 << 16;
}  // namespace

bool CVyr7391v::loadFromMemory(const PresetSnapshot& presets)
{
    // Step 2 of the load, with the counts in memory.
    fBankCount = presets.bankCount();
    fCurrentBank = wrapIndex(fCurrentBank, fBankCount);
    fSubBankCount = presets.subBankCount(fCurrentBank);
    fCurrentSubBank = wrapIndex(fCurrentSubBank, fSubBankCount);
    fPresetCount = presets.presetCount(fCurrentBank, fCurrentSubBank);
    fCurrentPreset = wrapIndex(fCurrentPreset, fPresetCount);
    const int bank = fCurrentBank, subBank = fCurrentSubBank, preset = fCurrentPreset;
    if (bank >= kBankLimit || subBank >= kSubBankLimit || preset >= kPresetLimit)
        return false;

    ParamProgramme loaded;
    if (!presets.fill(bank, subBank, preset, loaded))
        return false;
    nameLoadedPosition(loaded, bank, fBankCount, subBank, fSubBankCount, preset, fPresetCount);
    if (!applyLoadedProgramme(loaded, true))
        return false;
    // The names of a programme the loader handed over are out of date.
    fHandOff.dropHandedNames();
    fAppliedPreset.store(kAppliedFlag | (presets.changeCount() & kChangeMask) << kChangeShift
                             | static_cast<uint64_t>(bank) << kBankShift
                             | static_cast<uint64_t>(subBank) << kSubBankShift | static_cast<uint64_t>(preset),
                         std::memory_order_release);
    fHandOff.wake();
    return true;
}

bool CVyr7391v::handOverPreset(MidiHandOff::Handed& handed)
{
    // One programme at a time (the hand-off waited for the last one to be
    // applied), and its names are taken over before new ones are written.
    completeLoadFromMemory();
    std::string bank, subBank, preset;
    if (!readPresetAtPosition(handed.programme, bank, subBank, preset))
        return false;
    vyr::joinProgrammePath(handed.programme.path, bank.c_str(), subBank.c_str(), preset.c_str());
    handed.bank = std::move(bank);
    handed.subBank = std::move(subBank);
    handed.preset = std::move(preset);
    handed.change = ptree->GetChangeCount();
    return true;
}

void CVyr7391v::completeLoadFromMemory()
{
    // Called by the loader thread as soon as it is woken, and first of all
    // by every operation that reads or changes the names, so that none of
    // them meets the names of the preset loaded before. The slots are taken
    // under the tree lock: whoever holds the lock and finds them empty knows
    // that the names are up to date.
    if (fAppliedPreset.load(std::memory_order_acquire) == 0 && !fHandOff.handedNamesOwed())
        return;
    {
        const std::lock_guard<std::recursive_mutex> tree(treeLock());
        bool done = false;
        if (fHandOff.takeHandedNames())
        {
            // Step 5 of the load for a preset the loader read (its
            // attributes went to the tree's record as it was read).
            const MidiHandOff::Handed& handed = fHandOff.handed();
            fBankName = fSavedBankName = handed.bank;
            fSubBankName = fSavedSubBankName = handed.subBank;
            fPresetName = fSavedPresetName = handed.preset;
            if (ptree != nullptr && ptree->GetChangeCount() != handed.change)
                refindPosition();  // the tree changed since: the position follows the names
            done = true;
        }
        const uint64_t applied = fAppliedPreset.exchange(0, std::memory_order_acquire);
        if (applied != 0)
        {
            completeMemoryNames(applied);
            done = true;
        }
        if (!done)
            return;
    }
    // Not through the virtual-call table: the loader thread runs this while
    // a class derived from the instance may be built or taken down.
    CVyr7391v::updateDisplay();
    notePlace();
    if (fEditor != nullptr)
        fEditor->programChanged();
}

void CVyr7391v::completeMemoryNames(uint64_t applied)
{
    const uint64_t change = applied >> kChangeShift & kChangeMask;
    const int bank = static_cast<int>(applied >> kBankShift & (kBankLimit - 1));
    const int subBank = static_cast<int>(applied >> kSubBankShift & (kSubBankLimit - 1));
    const int preset = static_cast<int>(applied & (kPresetLimit - 1));
    std::string bankName, subBankName, presetName;
    std::vector<std::string> attributes;
    if (ptree == nullptr
        || !PresetMemory::instance().describe(change, kChangeMask, bank, subBank, preset, bankName, subBankName,
                                              presetName, attributes))
        return;
    // Step 5 of the load, and the attributes its reading pass hands to the
    // tree's record.
    fBankName = fSavedBankName = bankName;
    fSubBankName = fSavedSubBankName = subBankName;
    fPresetName = fSavedPresetName = presetName;
    if ((ptree->GetChangeCount() & kChangeMask) == change)
    {
        CPreset* record = nullptr;
        if (CBank* b = ptree->GetBankAt(bank))
            if (CSubBank* s = b->GetSubBankAt(subBank))
                record = s->GetPresetAt(preset);
        if (record != nullptr)
            for (const std::string& text : attributes)
                record->ConsiderAttribut(text.c_str());
    }
    else
    {
        // The tree changed since: the position follows the names.
        refindPosition();
    }
}

void CVyr7391v::notePlace()
{
    if (!onAudioThread())
        PresetMemory::instance().setPlace(this, fCurrentBank, fCurrentSubBank);
}

void CVyr7391v::loadStartupPreset()
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    // The tree as it is, whatever an open editor of another instance shows.
    auto subBanks = [](int bank) { return ptree != nullptr ? ptree->GetNbrBanque(bank) : 0; };
    auto presets = [](int bank, int subBank) { return ptree != nullptr ? ptree->GetNbrInstrument(bank, subBank) : -1; };
    fCurrentBank = fCurrentSubBank = fCurrentPreset = 0;
    fBankCount = ptree != nullptr ? ptree->GetNbrFichiers() : 0;
    fSubBankCount = subBanks(0);
    fPresetCount = presets(0, 0);
    setSelectionWords(true, true, true);
    bool loaded = ReadModularParameter() == 0;

    fCurrentBank = fBankCount > 0 ? fBankCount - 1 : 0;
    fSubBankCount = subBanks(fCurrentBank);
    fCurrentSubBank = kStartupSubBank < fSubBankCount ? kStartupSubBank : 0;
    fPresetCount = presets(fCurrentBank, fCurrentSubBank);
    fCurrentPreset = kStartupPreset < fPresetCount ? kStartupPreset : 0;
    setSelectionWords(true, true, true);
    loaded = ReadModularParameter() == 0 || loaded;

    if (!loaded)
    {
        // Neither preset could be read: the defaults are applied, so the
        // channel filter follows the record (all channels). Twice, as the two
        // start-up loads apply a programme: one pass over freshly started
        // modules does not leave the engine exactly where a second one does.
        EngineEntry entry(*this, true);
        reapplyProgramme();
        reapplyProgramme();
    }
}

// ---- re-finding the position

void CVyr7391v::MajIndiceFichier(const char* name)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (ptree == nullptr || name == nullptr)
        return;
    fBankCount = ptree->GetNbrFichiers();
    for (int i = 0; i < fBankCount; ++i)
    {
        if (std::strcmp(ptree->lectureNomFichier(i), name) == 0)
        {
            fCurrentBank = i;
            return;
        }
    }
}

void CVyr7391v::MajIndiceBanque(const char* name)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (ptree == nullptr || name == nullptr)
        return;
    fSubBankCount = ptree->GetNbrBanque(fCurrentBank);
    for (int j = 0; j < fSubBankCount; ++j)
    {
        if (std::strcmp(ptree->lectureNomBanque(fCurrentBank, j), name) == 0)
        {
            fCurrentSubBank = j;
            return;
        }
    }
}

void CVyr7391v::MajIndiceInstrument(const char* name)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (ptree == nullptr || name == nullptr)
        return;
    fPresetCount = ptree->GetNbrInstrument(fCurrentBank, fCurrentSubBank);
    for (int k = 0; k < fPresetCount; ++k)
    {
        if (std::strcmp(ptree->lectureNomInstrument(fCurrentBank, fCurrentSubBank, k), name) == 0)
        {
            fCurrentPreset = k;
            return;
        }
    }
}

void CVyr7391v::refindPosition()
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    completeLoadFromMemory();
    MajIndiceFichier(fSavedBankName.c_str());
    MajIndiceBanque(fSavedSubBankName.c_str());
    MajIndiceInstrument(fSavedPresetName.c_str());
    placeWordsAtSelectedPlace();
    notePlace();
    if (fEditor != nullptr)
        fEditor->bankListChanged();
}

void CVyr7391v::BankListChanged()
{
    refindPosition();
    PresetMemory::instance().wake();
}

void CVyr7391v::SubBankListChanged()
{
    refindPosition();
    PresetMemory::instance().wake();
}

void CVyr7391v::PresetListChanged()
{
    refindPosition();
    PresetMemory::instance().wake();
}

void CVyr7391v::UpdateSessionTree()
{
    followFolders(true);
}

void CVyr7391v::AddPresetTreeListener(PresetTreeListener* listener)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (ptree != nullptr)
        ptree->AddPresetTreeListener(listener);
}

void CVyr7391v::RemovePresetTreeListener(PresetTreeListener* listener)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (ptree != nullptr)
        ptree->RemovePresetTreeListener(listener);
}

// ---- MIDI-driven selection, carried out by the loader thread

void CVyr7391v::loaderPass()
{
    completeLoadFromMemory();
}

bool CVyr7391v::carryOutRequest(int request, MidiHandOff::Handed& handed)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (ptree == nullptr || !settleSelection(request))
        return false;
    // The editor is told once the names are taken over.
    return (request & MidiHandOff::kLoad) != 0 && handOverPreset(handed);
}

void CVyr7391v::settlePosition(int request)
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (ptree == nullptr)
        return;
    // Single words, read without the engine gate.
    const ParamProgramme& p = *getCurrentProgramme();
    const float bankWord = vyr::readParameter(p, vyr::kParamSelectBank);
    const float subBankWord = vyr::readParameter(p, vyr::kParamSelectSubBank);
    const float presetWord = vyr::readParameter(p, vyr::kParamSelectPreset);
    if ((request & MidiHandOff::kBank) != 0)
    {
        fCurrentBank = vyr::selectionPosition(fBankCount, bankWord);
        fSubBankCount = ptree->GetNbrBanque(fCurrentBank);
    }
    if ((request & (MidiHandOff::kBank | MidiHandOff::kSubBank)) != 0)
    {
        fCurrentSubBank = vyr::selectionPosition(fSubBankCount, subBankWord);
        fPresetCount = ptree->GetNbrInstrument(fCurrentBank, fCurrentSubBank);
    }
    fCurrentPreset = vyr::selectionPosition(fPresetCount, presetWord);
}

void CVyr7391v::followOtherProcesses()
{
    followFolders(false);
}

void CVyr7391v::followFolders(bool editorLooks)
{
    // The folders are read without the tree lock, which is held only to
    // look and to take what was read, so that no loader's request waits for
    // the read. The clock's look never waits for an edit or a read under
    // way, only tries for a moment: the next look then follows.
    auto takeTree = [editorLooks] {
        if (editorLooks)
            return std::unique_lock<std::recursive_mutex>(treeLock());
        std::unique_lock<std::recursive_mutex> tree(treeLock(), std::try_to_lock);
        const auto until = std::chrono::steady_clock::now() + kLookTryFor;
        while (!tree.owns_lock() && std::chrono::steady_clock::now() < until)
        {
            std::this_thread::sleep_for(kLookTryPause);
            tree.try_lock();
        }
        return tree;
    };
    PresetTree::Reread reread;
    bool apart = false;
    {
        const std::unique_lock<std::recursive_mutex> tree = takeTree();
        if (!tree.owns_lock() || ptree == nullptr)
            return;
        const PresetTree::Look look = ptree->LookAgain(reread);
        if (look == PresetTree::Look::none)
        {
            PresetMemory::instance().follow();
            if (editorLooks)
                takeShownTree();
            return;
        }
        apart = look == PresetTree::Look::read;
    }
    // The tree stays while the clock runs (it is stopped first) and while
    // an editor is open.
    const PresetTree::ReadApartResult read = apart ? ptree->ReadApart(reread) : PresetTree::ReadApartResult::failed;
    const std::unique_lock<std::recursive_mutex> tree = takeTree();
    if (!tree.owns_lock() || ptree == nullptr)
        return;
    // An open editor goes on naming elements by the tree it shows: its
    // names are kept before the tree is read again; the editor that looks
    // shows the tree as it is from now on.
    const bool editors = !editorLooks && sOpenEditors.load(std::memory_order_relaxed) > 0;
    if (!editorLooks && !editors)
        takeShownTree();
    ptree->SetBeforeReread(editors ? &keepShownNames : nullptr);
    PresetTree::Taken taken = PresetTree::Taken::dropped;
    if (read == PresetTree::ReadApartResult::read)
        taken = ptree->TakeReread(reread);
    else if (read == PresetTree::ReadApartResult::failed)
        ptree->UpdateSessionTree();  // the session markers, or a name file the folders lack
    // (Folders another holder has are read at the next look.)
    ptree->SetBeforeReread(nullptr);
    // Folders that bear the tree's names may still hold other patch texts.
    if (taken == PresetTree::Taken::unchanged)
        PresetMemory::instance().recheck();
    else
        PresetMemory::instance().follow();
    if (editorLooks)
        takeShownTree();
}

void CVyr7391v::logRefusedLoad(int bank, int subBank, int preset)
{
    const std::string text = std::string("The preset \"") + ptree->lectureNomFichier(bank) + "/"
        + ptree->lectureNomBanque(bank, subBank) + "/" + ptree->lectureNomInstrument(bank, subBank, preset)
        + "\" (bank " + std::to_string(bank) + ", sub-bank " + std::to_string(subBank) + ", preset "
        + std::to_string(preset) + ") could not be read; the programme was not changed.";
    juce::Logger::writeToLog(juce::String::fromUTF8(text.c_str()));
}
