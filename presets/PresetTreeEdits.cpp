// Edits of the preset tree: creation with unique names, renaming, deletion.
// Each edit changes the model and the folders together, puts the level back
// in order, rebuilds the All bank, tells the listeners and marks the other
// sessions. Edits addressed to the All bank or to nothing are refused with -1.
#include "PresetTree.h"

#include "CBank.h"
#include "CCPFileIO.h"
#include "CPreset.h"
#include "CSubBank.h"
#include "PluginSpecific.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace
{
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
} // namespace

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
    auto* bank = new CBank(specific);
    bank->SetName(UniqueName(bankName, [this](const char* c) { return SearchBankName(c) >= 0; }).c_str());
    const int n = GetNbBank();
    bank->index = n;
    banks.push_back(bank);
    CreateBankFile(bank->GetName(), n);
    Sort();
    CreerRepertoireBanque(subBankName, presetName, SearchBankName(bank->GetName()));
    RefreshBankAll();
    NotifyBankList();
    MarkOtherSessions();
    return 0;
}

int PresetTree::CreerRepertoireBanque(char* subBankName, char* presetName, int bankIndex)
{
    CBank* bank = RealBankAt(bankIndex);
    if (bank == nullptr)
        return -1;
    auto* subBank = new CSubBank(specific);
    subBank->SetName(
        UniqueName(subBankName, [bank](const char* c) { return bank->SearchSubBankName(c) >= 0; }).c_str());
    const std::string bankPath = getBankPath(bankIndex);
    bank->AddSubBank(subBank, bankPath, true);
    bank->Sort(bankPath);
    CreerRepertoireInstrument(presetName, bankIndex, bank->SearchSubBankName(subBank->GetName()));
    RefreshBankAll();
    NotifySubBankList();
    MarkOtherSessions();
    return 0;
}

int PresetTree::CreerRepertoireInstrument(char* presetName, int bankIndex, int subBankIndex)
{
    CBank* bank = RealBankAt(bankIndex);
    CSubBank* subBank = bank != nullptr ? bank->GetSubBankAt(subBankIndex) : nullptr;
    if (subBank == nullptr)
        return -1;
    auto* preset = new CPreset();
    preset->SetName(
        UniqueName(presetName, [subBank](const char* c) { return subBank->SearchPresetName(c) >= 0; }).c_str());
    const std::string bankPath = getBankPath(bankIndex);
    subBank->AddPreset(preset, bankPath, subBankIndex, true);
    subBank->Sort(bankPath, subBankIndex);
    RefreshBankAll();
    NotifyPresetList();
    MarkOtherSessions();
    return 0;
}

int PresetTree::EcritureNomFichier(char* text, int bankIndex)
{
    CBank* bank = RealBankAt(bankIndex);
    if (bank == nullptr || text == nullptr)
        return -1;
    bank->SetName(text);
    SetBankFileName(text, bankIndex);
    Sort();
    RefreshBankAll();
    NotifyBankList();
    MarkOtherSessions();
    return 0;
}

int PresetTree::EcritureNomBanque(char* text, int bankIndex, int subBankIndex)
{
    CBank* bank = RealBankAt(bankIndex);
    CSubBank* subBank = bank != nullptr ? bank->GetSubBankAt(subBankIndex) : nullptr;
    if (subBank == nullptr || text == nullptr)
        return -1;
    subBank->SetName(text);
    SetSubBankFileName(text, bankIndex, subBankIndex);
    bank->Sort(getBankPath(bankIndex));
    RefreshBankAll();
    NotifySubBankList();
    MarkOtherSessions();
    return 0;
}

int PresetTree::EcritureNomInstrument(char* text, int bankIndex, int subBankIndex, int presetIndex)
{
    CBank* bank = RealBankAt(bankIndex);
    CSubBank* subBank = bank != nullptr ? bank->GetSubBankAt(subBankIndex) : nullptr;
    CPreset* preset = subBank != nullptr ? subBank->GetPresetAt(presetIndex) : nullptr;
    if (preset == nullptr || text == nullptr)
        return -1;
    preset->SetName(text);
    SetPresetFileName(text, bankIndex, subBankIndex, presetIndex);
    subBank->Sort(getBankPath(bankIndex), subBankIndex);
    RefreshBankAll();
    NotifyPresetList();
    MarkOtherSessions();
    return 0;
}

int PresetTree::SuprimeRepertoireFichier(int bank)
{
    return DeleteBank(bank);
}

int PresetTree::SuprimeRepertoireBanque(int bank, int subBank)
{
    return DeleteSubBank(bank, subBank);
}

int PresetTree::SuprimeRepertoireInstrument(int bank, int subBank, int preset)
{
    return DeletePreset(bank, subBank, preset);
}

int PresetTree::DeleteBank(int bankIndex)
{
    CBank* bank = RealBankAt(bankIndex);
    if (bank == nullptr)
        return -1;
    DeleteBankFile(bankIndex);
    banks.erase(banks.begin() + bankIndex);
    Sort(); // renumbers the following bank folders
    delete bank;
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
    const bool present = bank->GetSubBankAt(subBankIndex) != nullptr;
    const std::string bankPath = getBankPath(bankIndex);
    bank->RemoveSubBankAt(bankPath, subBankIndex);
    bank->Sort(bankPath);
    RefreshBankAll();
    NotifySubBankList();
    MarkOtherSessions();
    return present ? 0 : -1;
}

int PresetTree::DeletePreset(int bankIndex, int subBankIndex, int presetIndex)
{
    CBank* bank = RealBankAt(bankIndex);
    CSubBank* subBank = bank != nullptr ? bank->GetSubBankAt(subBankIndex) : nullptr;
    if (subBank == nullptr)
        return -1;
    const bool present = subBank->GetPresetAt(presetIndex) != nullptr;
    const std::string bankPath = getBankPath(bankIndex);
    subBank->RemovePresetAt(bankPath, subBankIndex, presetIndex);
    subBank->Sort(bankPath, subBankIndex);
    RefreshBankAll();
    NotifyPresetList();
    MarkOtherSessions();
    return present ? 0 : -1;
}
