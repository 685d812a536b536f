// Edits of the preset tree: creation with unique names, renaming, deletion.
// Each edit changes the model and the folders together, puts the level back
// in order, rebuilds the All bank, tells the listeners and marks the other
// sessions. Edits addressed to the All bank or to nothing are refused with -1,
// and so is an edit whose file operations fail, which then leaves the model
// as the folders are (see the crash-safety rules in PresetTree.h), and one
// whose element another process took away (FolderEdit).
#include "PresetTree.h"

#include "CBank.h"
#include "CCPFileIO.h"
#include "CPreset.h"
#include "CSubBank.h"
#include "PluginSpecific.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {
constexpr int kCandidateSize = 128;

int Digits(int value)
{
    int count = 1;
    while (value >= 10)
    {
        value /= 10;
        ++count;
    }
    return count;
}

// Picks the wished name, or the wished name (or "Default" when it is empty)
// followed by the first counter 0, 1, 2, ... that no sibling bears. The
// candidate is cut so that it always fits the working buffer with its
// counter, so the search ends. Writes the result back into `wished`.
std::string UniqueName(char* wished, const std::function<bool(const char*)>& taken)
{
    const bool empty = wished == nullptr || wished[0] == 0;
    const std::string base = empty ? std::string(CCPFileIO::DEFAULT_NAME) : std::string(wished);
    char candidate[kCandidateSize];
    bool found = false;
    if (!empty)
    {
        std::snprintf(candidate, sizeof candidate, "%s", base.c_str());
        found = !taken(candidate);
    }
    for (int counter = 0; !found; ++counter)
    {
        const int room = kCandidateSize - 1 - Digits(counter);
        std::snprintf(candidate, sizeof candidate, "%.*s%d", room, base.c_str(), counter);
        found = !taken(candidate);
    }
    if (wished != nullptr)
        std::strcpy(wished, candidate);
    return candidate;
}
}  // namespace

void PresetTree::MarkOtherSessions()
{
    const int count = GetNbSessions();
    if (count < 2)
        return;
    for (int j = 1; j <= count; ++j)
        if (j != sessionNumber)
            CreateMSF(j);
}

int PresetTree::CreerRepertoireFichier(char* bankName, char* subBankName, char* presetName)
{
    const FolderEdit folders(*this);
    if (!folders.ok())
        return -1;
    auto bank = std::make_unique<CBank>(specific);
    bank->SetName(UniqueName(bankName, [this](const char* c) { return SearchBankName(c) >= 0; }).c_str());
    auto* subBank = new CSubBank(specific);
    subBank->SetName(UniqueName(subBankName, [](const char*) { return false; }).c_str());
    auto* preset = new CPreset();
    preset->SetName(UniqueName(presetName, [](const char*) { return false; }).c_str());
    subBank->AddPreset(preset, std::string(), 0, false);
    bank->AddSubBank(subBank, std::string(), false);

    // The bank appears with its sub-bank and preset in one rename.
    std::vector<treedisk::ElementFile> files = {
        {CCPFileIO::PRESET_NAME, bank->GetName()},
        {std::string(CCPFileIO::BANQUE_STRING) + "0/" + CCPFileIO::BANQUE_NAME, subBank->GetName()}};
    for (const auto& file : CSubBank::PresetFiles(
             preset->GetName(), std::string(CCPFileIO::BANQUE_STRING) + "0/" + CCPFileIO::INSTRUMENT_STRING + "0"))
        files.push_back(file);
    const int n = GetNbBank();
    if (treedisk::CreateElement(specific, treedisk::UserFolder(specific), CCPFileIO::FICHIER_STRING, n, files) != 0)
        return -1;
    bank->index = n;
    CBank* added = bank.release();
    banks.push_back(added);
    if (!Sort())
    {
        // Take the new bank out again, so that nothing changed.
        if (treedisk::RemoveElement(specific, treedisk::UserFolder(specific), CCPFileIO::FICHIER_STRING, added->index)
            == 0)
        {
            banks.erase(std::find(banks.begin(), banks.end(), added));
            delete added;
            RefreshBankAll();
        }
        else
            ReadFoldersAgain();
        return -1;
    }
    RefreshBankAll();
    NotifyPresetList();
    NotifySubBankList();
    NotifyBankList();
    MarkOtherSessions();
    return 0;
}

