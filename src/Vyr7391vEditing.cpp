// Preset editing through the plug-in: saving the current programme (which
// also renames), saving as a new bank, sub-bank or preset, renaming and
// deleting elements of the shared preset tree.
//
// Threads: the editor's GUI thread (and the constructing thread for the
// autoloader's import). Every operation holds the process-wide tree lock;
// the tree's notifications re-find every instance's position by its saved
// names on this thread.
//
// Other processes: every operation holds the data folder for its whole run
// (PresetTree::FolderEdit), so that it sees the tree as another process
// left it and no other process changes it meanwhile; it waits for another
// process's edit before it takes the tree lock (FolderTurn): on the host's
// GUI thread (the thread that opened the editor) only a moment, after
// which it is refused with its reason, elsewhere up to PresetTree::kEditWait. An element named by
// indices is taken by its names as this instance showed it; one that is no
// longer there refuses the operation, which then changes nothing.
#include "Vyr7391v.h"

#include "CBank.h"
#include "CCPFileIO.h"
#include "CPreset.h"
#include "CSubBank.h"
#include "ParameterTable.h"
#include "PatchText.h"
#include "PresetMemory.h"
#include "PresetTree.h"

#include <cstring>
#include <memory>

namespace {
/// Name buffers handed to the tree's edits, which write back the unique name
/// they used.
constexpr size_t kNameBufferSize = 1024;

/// A name the tree answers, "" for none.
std::string nameOf(const char* name)
{
    return name != nullptr ? name : "";
}

struct NameBuffer
{
    explicit NameBuffer(const std::string& text) { std::strncpy(bytes, text.c_str(), kNameBufferSize - 1); }
    char bytes[kNameBufferSize] = {};
};
}  // namespace

CVyr7391v::FolderTurn::FolderTurn(std::chrono::milliseconds wait)
    : tree_(treeLock(), std::defer_lock)
{
    if (ptree == nullptr)
    {
        tree_.lock();
        return;
    }
    waited_ = true;
    held_ = ptree->BeginFolderWait(tree_, wait);
}

std::chrono::milliseconds CVyr7391v::editWait() const
{
    return fEditorThread.load() == std::this_thread::get_id() ? kGuiEditWait : PresetTree::kEditWait;
}

CVyr7391v::FolderTurn::~FolderTurn()
{
    if (waited_ && ptree != nullptr)
        ptree->EndFolderWait(held_);
}

CVyr7391v::TreeEdit::TreeEdit(CVyr7391v& plugin)
    : turn_(plugin.editWait())
    , plugin_(plugin)
{
    if (plugin_.fPositionEdits.fetch_add(1) == 0)
    {
        plugin_.fEditRefusal.clear();  // an edit of its own, not one inside another
        shown_ = takeShownTree();
    }
    while (plugin_.fPositionSelections.load() != 0)
        std::this_thread::yield();
    plugin_.completeLoadFromMemory();  // the names of a preset MIDI loaded
}

bool CVyr7391v::TreeEdit::named(int levels, int& bank, int& subBank, int& preset)
{
    if (shown_.empty())
        return true;
    const int at[3] = {bank, subBank, preset};
    if (shownToTree(&shown_, levels, bank, subBank, preset))
        return true;
    plugin_.fEditRefusal = shown_.goneText(levels, at[0], at[1], at[2]);
    return false;
}

CVyr7391v::TreeEdit::~TreeEdit()
{
    // Every instance followed the edit: the presets in memory follow it
    // too, with the tree lock still held.
    PresetMemory::instance().follow();
    plugin_.fPositionEdits.fetch_sub(1);
}

bool CVyr7391v::held(bool folderHeld)
{
    if (!folderHeld && ptree != nullptr)
        fEditRefusal = ptree->LastRefusal();
    return folderHeld;
}

std::string CVyr7391v::takeEditRefusal()
{
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    std::string why;
    why.swap(fEditRefusal);
    return why;
}

bool CVyr7391v::findBank()
{
    fBankCount = ptree->GetNbrFichiers();
    for (int i = 0; i < fBankCount; ++i)
    {
        if (fSavedBankName == ptree->lectureNomFichier(i))
        {
            fCurrentBank = i;
            return true;
        }
    }
    return false;
}

bool CVyr7391v::findSubBank()
{
    fSubBankCount = ptree->GetNbrBanque(fCurrentBank);
    for (int j = 0; j < fSubBankCount; ++j)
    {
        if (fSavedSubBankName == ptree->lectureNomBanque(fCurrentBank, j))
        {
            fCurrentSubBank = j;
            return true;
        }
    }
    return false;
}

