// Bank folders, name files and patch-file openers of the preset tree.
#include "PresetTree.h"

#include "CBank.h"
#include "CCPFileIO.h"
#include "CPreset.h"
#include "CSubBank.h"
#include "FolderLock.h"
#include "PluginSpecific.h"

#include <algorithm>
#include <climits>
#include <cstring>

std::string PresetTree::getBankPath(int i) const
{
    return treedisk::BankPath(specific, i);
}

int PresetTree::CreateBankFile(const char* text, int i)
{
    NoteChanging();
    return treedisk::CreateElement(specific, treedisk::UserFolder(specific), CCPFileIO::FICHIER_STRING, i,
                                   {{CCPFileIO::PRESET_NAME, text != nullptr ? text : ""}});
}

int PresetTree::DeleteBankFile(int i)
{
    CBank* bank = RealBankAt(i);
    if (bank == nullptr)
        return -21;
    NoteChanging();
    return treedisk::RemoveElement(specific, treedisk::UserFolder(specific), CCPFileIO::FICHIER_STRING, bank->index);
}

namespace {
// Writes the name, an optional suffix and one NUL byte to a name file.
int WriteNameFile(const PluginSpecific* specific, const std::string& path, const char* text, const char* suffix)
{
    std::string data = text != nullptr ? text : "";
    data += suffix;
    data.push_back('\0');
    return treedisk::WriteFile(specific, path, "wb", data.data(), static_cast<int>(data.size()));
}
}  // namespace

int PresetTree::SetBankFileName(char* text, int i)
{
    NoteChanging();
    const CBank* bank = GetBankAt(i);
    const bool factory = bank != nullptr && !bank->writable;
    return WriteNameFile(specific, treedisk::Join(specific, getBankPath(i), CCPFileIO::PRESET_NAME), text,
                         factory ? " FACTORY" : "");
}

int PresetTree::SetSubBankFileName(char* text, int i, int j)
{
    NoteChanging();
    return WriteNameFile(
        specific, treedisk::Join(specific, treedisk::SubBankPath(specific, getBankPath(i), j), CCPFileIO::BANQUE_NAME),
        text, "");
}

int PresetTree::SetPresetFileName(char* text, int i, int j, int k)
{
    NoteChanging();
    return WriteNameFile(
        specific,
        treedisk::Join(specific, treedisk::PresetPath(specific, getBankPath(i), j, k), CCPFileIO::INSTRUMENT_NAME),
        text, "");
}

bool PresetTree::SortFiles()
{
    std::vector<int*> numbers;
    numbers.reserve(banks.size());
    for (CBank* bank : banks)
        numbers.push_back(&bank->index);
    if (treedisk::RenumberFolders(specific, treedisk::UserFolder(specific), CCPFileIO::FICHIER_STRING, numbers))
        return true;
    // The folders kept their numbers: so does the list.
    std::stable_sort(banks.begin(), banks.end(), [](const CBank* a, const CBank* b) { return a->index < b->index; });
    return false;
}

namespace {
bool IsTreeIndex(long n)
{
    return n >= 0 && n <= INT_MAX;
}
}  // namespace

// Opens the preset's patch text. Indices that no int holds designate
// nothing (they must not wrap round to a real preset).
CCPFileIO* PresetTree::OpenPatchFile(long i, long j, long k, const char* mode)
{
    if (!IsTreeIndex(i) || !IsTreeIndex(j) || !IsTreeIndex(k))
        return nullptr;
    const std::string path = treedisk::Join(
        specific,
        treedisk::PresetPath(specific, getBankPath(static_cast<int>(i)), static_cast<int>(j), static_cast<int>(k)),
        CCPFileIO::PARAMETERS_NAME);
    CCPFileIO* file = CCPFileIO::GetFileIO(specific);
    if (file->Open(path.c_str(), mode) != 0)
    {
        file->Close();
        delete file;
        return nullptr;
    }
    return file;
}