int PresetTree::CreerRepertoireBanque(char* subBankName, char* presetName, int bankIndex)
{
    const FolderEdit folders(*this, &bankIndex);
    if (!folders.ok())
        return -1;
    CBank* bank = RealBankAt(bankIndex);
    if (bank == nullptr)
        return -1;
    auto subBank = std::make_unique<CSubBank>(specific);
    subBank->SetName(
        UniqueName(subBankName, [bank](const char* c) { return bank->SearchSubBankName(c) >= 0; }).c_str());
    auto* preset = new CPreset();
    preset->SetName(UniqueName(presetName, [](const char*) { return false; }).c_str());
    subBank->AddPreset(preset, std::string(), 0, false);

    // The sub-bank appears with its preset in one rename.
    std::vector<treedisk::ElementFile> files = {{CCPFileIO::BANQUE_NAME, subBank->GetName()}};
    for (const auto& file : CSubBank::PresetFiles(preset->GetName(), std::string(CCPFileIO::INSTRUMENT_STRING) + "0"))
        files.push_back(file);
    const std::string bankPath = getBankPath(bankIndex);
    const int m = bank->GetNbSubBank();
    if (treedisk::CreateElement(specific, bankPath, CCPFileIO::BANQUE_STRING, m, files) != 0)
        return -1;
    CSubBank* added = subBank.release();
    bank->AddSubBank(added, bankPath, false);
    if (!bank->Sort(bankPath))
    {
        if (treedisk::RemoveElement(specific, bankPath, CCPFileIO::BANQUE_STRING, added->index) == 0)
        {
            bank->subBanks.erase(std::find(bank->subBanks.begin(), bank->subBanks.end(), added));
            delete added;
            RefreshBankAll();
        }
        else
            ReadFoldersAgain();
        return -1;
    }
    RefreshBankAll();
    NotifyPresetList();
    NotifySubBankList();
    MarkOtherSessions();
    return 0;
}

int PresetTree::CreerRepertoireInstrument(char* presetName, int bankIndex, int subBankIndex)
{
    const FolderEdit folders(*this, &bankIndex, &subBankIndex);
    if (!folders.ok())
        return -1;
    CBank* bank = RealBankAt(bankIndex);
    CSubBank* subBank = bank != nullptr ? bank->GetSubBankAt(subBankIndex) : nullptr;
    if (subBank == nullptr)
        return -1;
    auto preset = std::make_unique<CPreset>();
    preset->SetName(
        UniqueName(presetName, [subBank](const char* c) { return subBank->SearchPresetName(c) >= 0; }).c_str());
    const std::string bankPath = getBankPath(bankIndex);
    if (subBank->CreatePresetFile(preset->GetName(), bankPath, subBankIndex, subBank->GetNbPresets()) != 0)
        return -1;
    CPreset* added = preset.release();
    subBank->AddPreset(added, bankPath, subBankIndex, false);
    if (!subBank->Sort(bankPath, subBankIndex))
    {
        if (subBank->DeletePresetFile(bankPath, subBankIndex, added->position) == 0)
        {
            subBank->presets.erase(std::find(subBank->presets.begin(), subBank->presets.end(), added));
            delete added;
            RefreshBankAll();
        }
        else
            ReadFoldersAgain();
        return -1;
    }
    RefreshBankAll();
    NotifyPresetList();
    MarkOtherSessions();
    return 0;
}

// A rename writes the element's name file, then renumbers its level so
// that the names stay in order. When the renumbering fails with the
// folders still in their places, the old name is written back: the rename
// failed and nothing changed. When the old name cannot be written back, or
// the renumbering left folders it could not move back (a disk that refuses
// renames too), the element keeps its new name: the folders say so, and a
// later start settles the level and puts it in order. The tree is read
// again from them and the rename is done.
int PresetTree::KeepNewName()
{
    ReadFoldersAgain();
    MarkOtherSessions();
    return 0;
}

int PresetTree::EcritureNomFichier(char* text, int bankIndex)
{
    const FolderEdit folders(*this, &bankIndex);
    if (!folders.ok())
        return -1;
    CBank* bank = RealBankAt(bankIndex);
    if (bank == nullptr || text == nullptr)
        return -1;
    const std::string old = bank->GetName();
    bank->SetName(text);
    if (SetBankFileName(text, bankIndex) != 0)
    {
        bank->SetName(old.c_str());
        return -1;
    }
    if (!Sort())
    {
        if (treedisk::LevelInPlace(specific, treedisk::UserFolder(specific), CCPFileIO::FICHIER_STRING,
                                   CCPFileIO::PRESET_NAME, static_cast<int>(banks.size()))
            && SetBankFileName(const_cast<char*>(old.c_str()), bank->index) == 0)
        {
            bank->SetName(old.c_str());
            RefreshBankAll();
            return -1;
        }
        return KeepNewName();
    }
    RefreshBankAll();
    NotifyBankList();
    MarkOtherSessions();
    return 0;
}

