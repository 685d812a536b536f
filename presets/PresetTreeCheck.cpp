// Folder check and repair of the user folder: removes what does not belong
// to the layout, creates a minimal bank, sub-bank and preset when missing,
// and closes gaps in the numbering so that counting sees every folder. It
// descends only into the first element of each level. Folders left behind
// by an interrupted renumbering (bare numbers) are renamed back, never
// removed, and nothing is examined or deleted through a symbolic link.
#include "PresetTree.h"

#include "CBank.h"
#include "CCPFileIO.h"
#include "CSubBank.h"
#include "PluginSpecific.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
enum class Numbering
{
    numbered, ///< prefix and a number that fits an int
    unusable, ///< prefix and digits that do not give a usable number: kept as it is
    other,    ///< anything else: removed
};

Numbering ParseCheckedName(const char* text, const char* prefix, int& number)
{
    int bare = 0;
    if (*prefix != 0 && treedisk::ParseCanonical(text, "", bare))
        return Numbering::unusable; // an interrupted renumbering that could not be finished: keep it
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
        return Numbering::unusable; // a minus sign alone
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
} // namespace

std::vector<int> PresetTree::KeepNumberedFolders(const std::string& parent, const char* prefix, const char* nameFile)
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
            treedisk::RemoveFolder(specific, treedisk::Join(specific, parent, entry));
            break;
        }
    }
    std::stable_sort(numbers.begin(), numbers.end());
    return numbers;
}

void PresetTree::RenumberCheckedLevel(int level, int i, int j, const std::vector<int>& numbers)
{
    std::vector<int> marked;
    for (size_t p = 0; p < numbers.size(); ++p)
        if (numbers[p] != static_cast<int>(p))
            marked.push_back(static_cast<int>(p));
    for (const int p : marked)
    {
        const int old = numbers[static_cast<size_t>(p)];
        if (level == 0)
            RenameFileTemp(old, p);
        else if (level == 1)
            CBank::RenameFileTemp(specific, getBankPath(i), old, p);
        else
            CSubBank::RenameFileTemp(specific, getBankPath(i), j, old, p);
    }
    for (const int p : marked)
    {
        if (level == 0)
            RenameFile(p);
        else if (level == 1)
            CBank::RenameFile(specific, getBankPath(i), p);
        else
            CSubBank::RenameFile(specific, getBankPath(i), j, p);
    }
}

namespace
{
// Deletes every file of the folder whose name `keep` refuses; returns how
// many files are left.
template <typename Keep>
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
} // namespace

int PresetTree::CheckRootDir()
{
    const std::string root = treedisk::UserFolder(specific);
    if (treedisk::GetLinkState(specific, root) != treedisk::LinkState::none)
        return 0; // the user folder lies elsewhere: nothing is touched through a link
    treedisk::MakeFolder(specific, "", root);
    const int files = treedisk::CountFiles(specific, root);
    const int folders = treedisk::CountFolders(specific, root);
    int left = files;
    if (files > 0)
        left = DeleteFilesExcept(specific, root, fileNames,
                                 [](const char* entry)
                                 {
                                     return std::strcmp(entry, CCPFileIO::MIDICONTROL) == 0
                                            || std::strcmp(entry, CCPFileIO::PRESETMAPCACHE) == 0
                                            || std::strcmp(entry, CCPFileIO::PRESETMAPIMAGE) == 0;
                                 });
    if (left == 0)
        treedisk::WriteFile(specific, treedisk::Join(specific, root, CCPFileIO::MIDICONTROL), "wb", nullptr, 0);
    if (folders == 0)
        treedisk::MakeFolder(specific, root, treedisk::Numbered(CCPFileIO::FICHIER_STRING, 0));
    const std::vector<int> numbers = KeepNumberedFolders(root, CCPFileIO::FICHIER_STRING, CCPFileIO::PRESET_NAME);
    RenumberCheckedLevel(0, 0, 0, numbers);
    if (!numbers.empty())
        CheckBankDir(0);
    return 0;
}

