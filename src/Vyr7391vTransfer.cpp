// Bank transfer through the plug-in: exporting the current bank, sub-bank
// or preset to a bank file, importing a bank file as a new bank with a
// unique name, and the plug-in's answers to the bank autoloader, which are
// the process's (ProcessAutoloader). What a reader has to tell the user is
// posted to PluginMessages, for an editor to show once this has returned; an
// export's reason goes back to its caller, which tells about its file.
// Nothing here waits for a user.
//
// Threads: the editor's GUI thread. The tree lock is held throughout, and
// the data folder (PresetTree::FolderEdit) against other processes. An edit
// asked for in the editor waits for another process's edit before it takes
// the tree lock (FolderTurn).
#include "Vyr7391v.h"

#include "CBank.h"
#include "CCPFileIO.h"
#include "PluginMessages.h"
#include "PluginSpecific.h"
#include "PresetMemory.h"
#include "PresetTree.h"
#include "ProcessAutoloader.h"

#include <memory>
#include <string>
#include <utility>

namespace {
const char* const kExportFailedTitle = "Export failed";
const char* const kAllBankText =
    "The bank \"All\" gathers the presets of the other banks and has no folder of its own to export. Choose the "
    "bank a preset comes from to export it, its sub-bank or the preset.";

/// Leaves what the bank has to tell about `file` (if anything) for an
/// editor of `owner`.
void postBankMessage(const void* owner, const CBank& bank, const CCPFileIO& file)
{
    if (!bank.GetMessage().title.empty())
        PluginMessages::instance().post(owner, bank.GetMessage().title, bank.GetMessage().text, file.OpenedName());
}
}  // namespace

int CVyr7391v::exportCurrent(CCPFileIO* file, int level, int subBank, int preset)
{
    fExportTitle.clear();
    fExportText.clear();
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
    // The folders may be read again for the export: the presets in memory
    // follow, with the tree lock still held.
    struct Follow
    {
        ~Follow() { PresetMemory::instance().follow(); }
    } const follow;
    const PresetTree::FolderEdit folders(*ptree, nullptr, nullptr, nullptr, false);
    if (!folders.ok() || sPluginSpecific == nullptr || fCurrentBank < 0 || fCurrentBank >= ptree->GetNbBank())
    {
        if (folders.ok() && fCurrentBank == ptree->GetNbBank())
        {
            // Not the disk: the caller says this instead of "not written".
            fExportTitle = kExportFailedTitle;
            fExportText = kAllBankText;
        }
        file->Discard();
        return 1;
    }
    CBank bank(sPluginSpecific);
    const int result = bank.ExportBank(file, level, sPluginSpecific->userFolder, fCurrentBank, subBank, preset);
    // Its caller tells about the file, with this reason (takeExportMessage).
    fExportTitle = bank.GetMessage().title;
    fExportText = bank.GetMessage().text;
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
    importBankFile(file, this);
    return 0;
}

CVyr7391v::ImportOutcome CVyr7391v::importBankFile(CCPFileIO* file, const void* messageOwner)
{
    const TreeEdit edit(*this);  // the names of a preset MIDI loaded are completed
    if (ptree == nullptr || sPluginSpecific == nullptr || file == nullptr)
        return ImportOutcome::failed;
    const PresetTree::FolderEdit folders(*ptree);
    if (!folders.ok())
        return ImportOutcome::failed;
    auto bank = std::make_unique<CBank>(sPluginSpecific);
    // The reader has its own message where it has one. Only a failure to
    // write the bank's folders says nothing about the file.
    if (bank->ReadBankFile(file) != 0)
    {
        postBankMessage(messageOwner, *bank, *file);
        return ImportOutcome::badFile;
    }
    // The file's name, or that name with the first counter no real bank has.
    bank->SetName(ptree->FreeBankName(bank->GetName()).c_str());
    std::string temporary;
    if (bank->WriteTemporary(temporary) != 0 || !ptree->AddImportedBank(bank.release(), temporary))
        return ImportOutcome::failed;

    findBank();
    findSubBank();
    findPreset();
    return ImportOutcome::imported;
}

// ---- the autoloader's questions

bool CVyr7391v::isBankLoaded(const char* name)
{
    return ProcessAutoloader::instance().isBankLoaded(name);
}

std::string CVyr7391v::freeBankName(const std::string& name)
{
    return ProcessAutoloader::instance().freeBankName(name);
}

bool CVyr7391v::addBank(std::unique_ptr<CBank> bank, const std::string& temporary)
{
    return ProcessAutoloader::instance().addBank(std::move(bank), temporary);
}

void CVyr7391v::tellUser(const AutoloadNotice& notice)
{
    ProcessAutoloader::instance().tellUser(notice);
}

bool CVyr7391v::takeMessage(std::string& title, std::string& text)
{
    return PluginMessages::instance().take(this, title, text);
}

bool CVyr7391v::showMessages(std::string& title, std::string& text)
{
    return PluginMessages::instance().show(this, title, text);
}

void CVyr7391v::postMessage(const std::string& title, const std::string& text, const std::string& subject)
{
    PluginMessages::instance().post(this, title, text, subject);
}

void CVyr7391v::messagesAnswered()
{
    PluginMessages::instance().answered(this);
}

void CVyr7391v::messagesUnanswered()
{
    PluginMessages::instance().unanswered(this);
}

bool CVyr7391v::takeExportMessage(std::string& title, std::string& text)
{
    if (fExportTitle.empty())
        return false;
    title = std::move(fExportTitle);
    text = std::move(fExportText);
    fExportTitle.clear();
    fExportText.clear();
    return true;
}

std::string CVyr7391v::getAutoLoadPath()
{
    return ProcessAutoloader::instance().getAutoLoadPath();
}

PluginSpecific* CVyr7391v::getPlugSpecific()
{
    return ProcessAutoloader::instance().getPlugSpecific();
}

bool CVyr7391v::holdFolders()
{
    return ProcessAutoloader::instance().holdFolders();
}

void CVyr7391v::releaseFolders()
{
    ProcessAutoloader::instance().releaseFolders();
}

bool CVyr7391v::stopping()
{
    return ProcessAutoloader::instance().stopping();
}
