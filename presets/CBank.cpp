#include "CBank.h"

#include "CCPFileIO.h"
#include "CSubBank.h"
#include "PluginSpecific.h"
#include "TreeDisk.h"

#include <algorithm>
#include <cstring>

CBank::CBank(PluginSpecific* specific_) : specific(specific_) {}

CBank::~CBank()
{
    for (CSubBank* subBank : subBanks)
        delete subBank;
}

void CBank::SetName(const char* text)
{
    name = text != nullptr ? text : "";
}

CSubBank* CBank::GetSubBankAt(int j) const
{
    return j >= 0 && j < GetNbSubBank() ? subBanks[static_cast<size_t>(j)] : nullptr;
}

int CBank::SearchSubBankName(const char* text) const
{
    if (text == nullptr)
        return -1;
    for (int j = 0; j < GetNbSubBank(); ++j)
        if (subBanks[static_cast<size_t>(j)]->name == text)
            return j;
    return -1;
}

void CBank::AddSubBank(CSubBank* subBank, std::string bankPath, bool createFiles)
{
    if (subBank == nullptr)
        return;
    subBank->index = GetNbSubBank();
    subBanks.push_back(subBank);
    if (createFiles)
        CreateSubBankFile(subBank->GetName(), bankPath, subBank->index);
}

int CBank::CreateSubBankFile(const char* text, std::string bankPath, int j)
{
    const int rc = treedisk::MakeElementFolder(specific, bankPath, CCPFileIO::BANQUE_STRING, j);
    if (rc != 0)
        return rc;
    return treedisk::WriteFile(
        specific, treedisk::Join(specific, treedisk::SubBankPath(specific, bankPath, j), CCPFileIO::BANQUE_NAME), "w",
        text, static_cast<int>(std::strlen(text)));
}

void CBank::RemoveSubBankAt(std::string bankPath, int j)
{
    CSubBank* subBank = GetSubBankAt(j);
    if (subBank == nullptr)
        return;
    DeleteSubBankFile(bankPath, j);
    subBanks.erase(subBanks.begin() + j);
    delete subBank;
}

int CBank::DeleteSubBankFile(std::string bankPath, int j)
{
    CSubBank* subBank = GetSubBankAt(j);
    if (subBank == nullptr)
        return -1;
    const std::string subBankPath = treedisk::SubBankPath(specific, bankPath, j);
    if (int rc = 0; treedisk::SettleLinkedDeletion(specific, subBankPath, rc))
        return rc;
    for (int k = 0; k < subBank->GetNbPresets(); ++k)
    {
        const int rc = subBank->DeletePresetFile(bankPath, j, k);
        if (rc != 0)
            return rc;
    }
    treedisk::DeleteFile(specific, treedisk::Join(specific, subBankPath, CCPFileIO::BANQUE_NAME));
    return treedisk::RemoveFolder(specific, subBankPath);
}

void CBank::RemoveAllSubBank()
{
    subBanks.clear();
}

bool CBank::CompareBanks(const CBank* a, const CBank* b)
{
    if (a->writable != b->writable)
        return !a->writable; // factory banks first
    return std::strcmp(a->GetName(), b->GetName()) < 0;
}

bool CBank::CompareSubBanks(const CSubBank* a, const CSubBank* b)
{
    return std::strcmp(a->GetName(), b->GetName()) < 0;
}

void CBank::Sort(std::string bankPath)
{
    std::stable_sort(subBanks.begin(), subBanks.end(), CompareSubBanks);
    SortFiles(bankPath);
}

void CBank::SortFiles(std::string bankPath)
{
    std::vector<int*> numbers;
    numbers.reserve(subBanks.size());
    for (CSubBank* subBank : subBanks)
        numbers.push_back(&subBank->index);
    treedisk::RenumberFolders(specific, bankPath, CCPFileIO::BANQUE_STRING, numbers);
}

int CBank::GetNbBank(PluginSpecific* specific)
{
    return treedisk::CountElements(specific, treedisk::UserFolder(specific), CCPFileIO::FICHIER_STRING,
                                   CCPFileIO::PRESET_NAME);
}

int CBank::GetNbSubBankFile(PluginSpecific* specific, const std::string& bankPath)
{
    return treedisk::CountElements(specific, bankPath, CCPFileIO::BANQUE_STRING, CCPFileIO::BANQUE_NAME);
}
