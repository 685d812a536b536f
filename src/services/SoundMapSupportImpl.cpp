/*
 * Holds the generic sound-map support: the parameter sections that the derived plug-in fills and
 * that are walked in order, the lookup of a section's automated flag, the sub-bank category table
 * built at construction, and the preset identifier scheme. getPresetVector walks the sections and
 * multiplies each index's weight by its value. Both of those come from the derived class.
 */
#include "SoundMapSupportImpl.h"

SoundMapSupportImpl::SoundMapSupportImpl()
{
    lockCount = 0;
    fillInstMap(instMap);
}

SoundMapSupportImpl::~SoundMapSupportImpl() = default;

void SoundMapSupportImpl::fillInstMap(std::map<std::string, int>& map)
{
    static const struct
    {
        const char* name;
        int type;
    } kCategories[] = {
        {"Pads", 1},       {"Bass", 2},          {"Basses", 2},        {"Basses2", 2},     {"QD_Basses", 2},
        {"Leads", 3},      {"QD_Leads", 3},      {"Effects", 4},       {"EFX", 4},         {"SFX", 4},
        {"FM", 5},         {"Synth", 5},         {"Brass", 6},         {"Brasses", 6},     {"WoodWind", 6},
        {"WoodWinds", 6},  {"Horns", 6},         {"QD_Horns", 6},      {"Percussion", 7},  {"Percussions", 7},
        {"Percussive", 7}, {"Percussives", 7},   {"Arpeggio", 8},      {"QD_Arpeggio", 8}, {"Sequenced", 8},
        {"Sequences", 8},  {"Sequences_vyr", 8}, {"Fugalix", 9},       {"Guitar", 10},     {"Guitars", 10},
        {"Keyboards", 11}, {"Organ", 11},        {"QD_Keyboards", 11},
    };
    // Assigning rather than inserting lets a repeated name keep the last type listed.
    for (const auto& c : kCategories)
        map[c.name] = c.type;
}

int SoundMapSupportImpl::getNextParameterID(int id) const
{
    if (paramSections.empty())
        return -1;
    if (id < 0)
        return paramSections.front().firstParam;
    // With sections {0..2, 5..6}, -1 gives 0, 0 gives 1, 2 gives 5 and 6 gives -1. An id in no
    // section ends the walk.
    for (size_t s = 0; s < paramSections.size(); ++s)
    {
        const ParamSection& section = paramSections[s];
        if (id < section.firstParam || id > section.lastParam)
            continue;
        if (id < section.lastParam)
            return id + 1;
        return s + 1 < paramSections.size() ? paramSections[s + 1].firstParam : -1;
    }
    return -1;
}

const ParamSection* SoundMapSupportImpl::lookupParam(int id) const
{
    for (const ParamSection& section : paramSections)
        if (id >= section.firstParam && id <= section.lastParam)
            return &section;
    return nullptr;
}

bool SoundMapSupportImpl::isParameterAutomated(int id) const
{
    const ParamSection* section = lookupParam(id);
    return section != nullptr && (section->flags & kSectionAutomated) != 0;
}

int SoundMapSupportImpl::instrumentType(const std::string& subBankName) const
{
    const auto it = instMap.find(subBankName);
    // The match is exact and case-sensitive, so an unknown sub-bank is type 0.
    return it != instMap.end() ? it->second : 0;
}

void SoundMapSupportImpl::getPresetVector(std::vector<float>& out, const ParamProgramme* record) const
{
    // Appends one value per walked index in section order, so every record yields vectors of equal
    // length.
    for (int id = getNextParameterID(-1); id >= 0; id = getNextParameterID(id))
        out.push_back(getParameterWeight(id) * getParameterValue(id, record));
}

void SoundMapSupportImpl::encodeID(int bank, int subBank, int preset, int& id)
{
    // The offset makes every part at least 1 once decoded. For example bank 2, sub-bank 5 and
    // preset 7 give 3006008.
    id = bank * 1000000 + subBank * 1000 + preset + 1001001;
}

void SoundMapSupportImpl::decodeID(int& bank, int& subBank, int& preset, int id)
{
    // Decoding 3006008 gives preset 8 - 1 = 7, sub-bank 3006 - 3000 - 1 = 5 and bank 3 - 1 = 2.
    // This inverts encodeID only while sub-bank and preset stay within 0..998.
    preset = id % 1000 - 1;
    subBank = id / 1000 - (id / 1000000) * 1000 - 1;
    bank = id / 1000000 - 1;
}