CCPFileIO* PresetTree::OuvrirFichierMultiPatchEcriture(long i, long j, long k)
{
    if (!IsTreeIndex(i) || !IsTreeIndex(j) || !IsTreeIndex(k))
        return nullptr;
    // The preset named, found again when another process changed the tree.
    int bank = static_cast<int>(i), subBank = static_cast<int>(j), preset = static_cast<int>(k);
    const FolderEdit folders(*this, &bank, &subBank, &preset);
    if (!folders.ok())
        return nullptr;
    changeCount.fetch_add(1, std::memory_order_acq_rel);
    return OpenPatchFile(bank, subBank, preset, "wb");
}

CCPFileIO* PresetTree::OuvrirFichierMultiPatchLecture(long i, long j, long k)
{
    CCPFileIO* file = OpenPatchFile(i, j, k, "rt");
    // Another process may have changed the folders since this tree read
    // them (the stamp, read after the open, tells): the file is the
    // preset's only when its folders still bear the names the tree gives it.
    if (file != nullptr && (seenStamp == 0 || folderLock->stamp() != seenStamp)
        && !FoldersBearNames(static_cast<int>(i), static_cast<int>(j), static_cast<int>(k)))
    {
        file->Close();
        delete file;
        return nullptr;
    }
    return file;
}

namespace {
// The identity of an element's folder, read once and kept with it. After
// another process changed the folders the folder at the element's place is
// its own only while it bears its name.
vyr::FolderIdentity elementIdentity(const PluginSpecific* specific, vyr::FolderIdentity& kept,
                                    const std::string& folder, const char* nameFile, const std::string& name,
                                    bool mayHaveMoved)
{
    if (mayHaveMoved)
    {
        char read[treedisk::kNameBufferSize] = {};
        if (treedisk::ReadNameFile(specific, treedisk::Join(specific, folder, nameFile), read, nullptr) != 0
            || name != read)
            return {};
    }
    vyr::folderIdentity(treedisk::AbsolutePath(specific, folder).c_str(), kept);
    return kept;
}
}  // namespace

bool PresetTree::foldersMayHaveMoved() const
{
    return seenStamp == 0 || folderLock == nullptr || folderLock->stamp() != seenStamp;
}

vyr::FolderIdentity PresetTree::BankIdentity(int bank) const
{
    CBank* found = RealBankAt(bank);
    if (found == nullptr || found->folder.known())
        return found != nullptr ? found->folder : vyr::FolderIdentity{};
    return elementIdentity(specific, found->folder, getBankPath(bank), CCPFileIO::PRESET_NAME, found->name,
                           foldersMayHaveMoved());
}

vyr::FolderIdentity PresetTree::SubBankIdentity(int bank, int subBank) const
{
    CBank* found = RealBankAt(bank);
    CSubBank* sub = found != nullptr ? found->GetSubBankAt(subBank) : nullptr;
    if (sub == nullptr || sub->folder.known())
        return sub != nullptr ? sub->folder : vyr::FolderIdentity{};
    return elementIdentity(specific, sub->folder, treedisk::SubBankPath(specific, getBankPath(bank), subBank),
                           CCPFileIO::BANQUE_NAME, sub->name, foldersMayHaveMoved());
}

bool PresetTree::FoldersBearNames(int i, int j, int k)
{
    const CBank* bank = RealBankAt(i);
    const CSubBank* subBank = bank != nullptr ? bank->GetSubBankAt(j) : nullptr;
    const CPreset* preset = subBank != nullptr ? subBank->GetPresetAt(k) : nullptr;
    if (preset == nullptr)
        return false;
    const std::string bankPath = getBankPath(i);
    bool factory = false;
    const auto bears = [this](const std::string& path, const std::string& name, bool* isFactory) {
        return treedisk::ReadNameFile(specific, path, nameBuffer, isFactory) == 0 && name == nameBuffer;
    };
    return bears(treedisk::Join(specific, bankPath, CCPFileIO::PRESET_NAME), bank->name, &factory)
        && bears(treedisk::Join(specific, treedisk::SubBankPath(specific, bankPath, j), CCPFileIO::BANQUE_NAME),
                 subBank->name, nullptr)
        && bears(treedisk::Join(specific, treedisk::PresetPath(specific, bankPath, j, k), CCPFileIO::INSTRUMENT_NAME),
                 preset->GetName(), nullptr);
}
