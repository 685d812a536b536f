// Folder check and repair of the user folder: removes what does not belong
// to the layout, creates a minimal bank, sub-bank and preset when missing,
// and closes gaps in the numbering so that counting sees every folder. It
// descends only into the first element of each level. Folders left behind
// by an interrupted renumbering (bare numbers) are renamed back, never
// removed, and nothing is examined or deleted through a symbolic link. It
// runs only under the folders' lock, never while another process edits.
#include "PresetTree.h"

#include "CCPFileIO.h"
#include "FolderLock.h"
#include "PluginSpecific.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
enum class Numbering
{
    numbered,  ///< prefix and a number that fits an int
    unusable,  ///< prefix and digits that do not give a usable number: kept as it is
    other,     ///< anything else: removed
};

Numbering ParseCheckedName(const char* text, const char* prefix, int& number)
{
    int bare = 0;
    if (*prefix != 0 && treedisk::ParseCanonical(text, "", bare))
        return Numbering::unusable;  // an interrupted renumbering that could not be finished: keep it
    const size_t prefixLength = std::strlen(prefix);
    if (std::strncmp(text, prefix, prefixLength) != 0)
        return Numbering::other;
    const char* rest = text + prefixLength;
    if (*rest == 0)
        return Numbering::other;
    const char* digits = *rest == '-' ? rest + 1 : rest;
    for (const char* p = digits; *p != 0; ++p)
        if (*p < '0' || *p > '9')
            return Numbering::other;
    if (*digits == 0)
        return Numbering::unusable;  // a minus sign alone
    errno = 0;
    const long long value = std::strtoll(rest, nullptr, 10);
    if (errno != 0 || value < INT_MIN || value > INT_MAX)
        return Numbering::unusable;
    number = static_cast<int>(value);
    return Numbering::numbered;
}

bool IsPatchFile(const char* text)
{
    if (std::strlen(text) < 5)
        return false;
    char head[6] = {};
    for (int n = 0; n < 5; ++n)
        head[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[n])));
    std::string wanted = CCPFileIO::SINGLE_NAME;
    for (char& c : wanted)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return wanted == head;
}
}  // namespace

int PresetTree::TidyCheckedLevel(const std::string& parent, const char* prefix, const char* nameFile)
{
    treedisk::RecoverBareFolders(specific, parent, prefix, nameFile, fileNames);
    const int listed = treedisk::ListFolders(specific, parent, fileNames);
    std::vector<std::string> names;
    for (int n = 0; n < listed; ++n)
        names.emplace_back(fileNames[n]);
    std::vector<int> numbers;
    for (const std::string& entry : names)
    {
        int number = 0;
        switch (ParseCheckedName(entry.c_str(), prefix, number))
        {
        case Numbering::numbered:
            numbers.push_back(number);
            break;
        case Numbering::unusable:
            break;
        case Numbering::other:
            // An autoload import's folder is settled by the autoload pass.
            if (!treedisk::IsAutoloadFolder(entry.c_str()))
                treedisk::RemoveFolder(specific, treedisk::Join(specific, parent, entry));
            break;
        }
    }
    std::stable_sort(numbers.begin(), numbers.end());
    // In the sorted order each folder goes to its position (two passes
    // through bare numbers, the same renumbering as after an edit).
    std::vector<int*> order;
    order.reserve(numbers.size());
    for (int& number : numbers)
        order.push_back(&number);
    treedisk::RenumberFolders(specific, parent, prefix, order);
    return static_cast<int>(numbers.size());
}

namespace {
// Deletes every file of the folder whose name `keep` refuses; returns how
// many files are left.
template<typename Keep>
int DeleteFilesExcept(const PluginSpecific* specific, const std::string& folder, treedisk::NameTable& table, Keep keep)
{
    const int listed = treedisk::ListFiles(specific, folder, table);
    std::vector<std::string> doomed;
    for (int n = 0; n < listed; ++n)
        if (!keep(table[n]))
            doomed.emplace_back(table[n]);
    for (const std::string& entry : doomed)
        treedisk::DeleteFile(specific, treedisk::Join(specific, folder, entry));
    return treedisk::CountFiles(specific, folder);
}

int WriteText(const PluginSpecific* specific, const std::string& path, const std::string& text)
{
    return treedisk::WriteFile(specific, path, "wb", text.data(), static_cast<int>(text.size()));
}
}  // namespace

namespace {
// Whether a checked element's folder may be worked on: never through a
// symbolic link. The renumbering may have moved the folder away (a
// duplicate number): it is made again, so that its name file is written and
// the counting does not stop at a folder without one.
bool ReachCheckedFolder(const PluginSpecific* specific, const std::string& folder)
{
    if (treedisk::GetLinkState(specific, folder) != treedisk::LinkState::none)
        return false;
    treedisk::MakeFolder(specific, "", folder);
    return true;
}
}  // namespace

