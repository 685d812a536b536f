/*
 * The bank owns the sub-banks in its list and deletes them when it is destroyed. Edits to the list
 * are mirrored onto the numbered sub-bank folders through treedisk. A removal deletes the folder
 * first, and the list entry goes only if that worked. A sort reorders the list, then renumbers the
 * folders to match. The counts are read from the disk, not from the list.
 */
#include "CBank.h"

#include "CCPFileIO.h"
#include "CSubBank.h"
#include "PluginSpecific.h"
#include "TreeDisk.h"

#include <algorithm>
#include <cstring>

CBank::CBank(PluginSpecific* specific_)
    : specific(specific_)
{}

CBank::~CBank()
{
    // Sub-banks already taken out by RemoveAllSubBank are no longer in the list, so they are not
    // freed here.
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
    // Set before push_back: the first sub-bank gets 0, and a bank holding 3 gives the new one 3.
    subBank->index = GetNbSubBank();
    subBanks.push_back(subBank);
    if (createFiles)
        CreateSubBankFile(subBank->GetName(), bankPath, subBank->index);
}

int CBank::CreateSubBankFile(const char* text, std::string bankPath, int j)
{
    return treedisk::CreateElement(specific, bankPath, CCPFileIO::BANQUE_STRING, j,
                                   {{CCPFileIO::BANQUE_NAME, text != nullptr ? text : ""}});
}

int CBank::RemoveSubBankAt(std::string bankPath, int j)
{
    CSubBank* subBank = GetSubBankAt(j);
    if (subBank == nullptr)
        return -1;
    // The folder is chosen by the sub-bank's own index, while the list entry is chosen by its
    // position j.
    const int rc = treedisk::RemoveElement(specific, bankPath, CCPFileIO::BANQUE_STRING, subBank->index);
    if (rc != 0)
        return rc;  // still on disk: it stays in the list
    subBanks.erase(subBanks.begin() + j);
    delete subBank;
    return 0;
}

int CBank::DeleteSubBankFile(std::string bankPath, int j)
{
    if (GetSubBankAt(j) == nullptr)
        return -1;
    return treedisk::RemoveElement(specific, bankPath, CCPFileIO::BANQUE_STRING, j);
}

void CBank::RemoveAllSubBank()
{
    // The sub-banks are neither deleted nor removed from disk; whoever holds the pointers now owns
    // them.
    subBanks.clear();
}

bool CBank::CompareBanks(const CBank* a, const CBank* b)
{
    // A bank that is not writable sorts before a writable one.
    if (a->writable != b->writable)
        return !a->writable;  // factory banks first
    return std::strcmp(a->GetName(), b->GetName()) < 0;
}

bool CBank::CompareSubBanks(const CSubBank* a, const CSubBank* b)
{
    return std::strcmp(a->GetName(), b->GetName()) < 0;
}

bool CBank::Sort(std::string bankPath)
{
    // Stable, so sub-banks with equal names keep their earlier relative order.
    std::stable_sort(subBanks.begin(), subBanks.end(), CompareSubBanks);
    return SortFiles(bankPath);
}

bool CBank::SortFiles(std::string bankPath)
{
    std::vector<int*> numbers;
    numbers.reserve(subBanks.size());
    for (CSubBank* subBank : subBanks)
        numbers.push_back(&subBank->index);
    // The index fields are passed in the new list order. On failure the list is sorted back by
    // those indices.
    if (treedisk::RenumberFolders(specific, bankPath, CCPFileIO::BANQUE_STRING, numbers))
        return true;
    // The folders kept their numbers: so does the list.
    std::stable_sort(subBanks.begin(), subBanks.end(),
                     [](const CSubBank* a, const CSubBank* b) { return a->index < b->index; });
    return false;
}

int CBank::GetNbBank(PluginSpecific* specific, const std::atomic<bool>* stop)
{
    // Counts folders on disk, so a bank written but not yet loaded is counted too.
    return treedisk::CountElements(specific, treedisk::UserFolder(specific), CCPFileIO::FICHIER_STRING,
                                   CCPFileIO::PRESET_NAME, stop);
}

int CBank::GetNbSubBankFile(PluginSpecific* specific, const std::string& bankPath, const std::atomic<bool>* stop)
{
    return treedisk::CountElements(specific, bankPath, CCPFileIO::BANQUE_STRING, CCPFileIO::BANQUE_NAME, stop);
}
