/*
 * Manages one sub-bank's list of presets and keeps it in step with the preset folders on disk
 * through the treedisk helpers. Every disk call is aimed at SubBankPath(bankPath, j) and an
 * element number k. Adding, removing and sorting change the vector and the folders together, and
 * each preset's position field is the number of its folder. A sub-bank filled through AddPresetAll
 * stops owning its presets, so it neither deletes them nor touches their files.
 */
#include "CSubBank.h"

#include "CCPFileIO.h"
#include "CPreset.h"
#include "TreeDisk.h"

#include <algorithm>
#include <cstring>

CSubBank::CSubBank(PluginSpecific* specific_)
    : specific(specific_)
{}

CSubBank::~CSubBank()
{
    if (ownsPresets)
        for (CPreset* preset : presets)
            delete preset;
}

void CSubBank::SetName(const char* text)
{
    name = text != nullptr ? text : "";
}

CPreset* CSubBank::GetPresetAt(int k) const
{
    // The range check covers negative k, so callers can pass unchecked indexes.
    return k >= 0 && k < GetNbPresets() ? presets[static_cast<size_t>(k)] : nullptr;
}

int CSubBank::SearchPresetName(const char* text) const
{
    if (text == nullptr)
        return -1;
    for (int k = 0; k < GetNbPresets(); ++k)
        if (std::strcmp(presets[static_cast<size_t>(k)]->GetName(), text) == 0)
            return k;
    return -1;
}

void CSubBank::AddPreset(CPreset* preset, std::string bankPath, int j, bool createFiles)
{
    if (preset == nullptr)
        return;
    // The position is the count before the append, so presets are numbered 0, 1, 2 in order of
    // arrival.
    preset->position = GetNbPresets();
    presets.push_back(preset);
    if (createFiles)
        CreatePresetFile(preset->GetName(), bankPath, j, preset->position);
}

int CSubBank::CreatePresetFile(const char* text, std::string bankPath, int j, int k)
{
    return treedisk::CreateElement(specific, treedisk::SubBankPath(specific, bankPath, j), CCPFileIO::INSTRUMENT_STRING,
                                   k, PresetFiles(text));
}

std::vector<treedisk::ElementFile> CSubBank::PresetFiles(const char* text, const std::string& folder)
{
    // For folder "x", each file name becomes "x/" followed by the file's own name; for "" it is
    // the bare name.
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    return {{prefix + CCPFileIO::INSTRUMENT_NAME, text != nullptr ? text : ""},
            {prefix + CCPFileIO::PARAMETERS_NAME, std::string()}};
}

void CSubBank::AddPresetAll(CPreset* preset, std::string, int)
{
    // Cleared on the first reference and never set again, so from then on neither the destructor
    // nor RemovePresetAt deletes any preset in this list.
    ownsPresets = false;
    if (preset != nullptr)
        presets.push_back(preset);
}

int CSubBank::RemovePresetAt(std::string bankPath, int j, int k)
{
    CPreset* preset = GetPresetAt(k);
    if (preset == nullptr)
        return -1;
    if (ownsPresets)
    {
        // The folder is chosen by the preset's stored position, not by k. The list is left
        // untouched until the disk deletion succeeds.
        const int rc = DeletePresetFile(bankPath, j, preset->position);
        if (rc != 0)
            return rc;  // still on disk: it stays in the list
    }
    presets.erase(presets.begin() + k);
    if (ownsPresets)
        delete preset;
    return 0;
}

int CSubBank::DeletePresetFile(std::string bankPath, int j, int k)
{
    return treedisk::RemoveElement(specific, treedisk::SubBankPath(specific, bankPath, j), CCPFileIO::INSTRUMENT_STRING,
                                   k);
}

bool CSubBank::ComparePresets(const CPreset* a, const CPreset* b)
{
    return std::strcmp(a->GetName(), b->GetName()) < 0;
}

bool CSubBank::Sort(std::string bankPath, int j)
{
    // Stable, so presets with equal names keep their relative order.
    std::stable_sort(presets.begin(), presets.end(), ComparePresets);
    return SortFiles(bankPath, j);
}

bool CSubBank::SortFiles(std::string bankPath, int j)
{
    std::vector<int*> numbers;
    numbers.reserve(presets.size());
    // The position addresses are passed in the new list order, so the renumbering can reach each
    // preset's own field.
    for (CPreset* preset : presets)
        numbers.push_back(&preset->position);
    if (treedisk::RenumberFolders(specific, treedisk::SubBankPath(specific, bankPath, j), CCPFileIO::INSTRUMENT_STRING,
                                  numbers))
        return true;
    // The folders kept their numbers: so does the list.
    std::stable_sort(presets.begin(), presets.end(),
                     [](const CPreset* a, const CPreset* b) { return a->position < b->position; });
    return false;
}

int CSubBank::GetNbPrstFile(PluginSpecific* specific, const std::string& bankPath, int j, const std::atomic<bool>* stop)
{
    // A static helper that counts from disk without needing a loaded sub-bank.
    return treedisk::CountElements(specific, treedisk::SubBankPath(specific, bankPath, j), CCPFileIO::INSTRUMENT_STRING,
                                   CCPFileIO::INSTRUMENT_NAME, stop);
}