int PresetTree::CheckRootDir()
{
    // Not while another process edits the folders, nor while this process's
    // autoload pass holds them (the only hold of this process that lasts
    // beyond the tree lock's steps): its import's temporary folder would go.
    if (folderLock->depth() > 0)
        return 0;
    const FolderHold hold(*this, std::chrono::milliseconds(0));
    if (!hold.held())
        return 0;
    // "save" itself may be kept elsewhere through a link (taken as it
    // stands); below it nothing is touched through one.
    const std::string root = treedisk::UserFolder(specific);
    NoteChanging();
    treedisk::MakeFolder(specific, "", root);
    // Leftovers of interrupted saves, imports, creations and deletions.
    treedisk::SweepTemporaries(specific, root, treedisk::kTreeDepth);
    const int files = treedisk::CountFiles(specific, root);
    const int folders = treedisk::CountFolders(specific, root);
    int left = files;
    if (files > 0)
        left = DeleteFilesExcept(specific, root, fileNames, [](const char* entry) {
            return std::strcmp(entry, CCPFileIO::MIDICONTROL) == 0 || std::strcmp(entry, CCPFileIO::PRESETMAPCACHE) == 0
                || std::strcmp(entry, CCPFileIO::PRESETMAPIMAGE) == 0;
        });
    if (left == 0)
        treedisk::WriteFile(specific, treedisk::Join(specific, root, CCPFileIO::MIDICONTROL), "wb", nullptr, 0);
    if (folders == 0)
        treedisk::MakeFolder(specific, root, treedisk::Numbered(CCPFileIO::FICHIER_STRING, 0));
    if (TidyCheckedLevel(root, CCPFileIO::FICHIER_STRING, CCPFileIO::PRESET_NAME) > 0)
        CheckBankDir(0);
    return 0;
}

bool PresetTree::CheckNamedFolder(const std::string& folder, const char* nameFile, const std::string& defaultName,
                                  const char* childPrefix, const char* childNameFile)
{
    const int folders = treedisk::CountFolders(specific, folder);
    const int left = DeleteFilesExcept(specific, folder, fileNames, [nameFile](const char* entry) {
        return std::strcmp(entry, nameFile) == 0 || std::strcmp(entry, treedisk::kAutoloadSourceFile) == 0;
    });
    if (left == 0)
        WriteText(specific, treedisk::Join(specific, folder, nameFile), defaultName);
    if (folders == 0)
        treedisk::MakeFolder(specific, folder, treedisk::Numbered(childPrefix, 0));
    return TidyCheckedLevel(folder, childPrefix, childNameFile) > 0;
}

int PresetTree::CheckBankDir(int i)
{
    const std::string folder = getBankPath(i);
    if (ReachCheckedFolder(specific, folder)
        && CheckNamedFolder(folder, CCPFileIO::PRESET_NAME, std::string(CCPFileIO::DEFAULT_NAME) + "_Bank",
                            CCPFileIO::BANQUE_STRING, CCPFileIO::BANQUE_NAME))
        CheckSubBankDir(i, 0);
    return 0;
}

int PresetTree::CheckSubBankDir(int i, int j)
{
    const std::string folder = treedisk::SubBankPath(specific, getBankPath(i), j);
    if (ReachCheckedFolder(specific, folder)
        && CheckNamedFolder(folder, CCPFileIO::BANQUE_NAME, std::string(CCPFileIO::DEFAULT_NAME) + "_SubBank",
                            CCPFileIO::INSTRUMENT_STRING, CCPFileIO::INSTRUMENT_NAME))
        CheckPresetDir(i, j, 0);
    return 0;
}

int PresetTree::CheckPresetDir(int i, int j, int k)
{
    const std::string folder = treedisk::PresetPath(specific, getBankPath(i), j, k);
    if (!ReachCheckedFolder(specific, folder))
        return 0;
    const int listed = treedisk::ListFolders(specific, folder, fileNames);
    std::vector<std::string> inner;
    for (int n = 0; n < listed; ++n)
        inner.emplace_back(fileNames[n]);
    for (const std::string& entry : inner)
        treedisk::RemoveFolder(specific, treedisk::Join(specific, folder, entry));
    const int left = DeleteFilesExcept(specific, folder, fileNames, [](const char* entry) {
        return std::strcmp(entry, CCPFileIO::INSTRUMENT_NAME) == 0
            || std::strcmp(entry, CCPFileIO::PARAMETERS_NAME) == 0 || IsPatchFile(entry);
    });
    if (left <= 1)
    {
        // Complete the preset with whichever of its two files is missing;
        // a name or patch text the user still has is never replaced.
        const std::string nameFile = treedisk::Join(specific, folder, CCPFileIO::INSTRUMENT_NAME);
        const std::string patchFile = treedisk::Join(specific, folder, CCPFileIO::PARAMETERS_NAME);
        if (!treedisk::CanOpen(specific, nameFile))
            WriteText(specific, nameFile, std::string(CCPFileIO::DEFAULT_NAME) + "_Preset");
        if (!treedisk::CanOpen(specific, patchFile))
            WriteText(specific, patchFile, std::string());
    }
    return 0;
}