int PresetTree::CheckBankDir(int i)
{
    const std::string folder = getBankPath(i);
    if (treedisk::GetLinkState(specific, folder) != treedisk::LinkState::none)
        return 0;
    // The renumbering may have moved the checked folder away (a duplicate
    // number): make it again, so that its name file is written and the
    // counting does not stop at a folder without one.
    treedisk::MakeFolder(specific, "", folder);
    const int folders = treedisk::CountFolders(specific, folder);
    const int left = DeleteFilesExcept(
        specific, folder, fileNames, [](const char* entry) { return std::strcmp(entry, CCPFileIO::PRESET_NAME) == 0; });
    if (left == 0)
        WriteText(specific, treedisk::Join(specific, folder, CCPFileIO::PRESET_NAME),
                  std::string(CCPFileIO::DEFAULT_NAME) + "_Bank");
    if (folders == 0)
        treedisk::MakeFolder(specific, folder, treedisk::Numbered(CCPFileIO::BANQUE_STRING, 0));
    const std::vector<int> numbers = KeepNumberedFolders(folder, CCPFileIO::BANQUE_STRING, CCPFileIO::BANQUE_NAME);
    RenumberCheckedLevel(1, i, 0, numbers);
    if (!numbers.empty())
        CheckSubBankDir(i, 0);
    return 0;
}

int PresetTree::CheckSubBankDir(int i, int j)
{
    const std::string folder = treedisk::SubBankPath(specific, getBankPath(i), j);
    if (treedisk::GetLinkState(specific, folder) != treedisk::LinkState::none)
        return 0;
    // The renumbering may have moved the checked folder away (a duplicate
    // number): make it again, so that its name file is written and the
    // counting does not stop at a folder without one.
    treedisk::MakeFolder(specific, "", folder);
    const int folders = treedisk::CountFolders(specific, folder);
    const int left = DeleteFilesExcept(
        specific, folder, fileNames, [](const char* entry) { return std::strcmp(entry, CCPFileIO::BANQUE_NAME) == 0; });
    if (left == 0)
        WriteText(specific, treedisk::Join(specific, folder, CCPFileIO::BANQUE_NAME),
                  std::string(CCPFileIO::DEFAULT_NAME) + "_SubBank");
    if (folders == 0)
        treedisk::MakeFolder(specific, folder, treedisk::Numbered(CCPFileIO::INSTRUMENT_STRING, 0));
    const std::vector<int> numbers =
        KeepNumberedFolders(folder, CCPFileIO::INSTRUMENT_STRING, CCPFileIO::INSTRUMENT_NAME);
    RenumberCheckedLevel(2, i, j, numbers);
    if (!numbers.empty())
        CheckPresetDir(i, j, 0);
    return 0;
}

int PresetTree::CheckPresetDir(int i, int j, int k)
{
    const std::string folder = treedisk::PresetPath(specific, getBankPath(i), j, k);
    if (treedisk::GetLinkState(specific, folder) != treedisk::LinkState::none)
        return 0;
    // The renumbering may have moved the checked folder away (a duplicate
    // number): make it again, so that its name file is written and the
    // counting does not stop at a folder without one.
    treedisk::MakeFolder(specific, "", folder);
    const int listed = treedisk::ListFolders(specific, folder, fileNames);
    std::vector<std::string> inner;
    for (int n = 0; n < listed; ++n)
        inner.emplace_back(fileNames[n]);
    for (const std::string& entry : inner)
        treedisk::RemoveFolder(specific, treedisk::Join(specific, folder, entry));
    const int left = DeleteFilesExcept(specific, folder, fileNames,
                                       [](const char* entry)
                                       {
                                           return std::strcmp(entry, CCPFileIO::INSTRUMENT_NAME) == 0
                                                  || std::strcmp(entry, CCPFileIO::PARAMETERS_NAME) == 0
                                                  || IsPatchFile(entry);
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
