// The instrument's half of the sound-map support: which parameters the map
// compares and with which weights, how each is morphed, records handed out
// and applied, the preset walk by identifier over the shared preset tree,
// preset names and instrument types, and the map's file names.
//
// Threads: the GUI thread and the sound map's rebuild worker. Tree reads
// hold the process-wide tree lock; applying a record waits for the engine
// gate (the sound map holds its process lock around it, so the audio thread
// renders silence meanwhile).
#include "Vyr7391v.h"

#include "ParameterTable.h"
#include "PresetTree.h"
#include "EditorNotifications.h"

#include <mutex>

namespace {
/// Jack parameters hold output identifiers 0..62: their weight is a base
/// weight times 1/63.
constexpr float kPerOutput = 1.0f / 63.0f;

struct WeightRange
{
    int first, last;
    float weight;
};

// Parameter weights by index, 0..263; indices outside weigh 0.
constexpr WeightRange kWeights[] = {
    {0, 2, 6.0f},
    {3, 7, 2.0f},
    {8, 10, 6.0f},
    {11, 15, 2.0f},
    {16, 18, 6.0f},
    {19, 23, 2.0f},
    {24, 26, 18.0f},
    {27, 35, 6.0f},
    {36, 39, 4.0f},
    {40, 41, 5.0f},
    {42, 45, 4.0f},
    {46, 48, 1.5f},
    {49, 50, 1.0f},
    {51, 51, 0.0f},
    {52, 53, 1.0f},
    {54, 55, 2.0f},
    {56, 57, 1.0f},
    {58, 69, 1.5f},
    {70, 81, 0.0f},
    {82, 85, 3.0f},
    {86, 91, 1.0f},
    {92, 111, 0.5f},
    {112, 117, 0.0f},
    {118, 124, 6.0f},
    {125, 126, 4.0f},
    {127, 128, 1.0f},
    {129, 135, 1.5f},
    {136, 138, 1.0f},
    {139, 139, 0.0f},
    {140, 140, 1.0f},
    {141, 141, 3.0f},
    {142, 142, 1.0f},
    {143, 146, 0.0f},
    {147, 170, 0.5f},
    {171, 177, 0.0f},
    {178, 192, 2.0f * kPerOutput},
    {193, 200, 6.0f * kPerOutput},
    {201, 206, 4.0f * kPerOutput},
    {207, 208, 4.0f},
    {209, 213, 1.5f * kPerOutput},
    {214, 214, 1.0f * kPerOutput},
    {215, 215, 0.0f},
    {216, 218, 1.0f * kPerOutput},
    {219, 222, 0.0f},
    {223, 234, 1.5f * kPerOutput},
    {235, 238, 0.0f},
    {239, 240, 3.0f * kPerOutput},
    {241, 250, 0.5f * kPerOutput},
    {251, 262, 0.0f},
    {263, 263, 1.0f},
};

/// Morphing methods of getMorphingMethod.
constexpr int kMorphWeightedMean = 0;
constexpr int kMorphHeaviest = 1;
/// Jack parameters and the two amplifier mode switches take the heaviest
/// record's value, like the oscillators' fine tunings.
constexpr int kFirstHeaviest = 178;
constexpr int kLastHeaviest = 252;
constexpr int kFineTunings[] = {1, 9, 17};

/// The sound map's files, relative to the data folder.
constexpr const char* kPresetCacheFile = "save/presetCache.dat";
constexpr const char* kMapImageFile = "save/mapBackground.png";

using TreeLock = std::lock_guard<std::recursive_mutex>;
}  // namespace

float CVyr7391v::getParameterWeight(int id) const
{
    for (const WeightRange& range : kWeights)
        if (id >= range.first && id <= range.last)
            return range.weight;
    return 0.0f;
}