bool CVyr7391v::findPreset()
{
    fPresetCount = ptree->GetNbrInstrument(fCurrentBank, fCurrentSubBank);
    for (int k = 0; k < fPresetCount; ++k)
    {
        if (fSavedPresetName == ptree->lectureNomInstrument(fCurrentBank, fCurrentSubBank, k))
        {
            fCurrentPreset = k;
            return true;
        }
    }
    return false;
}

CPreset* CVyr7391v::currentPresetRecord()
{
    CBank* bank = ptree->GetBankAt(fCurrentBank);
    CSubBank* subBank = bank != nullptr ? bank->GetSubBankAt(fCurrentSubBank) : nullptr;
    return subBank != nullptr ? subBank->GetPresetAt(fCurrentPreset) : nullptr;
}

bool CVyr7391v::saveTarget(int& bank, int& subBank, int& preset)
{
    const CPreset* record = currentPresetRecord();
    if (fCurrentBank == ptree->GetNbBank() && record != nullptr)
    {
        bank = record->originBank;
        subBank = record->originSubBank;
        preset = record->originPreset;
        return true;
    }
    bank = fCurrentBank;
    subBank = fCurrentSubBank;
    preset = fCurrentPreset;
    return false;
}

// ---- the save

int CVyr7391v::WriteModularParameter()
{
    const TreeEdit edit(*this);
    if (ptree == nullptr)
        return 1;
    // A change another process made is read first: the position follows it
    // by the saved names.
    const PresetTree::FolderEdit folders(*ptree);
    if (!held(folders.ok()))
        return 1;
    int bank = 0, subBank = 0, preset = 0;
    bool viaAll = saveTarget(bank, subBank, preset);

    if (!fNewBank)
    {
        fCurrentBank = -1;
        if (!findBank())
        {
            NameBuffer b(fSavedBankName), s(fSavedSubBankName), p(fSavedPresetName);
            ptree->CreerRepertoireFichier(b.bytes, s.bytes, p.bytes);
            fSavedBankName = b.bytes;
            fSavedSubBankName = s.bytes;
            fSavedPresetName = p.bytes;
            findBank();
            fBankName = fSavedBankName;
            fSubBankName = fSavedSubBankName;
            fPresetName = fSavedPresetName;
        }
        viaAll = saveTarget(bank, subBank, preset);
        if (!fNewSubBank)
        {
            fCurrentSubBank = -1;
            if (!findSubBank())
            {
                NameBuffer s(fSavedSubBankName), p(fSavedPresetName);
                ptree->CreerRepertoireBanque(s.bytes, p.bytes, bank);
                fSavedSubBankName = s.bytes;
                fSavedPresetName = p.bytes;
                findSubBank();
                fBankName = fSavedBankName;
                fSubBankName = fSavedSubBankName;
                fPresetName = fSavedPresetName;
            }
            viaAll = saveTarget(bank, subBank, preset);
            if (!fNewPreset)
            {
                fCurrentPreset = -1;
                if (!findPreset())
                {
                    NameBuffer p(fSavedPresetName);
                    ptree->CreerRepertoireInstrument(p.bytes, bank, subBank);
                    fSavedPresetName = p.bytes;
                    findPreset();
                    fBankName = fSavedBankName;
                    fSubBankName = fSavedSubBankName;
                    fPresetName = fSavedPresetName;
                }
                // The names the editor set (or those of the last load) are
                // the names the preset will bear.
                fSavedBankName = fBankName;
                fSavedSubBankName = fSubBankName;
                fSavedPresetName = fPresetName;
                viaAll = saveTarget(bank, subBank, preset);
            }
        }
    }
    if (fNewBank)
    {
        fNewBank = false;
        NameBuffer b(""), s(""), p("");
        ptree->CreerRepertoireFichier(b.bytes, s.bytes, p.bytes);
        fBankName = fSavedBankName = b.bytes;
        fSubBankName = fSavedSubBankName = s.bytes;
        fPresetName = fSavedPresetName = p.bytes;
        findBank();
        findSubBank();
        findPreset();
        viaAll = false;
        saveTarget(bank, subBank, preset);
    }
    if (fNewSubBank)
    {
        fNewSubBank = false;
        NameBuffer s(""), p("");
        ptree->CreerRepertoireBanque(s.bytes, p.bytes, bank);
        fSubBankName = fSavedSubBankName = s.bytes;
        fPresetName = fSavedPresetName = p.bytes;
        findSubBank();
        findPreset();
        saveTarget(bank, subBank, preset);
    }
    if (fNewPreset)
    {
        fNewPreset = false;
        NameBuffer p("");
        ptree->CreerRepertoireInstrument(p.bytes, bank, subBank);
        fPresetName = fSavedPresetName = p.bytes;
        findPreset();
        saveTarget(bank, subBank, preset);
    }

    // Every save renames the three levels to the saved names.
    if (!viaAll)
    {
        NameBuffer b(fSavedBankName);
        ptree->EcritureNomFichier(b.bytes, bank);
    }
    fBankName = fSavedBankName;
    findBank();
    viaAll = saveTarget(bank, subBank, preset);
    {
        NameBuffer s(fSavedSubBankName);
        ptree->EcritureNomBanque(s.bytes, bank, subBank);
    }
    fSubBankName = fSavedSubBankName;
    findSubBank();
    viaAll = saveTarget(bank, subBank, preset);
    {
        NameBuffer p(fSavedPresetName);
        ptree->EcritureNomInstrument(p.bytes, bank, subBank, preset);
    }
    fPresetName = fSavedPresetName;
    findPreset();
    viaAll = saveTarget(bank, subBank, preset);

    // The patch text of the real preset, written from a copy of the record
    // taken under the engine gate.
    ParamProgramme programme;
    {
        EngineEntry entry(*this, true);
        programme = *getCurrentProgramme();
    }
    std::unique_ptr<CCPFileIO> file(ptree->OuvrirFichierMultiPatchEcriture(bank, subBank, preset));
    if (file == nullptr)
        return 1;
    const std::string headerBank = viaAll ? ptree->lectureNomFichier(bank) : fBankName;
    vyr::writePatchText(*file, programme, {headerBank.c_str(), fSubBankName.c_str(), fPresetName.c_str()},
                        currentPresetRecord());
    // The file replaces the old one only when all of it was written.
    if (file->Close() != CCPFileIO::kOk)
        return 1;

    setSelectionWords(true, true, true);
    {
        EngineEntry entry(*this, true);
        ChangementNomProgramme();
    }
    ptree->RefreshBankAll();
    // The presets in memory follow the edit at its end without this
    // preset's old patch text.
    PresetMemory::instance().noteWritten(ptree->lectureNomFichier(bank), ptree->lectureNomBanque(bank, subBank),
                                         ptree->lectureNomInstrument(bank, subBank, preset));
    return 0;
}

