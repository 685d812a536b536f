// The generic half of the sound-map support that the plug-in class
// inherits: its parameter sections, the preset identifiers, the table of
// preset categories and the process lock.
//
// Threads: the sections are filled by the plug-in's constructor and only
// read afterwards (any thread); the process lock as in ProcessLockImpl.
#pragma once

#include "ISoundMapSupport.h"
#include "ParamSection.h"
#include "ProcessLockImpl.h"

#include <map>
#include <string>
#include <vector>

class SoundMapSupportImpl : public ISoundMapSupport, public ProcessLockImpl
{
public:
    /// Lock count 0, no sections, the category table filled.
    SoundMapSupportImpl();
    ~SoundMapSupportImpl() override;

    int getNextParameterID(int id) const override;
    bool isParameterAutomated(int id) const override;
    void getPresetVector(std::vector<float>& out, const ParamProgramme* record) const override;
    ProcessLockImpl* getProcessLockImpl() override { return this; }

    /// The section that holds `id`, or null.
    const ParamSection* lookupParam(int id) const;
    /// The instrument type of a sub-bank name (exact match); 0 when unknown.
    int instrumentType(const std::string& subBankName) const;

    /// id = bank × 1000000 + subBank × 1000 + preset + 1001001.
    static void encodeID(int bank, int subBank, int preset, int& id);
    static void decodeID(int& bank, int& subBank, int& preset, int id);

    std::vector<ParamSection> paramSections;
    /// Sub-bank name (exact) to instrument type 0..11.
    std::map<std::string, int> instMap;

    /// Inserts the 33 sub-bank names of the category table with their type.
    static void fillInstMap(std::map<std::string, int>& map);
};
