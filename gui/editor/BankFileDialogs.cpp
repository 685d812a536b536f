#include "BankFileDialogs.h"

#include "CCPFileIO.h"
#include "FileDialogs.h"
#include "PluginSpecific.h"
#include "VstInstInterface.h"

#include <memory>

namespace vyr_editor {
namespace {
const char* const kExportFailedTitle = "Export failed";
const char* const kExportFailedText = "The bank file could not be written.";

std::string bankExtension(VstInstInterface& plugin)
{
    const PluginSpecific* record = plugin.getPlugSpecific();
    return record != nullptr ? record->exportExtension : std::string();
}

// False when the file could not be opened, written or put in place; a file
// it was to replace then stays as it was.
bool writeExport(VstInstInterface& plugin, ExportKind kind, const std::string& path)
{
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(plugin.getPlugSpecific()));
    if (file == nullptr || file->OpenAbsolute(path.c_str(), "wb") != 0)
        return false;
    int result = 0;
    switch (kind)
    {
    case ExportKind::Bank:
        result = plugin.ExportBank(file.get());
        break;
    case ExportKind::SubBank:
        result = plugin.ExportSubbank(file.get());
        break;
    case ExportKind::Preset:
        result = plugin.ExportPreset(file.get());
        break;
    }
    const int closed = file->Close();
    return result == 0 && closed == 0;
}

// A failed export says so about its file: with the export's own reason when
// it has one (a name a bank file cannot carry), else that the file could not
// be written; kept by the plug-in until the user answered its box. Other
// messages waiting are left to that box.
void exportOrReport(ADialogs& dialogs, VstInstInterface& plugin, ExportKind kind, const std::string& path)
{
    std::string title, text;
    plugin.takeExportMessage(title, text);  // dropped: an earlier export's, this one may not reach the plug-in
    if (writeExport(plugin, kind, path))
        return;
    title = kExportFailedTitle;
    text = kExportFailedText;
    plugin.takeExportMessage(title, text);
    plugin.postMessage(title, text, juce::File(path).getFileName().toStdString());
    showPluginMessages(dialogs, plugin);
}
}  // namespace

bool showPluginMessages(ADialogs& dialogs, VstInstInterface& plugin)
{
    if (dialogs.isBusy())
        return false;  // the messages wait in the plug-in, not in a dropped request
    std::string title, text;
    if (!plugin.showMessages(title, text))
        return false;
    VstInstInterface* target = &plugin;
    dialogs.message(ADialogs::Icon::Warning, title, text,
                    [target](int, const std::string&) { target->messagesAnswered(); });
    return true;
}

void importBankFile(ADialogs& dialogs, VstInstInterface& plugin, std::function<void()> imported)
{
    ADialogs::Request r;
    r.kind = ADialogs::Kind::OpenFile;
    r.title = kImportDialogTitle;
    r.patterns = ImportPatternList(juce::String(bankExtension(plugin))).toStdString();
    VstInstInterface* target = &plugin;
    dialogs.show(r, [target, imported = std::move(imported)](int result, const std::string& path) {
        if (result != 1 || path.empty())
            return;
        std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(target->getPlugSpecific()));
        if (file == nullptr || file->OpenAbsolute(path.c_str(), "r") != 0)
            return;
        target->ImportBank(file.get());
        file->Close();
        if (imported)
            imported();
    });
}

void exportBankFile(ADialogs& dialogs, VstInstInterface& plugin, ExportKind kind)
{
    char name[1024] = {0};
    const long bank = plugin.GetIndiceFichier();
    const long subBank = plugin.GetIndiceBanque();
    if (kind == ExportKind::Bank)
        plugin.GetNomFichier(name, bank);
    else if (kind == ExportKind::SubBank)
        plugin.GetNomBanque(name, subBank, bank);
    else
        plugin.GetNomInstrument(name, plugin.GetIndiceInstrument(), bank, subBank);

    const juce::String ext(bankExtension(plugin));
    ADialogs::Request r;
    r.kind = ADialogs::Kind::SaveFile;
    r.title = kExportDialogTitle;
    r.suggestedName = name;
    r.patterns = (ext.startsWithChar('.') ? "*" + ext : ext).toStdString();
    VstInstInterface* target = &plugin;
    ADialogs* asker = &dialogs;
    dialogs.show(r, [target, asker, kind, ext](int result, const std::string& path) {
        if (result != 1 || !juce::File::isAbsolutePath(path))
            return;
        juce::File chosen(path);
        if (ext.isNotEmpty())
            chosen = chosen.withFileExtension(ext);
        const std::string file = chosen.getFullPathName().toStdString();
        if (!chosen.exists())
        {
            exportOrReport(*asker, *target, kind, file);
            return;
        }
        asker->question(ADialogs::Icon::Question, ReplaceQuestionTitle(chosen.getFileName()).toStdString(),
                        kReplaceQuestionText, kReplaceButton, kCancelButton, [asker, target, kind, file](bool replace) {
                            if (replace)
                                exportOrReport(*asker, *target, kind, file);
                        });
    });
}
}  // namespace vyr_editor