int CVyr7391v::WriteModularParameterAt(long bank, long subBank, long preset)
{
    TreeEdit edit(*this);
    int b = static_cast<int>(bank), s = static_cast<int>(subBank), p = static_cast<int>(preset);
    if (ptree == nullptr || !edit.named(3, b, s, p) || b < 0 || b >= ptree->GetNbBank() || !ptree->IsBankWritable(b))
        return 1;
    if (s < 0 || s >= ptree->GetNbrBanque(b) || p < 0 || p >= ptree->GetNbrInstrument(b, s))
        return 1;
    const PresetTree::FolderEdit folders(*ptree, &b, &s, &p);
    if (!held(folders.ok()))
        return 1;
    // The target becomes the position and lends its names, so the save
    // below writes the programme as it is into it, without a rename.
    fBankCount = ptree->GetNbrFichiers();
    fCurrentBank = b;
    fSubBankCount = ptree->GetNbrBanque(b);
    fCurrentSubBank = s;
    fPresetCount = ptree->GetNbrInstrument(b, s);
    fCurrentPreset = p;
    fBankName = fSavedBankName = ptree->lectureNomFichier(b);
    fSubBankName = fSavedSubBankName = ptree->lectureNomBanque(b, s);
    fPresetName = fSavedPresetName = ptree->lectureNomInstrument(b, s, p);
    setSelectionWords(true, true, true);
    return WriteModularParameter();
}

// ---- new elements

void CVyr7391v::NewFichier()
{
    const TreeEdit edit(*this);
    if (ptree == nullptr)
        return;
    const PresetTree::FolderEdit folders(*ptree);
    if (!held(folders.ok()))
        return;
    fNewBank = true;
    WriteModularParameter();
    fNewBank = false;
    setSelectionWords(true, false, false);
}

