// Bank transfer through the plug-in: exporting the current bank, sub-bank
// or preset to a bank file, importing a bank file as a new bank with a
// unique name, and the plug-in's answers to the bank autoloader.
//
// Threads: the editor's GUI thread, or the constructing thread for the
// autoload pass (under the autoload lock), or the instance's autoload retry
// thread for a pass a start left for later. The tree lock is held
// throughout, and the data folder (PresetTree::FolderEdit) against other
// processes; the autoload pass holds both around its whole run, so what it
// finds new is still new when it imports and records it. An edit asked for
// in the editor waits for another process's edit before it takes the tree
// lock (FolderTurn).
#include "Vyr7391v.h"

#include "CBank.h"
#include "CCPFileIO.h"
#include "FixedPaths.h"
#include "PluginSpecific.h"
#include "PresetTree.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {
/// The autoload folder as the machine names it; placed under the fixed root.
const char* const kAutoLoadFolder = "/Library/Preferences/vyr7391v2/autoload/";
/// Buffer of the unique bank name of an import.
constexpr int kImportNameSize = 128;

using Lock = std::lock_guard<std::recursive_mutex>;
}  // namespace

int CVyr7391v::exportCurrent(CCPFileIO* file, int level, int subBank, int preset)
{
    if (file == nullptr)
        return 1;
    const FolderTurn turn(editWait());
    completeLoadFromMemory();  // the names of a preset MIDI loaded
    if (ptree == nullptr)
    {
        file->Discard();
        return 1;
    }
    // The folders are read while no other process changes them, as the last
    // change of one left them. The All bank has no folder of its own:
    // nothing is exported, and the file the caller opened is dropped
    // instead of being left empty.
    const PresetTree::FolderEdit folders(*ptree, nullptr, nullptr, nullptr, false);
    if (!folders.ok() || sPluginSpecific == nullptr || fCurrentBank < 0 || fCurrentBank >= ptree->GetNbBank())
    {
        file->Discard();
        return 1;
    }
    CBank bank(sPluginSpecific);
    const int result = bank.ExportBank(file, level, sPluginSpecific->userFolder, fCurrentBank, subBank, preset);
    return result != 0 ? 1 : 0;
}

int CVyr7391v::ExportBank(CCPFileIO* file)
{
    return exportCurrent(file, CBank::kExportBank, -1, -1);
}

int CVyr7391v::ExportSubbank(CCPFileIO* file)
{
    return exportCurrent(file, CBank::kExportSubBank, fCurrentSubBank, -1);
}

int CVyr7391v::ExportPreset(CCPFileIO* file)
{
    return exportCurrent(file, CBank::kExportPreset, fCurrentSubBank, fCurrentPreset);
}

long CVyr7391v::ImportBank(CCPFileIO* file)
{
    importBankFile(file);
    return 0;
}

CVyr7391v::ImportOutcome CVyr7391v::importBankFile(CCPFileIO* file)
{
    const TreeEdit edit(*this);  // the names of a preset MIDI loaded are completed
    if (ptree == nullptr || sPluginSpecific == nullptr || file == nullptr)
        return ImportOutcome::failed;
    const PresetTree::FolderEdit folders(*ptree);
    if (!folders.ok())
        return ImportOutcome::failed;
    auto bank = std::make_unique<CBank>(sPluginSpecific);
    // The reader shows its own message where it has one. Only a failure to
    // write the bank's folders says nothing about the file.
    if (const int rc = bank->ImportBank(sPluginSpecific->userFolder, file); rc != 0)
        return rc == CBank::kErrImportNotWritten ? ImportOutcome::failed : ImportOutcome::badFile;

    // The file's name, or that name with the first counter no real bank has.
    const std::string base = bank->GetName();
    char name[kImportNameSize];
    std::snprintf(name, sizeof name, "%s", base.c_str());
    for (int counter = 0; ptree->SearchBankName(name) >= 0; ++counter)
        std::snprintf(name, sizeof name, "%s%d", base.c_str(), counter);

    bank->SetName(name);
    ptree->AddBank(bank.release(), false);
    ptree->SetBankFileName(name, ptree->GetNbBank() - 1);
    ptree->Sort();
    ptree->NotifyBankList();

    findBank();
    findSubBank();
    findPreset();
    return ImportOutcome::imported;
}

// ---- the autoloader's questions

bool CVyr7391v::isBankLoaded(const char* name)
{
    const Lock tree(treeLock());
    return ptree != nullptr && name != nullptr && ptree->SearchBankName(name) >= 0;
}

bool CVyr7391v::importBank(CCPFileIO* file)
{
    // A file that reads as no bank file will not read better later; the
    // user was told once.
    return importBankFile(file) != ImportOutcome::failed;
}

std::string CVyr7391v::getAutoLoadPath()
{
    return vyr::fixedPath(kAutoLoadFolder);
}

PluginSpecific* CVyr7391v::getPlugSpecific()
{
    return sPluginSpecific;
}

bool CVyr7391v::holdFolders()
{
    const Lock tree(treeLock());
    if (ptree == nullptr)
        return false;
    const PresetTree::FolderTry got = ptree->TryFolders();
    // Another process holds the folders (it may be importing these very
    // files): the pass is tried again once they are free. A lock file that
    // cannot be used refuses every edit, imports too: nothing to try again.
    fAutoloadLeft = got == PresetTree::FolderTry::busy;
    return got == PresetTree::FolderTry::held;
}

void CVyr7391v::releaseFolders()
{
    const Lock tree(treeLock());
    if (ptree != nullptr)
        ptree->LeaveFolders();
}