int CVyr7391v::getMorphingMethod(int id) const
{
    if (id >= kFirstHeaviest && id <= kLastHeaviest)
        return kMorphHeaviest;
    for (int fine : kFineTunings)
        if (id == fine)
            return kMorphHeaviest;
    return kMorphWeightedMean;
}

ParamProgramme CVyr7391v::getDefaultChunk() const
{
    ParamProgramme p{};
    p.setToDefaultV1();
    p.controlMapId = 0;
    return p;
}

ParamProgramme CVyr7391v::getCurrentChunk() const
{
    ParamProgramme p{};
    const std::lock_guard<std::mutex> guard(fRecordLock);
    vyr::copyProgramme(p, *fProgrammes.get());
    return p;
}

void CVyr7391v::setChunk(const ParamProgramme* record)
{
    if (record == nullptr)
        return;
    {
        EngineEntry entry(*this, true);
        {
            const std::lock_guard<std::mutex> guard(fRecordLock);
            vyr::copyProgramme(*getCurrentProgramme(), *record);
        }
        setProgram(curProgram);
    }
    // Re-applying the record moved the position to its selection words with
    // the counts of the old levels (a morph loads its neighbours first, so
    // those may be another sub-bank's): settle every level from the words.
    settlePosition(MidiHandOff::kBank);
}

void CVyr7391v::programChanged()
{
    if (fEditor != nullptr)
        fEditor->programChanged();
}

void CVyr7391v::closeSoundMap()
{
    if (fEditor != nullptr)
        fEditor->removePresetBrowser();
}

float CVyr7391v::getParameterValue(int id, const ParamProgramme* record) const
{
    const ParamProgramme* p = record != nullptr ? record : fProgrammes.get();
    return p != nullptr ? vyr::readParameter(*p, id) : 0.0f;
}

void CVyr7391v::setParameterValue(int id, ParamProgramme* record, float value)
{
    setParameterEx(id, value, record);
}

int CVyr7391v::getNextPresetID(int id) const
{
    const TreeLock tree(treeLock());
    if (ptree == nullptr)
        return -1;
    int bank = 0, subBank = 0, preset = 0;
    if (ptree->GetNbBank() <= 0)
        return -1;
    if (id >= 0)
    {
        decodeID(bank, subBank, preset, id);
        if (++preset >= ptree->GetNbrInstrument(bank, subBank))
        {
            preset = 0;
            if (++subBank >= ptree->GetNbrBanque(bank))
            {
                subBank = 0;
                if (++bank >= ptree->GetNbBank())
                    return -1;
            }
        }
    }
    int next = 0;
    encodeID(bank, subBank, preset, next);
    return next;
}

void CVyr7391v::loadPreset(int id)
{
    int bank = 0, subBank = 0, preset = 0;
    decodeID(bank, subBank, preset, id);
    selectPreset(bank, subBank, preset);
}

std::string CVyr7391v::getPresetName(int id)
{
    int bank = 0, subBank = 0, preset = 0;
    decodeID(bank, subBank, preset, id);
    const TreeLock tree(treeLock());
    return LectureNomInstrument(bank, subBank, preset);
}

std::string CVyr7391v::getPresetAuthor(int id)
{
    int bank = 0, subBank = 0, preset = 0;
    decodeID(bank, subBank, preset, id);
    const TreeLock tree(treeLock());
    return LectureNomFichier(bank);
}

int16_t CVyr7391v::getPresetInstrument(int id)
{
    int bank = 0, subBank = 0, preset = 0;
    decodeID(bank, subBank, preset, id);
    const TreeLock tree(treeLock());
    return static_cast<int16_t>(instrumentType(LectureNomBanque(bank, subBank)));
}

std::string CVyr7391v::getDefPresetCacheFName() const
{
    return kPresetCacheFile;
}

std::string CVyr7391v::getDefMapImageFName(bool absolute) const
{
    return absolute ? getPluginDataDirectory() + "/" + kMapImageFile : kMapImageFile;
}