void CVyr7391v::NewBanque(long bank)
{
    TreeEdit edit(*this);
    int b = static_cast<int>(bank), s = 0, p = 0;
    if (ptree == nullptr || !edit.named(1, b, s, p))
        return;
    const PresetTree::FolderEdit folders(*ptree, &b);
    if (!held(folders.ok()))
        return;
    fNewSubBank = true;
    fCurrentBank = b;
    fBankCount = ptree->GetNbrFichiers();
    fBankName = fSavedBankName = ptree->lectureNomFichier(fCurrentBank);
    WriteModularParameter();
    fNewSubBank = false;
    setSelectionWords(false, true, false);
}

void CVyr7391v::NewInstrument(long bank, long subBank)
{
    TreeEdit edit(*this);
    int b = static_cast<int>(bank), s = static_cast<int>(subBank), p = 0;
    if (ptree == nullptr || !edit.named(2, b, s, p))
        return;
    const PresetTree::FolderEdit folders(*ptree, &b, &s);
    if (!held(folders.ok()))
        return;
    fNewPreset = true;
    fCurrentBank = b;
    fCurrentSubBank = s;
    fBankCount = ptree->GetNbrFichiers();
    fSubBankCount = ptree->GetNbrBanque(fCurrentBank);
    fBankName = fSavedBankName = ptree->lectureNomFichier(fCurrentBank);
    fSubBankName = fSavedSubBankName = ptree->lectureNomBanque(fCurrentBank, fCurrentSubBank);
    WriteModularParameter();
    fNewPreset = false;
    setSelectionWords(true, true, true);
}

// ---- renames
//
// A rename the tree refuses (the element is gone, or the disk failed) is
// not followed by the save, which would otherwise create an element of the
// new name.
//
// A rename is the new name and the programme saved under it. When the save
// fails (a full disk), the element takes its old name back and the answer
// is "failed": the folders are as they were, as for any failed edit. Only
// when the old name cannot be written back either does the element keep the
// new one, and the answer is "done", as the folders say (the save's failure
// is in the log).

int CVyr7391v::saveAfterRename(int level, const std::string& oldName, const std::string& newName,
                               const SavedNames& before)
{
    if (WriteModularParameter() == 0)
        return 0;
    const int b = fCurrentBank, s = fCurrentSubBank, p = fCurrentPreset;
    const std::string now = nameOf(level == 1       ? ptree->lectureNomFichier(b)
                                       : level == 2 ? ptree->lectureNomBanque(b, s)
                                                    : ptree->lectureNomInstrument(b, s, p));
    NameBuffer back(oldName);
    const int undone = now != newName ? -1
        : level == 1                  ? ptree->EcritureNomFichier(back.bytes, b)
        : level == 2                  ? ptree->EcritureNomBanque(back.bytes, b, s)
                                      : ptree->EcritureNomInstrument(back.bytes, b, s, p);
    if (undone != 0)
    {
        juce::Logger::writeToLog("\"" + juce::String::fromUTF8(newName.c_str())
                                 + "\" keeps its new name: the programme could not be saved under it, and the old "
                                   "name could not be written back (is the disk full?).");
        return 0;
    }
    fBankName = before.bank;
    fSubBankName = before.subBank;
    fPresetName = before.preset;
    fSavedBankName = before.savedBank;
    fSavedSubBankName = before.savedSubBank;
    fSavedPresetName = before.savedPreset;
    findBank();
    findSubBank();
    findPreset();
    return 1;
}

CVyr7391v::SavedNames CVyr7391v::savedNames() const
{
    return {fBankName, fSubBankName, fPresetName, fSavedBankName, fSavedSubBankName, fSavedPresetName};
}

int CVyr7391v::EcritureNomFichier(const char* name, long bank)
{
    TreeEdit edit(*this);
    int b = static_cast<int>(bank), s = 0, p = 0;
    if (ptree == nullptr || name == nullptr || !edit.named(1, b, s, p))
        return 1;
    const PresetTree::FolderEdit folders(*ptree, &b);
    NameBuffer text(name);
    const SavedNames before = savedNames();
    const std::string old = folders.ok() ? nameOf(ptree->lectureNomFichier(b)) : std::string();
    if (!held(folders.ok()) || ptree->EcritureNomFichier(text.bytes, b) != 0)
        return 1;
    fBankName = fSavedBankName = text.bytes;
    findBank();
    return saveAfterRename(1, old, text.bytes, before);
}