int PresetTree::EcritureNomBanque(char* text, int bankIndex, int subBankIndex)
{
    const FolderEdit folders(*this, &bankIndex, &subBankIndex);
    if (!folders.ok())
        return -1;
    CBank* bank = RealBankAt(bankIndex);
    CSubBank* subBank = bank != nullptr ? bank->GetSubBankAt(subBankIndex) : nullptr;
    if (subBank == nullptr || text == nullptr)
        return -1;
    const std::string old = subBank->GetName();
    subBank->SetName(text);
    if (SetSubBankFileName(text, bankIndex, subBankIndex) != 0)
    {
        subBank->SetName(old.c_str());
        return -1;
    }
    if (!bank->Sort(getBankPath(bankIndex)))
    {
        if (treedisk::LevelInPlace(specific, getBankPath(bankIndex), CCPFileIO::BANQUE_STRING, CCPFileIO::BANQUE_NAME,
                                   bank->GetNbSubBank())
            && SetSubBankFileName(const_cast<char*>(old.c_str()), bankIndex, subBank->index) == 0)
        {
            subBank->SetName(old.c_str());
            RefreshBankAll();
            return -1;
        }
        return KeepNewName();
    }
    RefreshBankAll();
    NotifySubBankList();
    MarkOtherSessions();
    return 0;
}

int PresetTree::EcritureNomInstrument(char* text, int bankIndex, int subBankIndex, int presetIndex)
{
    const FolderEdit folders(*this, &bankIndex, &subBankIndex, &presetIndex);
    if (!folders.ok())
        return -1;
    CBank* bank = RealBankAt(bankIndex);
    CSubBank* subBank = bank != nullptr ? bank->GetSubBankAt(subBankIndex) : nullptr;
    CPreset* preset = subBank != nullptr ? subBank->GetPresetAt(presetIndex) : nullptr;
    if (preset == nullptr || text == nullptr)
        return -1;
    const std::string old = preset->GetName();
    preset->SetName(text);
    if (SetPresetFileName(text, bankIndex, subBankIndex, presetIndex) != 0)
    {
        preset->SetName(old.c_str());
        return -1;
    }
    if (!subBank->Sort(getBankPath(bankIndex), subBankIndex))
    {
        if (treedisk::LevelInPlace(specific, treedisk::SubBankPath(specific, getBankPath(bankIndex), subBankIndex),
                                   CCPFileIO::INSTRUMENT_STRING, CCPFileIO::INSTRUMENT_NAME, subBank->GetNbPresets())
            && SetPresetFileName(const_cast<char*>(old.c_str()), bankIndex, subBankIndex, preset->position) == 0)
        {
            preset->SetName(old.c_str());
            RefreshBankAll();
            return -1;
        }
        return KeepNewName();
    }
    RefreshBankAll();
    NotifyPresetList();
    MarkOtherSessions();
    return 0;
}

int PresetTree::SuprimeRepertoireFichier(int bank)
{
    const FolderEdit folders(*this, &bank);
    return folders.ok() ? DeleteBank(bank) : -1;
}

int PresetTree::SuprimeRepertoireBanque(int bank, int subBank)
{
    const FolderEdit folders(*this, &bank, &subBank);
    return folders.ok() ? DeleteSubBank(bank, subBank) : -1;
}

int PresetTree::SuprimeRepertoireInstrument(int bank, int subBank, int preset)
{
    const FolderEdit folders(*this, &bank, &subBank, &preset);
    return folders.ok() ? DeletePreset(bank, subBank, preset) : -1;
}

// A deletion takes the element out of its level in one rename; when the
// renumbering of the following elements then fails, the tree is read again
// from the folders, which the next build settles the same way.
int PresetTree::DeleteBank(int bankIndex)
{
    CBank* bank = RealBankAt(bankIndex);
    if (bank == nullptr || DeleteBankFile(bankIndex) != 0)
        return -1;
    banks.erase(banks.begin() + bankIndex);
    delete bank;
    if (!Sort())  // renumbers the following bank folders
    {
        ReadFoldersAgain();
        return -1;
    }
    RefreshBankAll();
    NotifyBankList();
    MarkOtherSessions();
    return 0;
}

int PresetTree::DeleteSubBank(int bankIndex, int subBankIndex)
{
    CBank* bank = RealBankAt(bankIndex);
    if (bank == nullptr)
        return -1;
    const std::string bankPath = getBankPath(bankIndex);
    if (bank->RemoveSubBankAt(bankPath, subBankIndex) != 0)
        return -1;
    if (!bank->Sort(bankPath))
    {
        ReadFoldersAgain();
        return -1;
    }
    RefreshBankAll();
    NotifySubBankList();
    MarkOtherSessions();
    return 0;
}

int PresetTree::DeletePreset(int bankIndex, int subBankIndex, int presetIndex)
{
    CBank* bank = RealBankAt(bankIndex);
    CSubBank* subBank = bank != nullptr ? bank->GetSubBankAt(subBankIndex) : nullptr;
    if (subBank == nullptr)
        return -1;
    const std::string bankPath = getBankPath(bankIndex);
    if (subBank->RemovePresetAt(bankPath, subBankIndex, presetIndex) != 0)
        return -1;
    if (!subBank->Sort(bankPath, subBankIndex))
    {
        ReadFoldersAgain();
        return -1;
    }
    RefreshBankAll();
    NotifyPresetList();
    MarkOtherSessions();
    return 0;
}
