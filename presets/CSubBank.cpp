#include "CSubBank.h"

#include "CCPFileIO.h"
#include "CPreset.h"
#include "TreeDisk.h"

#include <algorithm>
#include <cstring>

CSubBank::CSubBank(PluginSpecific* specific_) : specific(specific_) {}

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
    preset->position = GetNbPresets();
    presets.push_back(preset);
    if (createFiles)
        CreatePresetFile(preset->GetName(), bankPath, j, preset->position);
}

int CSubBank::CreatePresetFile(const char* text, std::string bankPath, int j, int k)
{
    const std::string folder = treedisk::SubBankPath(specific, bankPath, j);
    int rc = treedisk::MakeElementFolder(specific, folder, CCPFileIO::INSTRUMENT_STRING, k);
    if (rc != 0)
        return rc;
    const std::string presetPath = treedisk::PresetPath(specific, bankPath, j, k);
    rc = treedisk::WriteFile(specific, treedisk::Join(specific, presetPath, CCPFileIO::INSTRUMENT_NAME), "w", text,
                             static_cast<int>(std::strlen(text)));
    if (rc != 0)
        return rc;
    return treedisk::WriteFile(specific, treedisk::Join(specific, presetPath, CCPFileIO::PARAMETERS_NAME), "w", nullptr,
                               0);
}

void CSubBank::AddPresetAll(CPreset* preset, std::string, int)
{
    ownsPresets = false;
    if (preset != nullptr)
        presets.push_back(preset);
}

void CSubBank::RemovePresetAt(std::string bankPath, int j, int k)
{
    CPreset* preset = GetPresetAt(k);
    if (preset == nullptr)
        return;
    presets.erase(presets.begin() + k);
    if (ownsPresets)
        delete preset;
    DeletePresetFile(bankPath, j, k);
}

int CSubBank::DeletePresetFile(std::string bankPath, int j, int k)
{
    const std::string presetPath = treedisk::PresetPath(specific, bankPath, j, k);
    if (int rc = 0; treedisk::SettleLinkedDeletion(specific, presetPath, rc))
        return rc;
    treedisk::DeleteFile(specific, treedisk::Join(specific, presetPath, CCPFileIO::INSTRUMENT_NAME));
    treedisk::DeleteFile(specific, treedisk::Join(specific, presetPath, CCPFileIO::PARAMETERS_NAME));
    return treedisk::RemoveFolder(specific, presetPath);
}

bool CSubBank::ComparePresets(const CPreset* a, const CPreset* b)
{
    return std::strcmp(a->GetName(), b->GetName()) < 0;
}

void CSubBank::Sort(std::string bankPath, int j)
{
    std::stable_sort(presets.begin(), presets.end(), ComparePresets);
    SortFiles(bankPath, j);
}

void CSubBank::SortFiles(std::string bankPath, int j)
{
    std::vector<int*> numbers;
    numbers.reserve(presets.size());
    for (CPreset* preset : presets)
        numbers.push_back(&preset->position);
    treedisk::RenumberFolders(specific, treedisk::SubBankPath(specific, bankPath, j), CCPFileIO::INSTRUMENT_STRING,
                              numbers);
}

int CSubBank::GetNbPrstFile(PluginSpecific* specific, const std::string& bankPath, int j)
{
    return treedisk::CountElements(specific, treedisk::SubBankPath(specific, bankPath, j),
                                   CCPFileIO::INSTRUMENT_STRING, CCPFileIO::INSTRUMENT_NAME);
}