int CVyr7391v::EcritureNomBanque(const char* name, long bank, long subBank)
{
    TreeEdit edit(*this);
    int b = static_cast<int>(bank), s = static_cast<int>(subBank), p = 0;
    if (ptree == nullptr || name == nullptr || !edit.named(2, b, s, p))
        return 1;
    const PresetTree::FolderEdit folders(*ptree, &b, &s);
    NameBuffer text(name);
    const SavedNames before = savedNames();
    const std::string old = folders.ok() ? nameOf(ptree->lectureNomBanque(b, s)) : std::string();
    if (!held(folders.ok()) || ptree->EcritureNomBanque(text.bytes, b, s) != 0)
        return 1;
    fSubBankName = fSavedSubBankName = text.bytes;
    findSubBank();
    return saveAfterRename(2, old, text.bytes, before);
}

int CVyr7391v::EcritureNomInstrument(const char* name, long bank, long subBank, long preset)
{
    TreeEdit edit(*this);
    int b = static_cast<int>(bank), s = static_cast<int>(subBank), p = static_cast<int>(preset);
    if (ptree == nullptr || name == nullptr || !edit.named(3, b, s, p))
        return 1;
    const PresetTree::FolderEdit folders(*ptree, &b, &s, &p);
    NameBuffer text(name);
    const SavedNames before = savedNames();
    const std::string old = folders.ok() ? nameOf(ptree->lectureNomInstrument(b, s, p)) : std::string();
    if (!held(folders.ok()) || ptree->EcritureNomInstrument(text.bytes, b, s, p) != 0)
        return 1;
    fPresetName = fSavedPresetName = text.bytes;
    findPreset();
    return saveAfterRename(3, old, text.bytes, before);
}

// ---- deletions
//
// Whether the deleted element held the current preset is decided before the
// edit: afterwards the notification has already moved the current index by
// name, so deleting the element just before the current one would look like
// deleting the current one and throw its unsaved sound away.

void CVyr7391v::SupprimeRepertoireFichier(long bank)
{
    TreeEdit edit(*this);
    int b = static_cast<int>(bank), s = 0, p = 0;
    if (ptree == nullptr || !edit.named(1, b, s, p))
        return;
    const PresetTree::FolderEdit folders(*ptree, &b);
    if (!held(folders.ok()))
        return;
    const bool current = b == fCurrentBank;
    ptree->SuprimeRepertoireFichier(b);
    if (current)
    {
        fCurrentBank = fCurrentSubBank = fCurrentPreset = 0;
        SetIndiceFichier(0);
        SetIndiceBanque(fCurrentSubBank);
        SetIndiceInstrument(fCurrentPreset);
        return;
    }
    findBank();
}

void CVyr7391v::SupprimeRepertoireBanque(long bank, long subBank)
{
    TreeEdit edit(*this);
    int b = static_cast<int>(bank), s = static_cast<int>(subBank), p = 0;
    if (ptree == nullptr || !edit.named(2, b, s, p))
        return;
    const PresetTree::FolderEdit folders(*ptree, &b, &s);
    if (!held(folders.ok()))
        return;
    const bool current = b == fCurrentBank && s == fCurrentSubBank;
    ptree->SuprimeRepertoireBanque(b, s);
    if (current)
    {
        fCurrentSubBank = fCurrentPreset = 0;
        fSubBankCount = ptree->GetNbrBanque(fCurrentBank);
        fPresetCount = ptree->GetNbrInstrument(fCurrentBank, 0);
        setSelectionWords(false, true, false);
        ReadModularParameter();
        SetIndiceInstrument(fCurrentPreset);
        return;
    }
    findSubBank();
}

void CVyr7391v::SupprimeRepertoireInstrument(long bank, long subBank, long preset)
{
    TreeEdit edit(*this);
    int b = static_cast<int>(bank), s = static_cast<int>(subBank), p = static_cast<int>(preset);
    if (ptree == nullptr || !edit.named(3, b, s, p))
        return;
    const PresetTree::FolderEdit folders(*ptree, &b, &s, &p);
    if (!held(folders.ok()))
        return;
    const bool current = b == fCurrentBank && s == fCurrentSubBank && p == fCurrentPreset;
    ptree->SuprimeRepertoireInstrument(b, s, p);
    if (current)
    {
        fCurrentPreset = 0;
        setSelectionWords(false, false, true);
        ReadModularParameter();
        adaptCurrentProgram();
        return;
    }
    findPreset();
}
