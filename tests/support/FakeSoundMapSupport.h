// A stand-in for the plug-in's sound-map support: a small parameter walk,
// a few presets, a current programme, and a record of what the sound map did
// to it (loads, whole-programme writes, live parameter writes) together with
// the process lock's count at each call.
#pragma once

#include "ParamProgramme.h"
#include "PluginSpecific.h"
#include "ProcessLockImpl.h"
#include "SoundMapTestData.h"

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace soundmaptest {
// Stands in for the plug-in's sound-map support: it answers the sound map's queries from its own
// sections, weights and presets, keeps one current programme, and records loads, whole-programme
// writes, live writes and the process lock's count at each of them.
class FakeSoundMapSupport
{
public:
    /// The walk: 0..3 automated, 4..5 and 9 not (6..8 lie outside it).
    struct Section
    {
        int first, last;
        bool automated;
    };
    // The walk follows this vector's order: getNextParameterID gives -1 to 0, 3 to 4, 5 to 9, and
    // 9 to -1; an id in 6..8 also gives -1.
    std::vector<Section> sections{{0, 3, true}, {4, 5, false}, {9, 9, false}};
    std::map<int, int> methods;                          ///< morphing method by index (default 0)
    std::map<int, float> weights{{0, 1.0f}, {1, 2.0f}};  ///< weight by index (default 0.5)

    struct Preset
    {
        int id;
        std::string name, author;
        int type;
        float firstValue;  ///< parameter 0 of its programme; parameter k is firstValue + k
    };
    std::vector<Preset> presets{{1001001, "Warm Pad", "Factory", 1, 0.1f},
                                {1001002, "Deep Bass", "Factory", 2, 0.3f},
                                {2001001, "Solo", "User", 3, 0.5f}};
    // The throw comes after the identifier and lock count are recorded, so a failed load still
    // shows in loads and lockAtLoad while current keeps its earlier programme.
    int throwOnLoad = -1;  ///< identifier whose load throws
    int matrixCells = 0;   ///< values getMatrixCellVector appends
    std::string cachePath = "save/presetCache.dat";
    std::string imagePath = "save/mapBackground.png";

    // What happened.
    std::vector<int> loads;
    std::vector<int32_t> lockAtLoad;
    int setChunkCalls = 0;
    std::vector<int32_t> lockAtSetChunk;
    std::vector<int> liveWrites;  ///< indices written to the current programme
    ParamProgramme current{};
    ProcessLockImpl lock;

    // Steps inside a section, then jumps to the next section's first index; the last index of the
    // last section ends the walk.
    int getNextParameterID(int id) const
    {
        if (id < 0)
            return sections.front().first;
        for (size_t s = 0; s < sections.size(); ++s)
            if (id >= sections[s].first && id <= sections[s].last)
                return id < sections[s].last ? id + 1 : (s + 1 < sections.size() ? sections[s + 1].first : -1);
        return -1;
    }
    float getParameterWeight(int id) const
    {
        const auto it = weights.find(id);
        return it != weights.end() ? it->second : 0.5f;
    }
    bool isParameterAutomated(int id) const
    {
        for (const Section& s : sections)
            if (id >= s.first && id <= s.last)
                return s.automated;
        return false;
    }
    int getMorphingMethod(int id) const
    {
        const auto it = methods.find(id);
        return it != methods.end() ? it->second : 0;
    }
    ParamProgramme getCurrentChunk() const { return current; }
    void setChunk(const ParamProgramme* record)
    {
        ++setChunkCalls;
        // The lock count is taken before current changes, so a test can check that the
        // whole-programme write happened under the lock.
        lockAtSetChunk.push_back(lock.lockCount.load());
        current = *record;
    }
    void getPresetVector(std::vector<float>& out, const ParamProgramme* record) const
    {
        // Example: after loading Warm Pad, index 0 gives 1.0 x 0.1 = 0.1, index 1 gives 2.0 x 1.1
        // = 2.2, and index 2 gives 0.5 x 2.1 = 1.05; the walk yields seven values (0..5 and 9).
        for (int id = getNextParameterID(-1); id >= 0; id = getNextParameterID(id))
            out.push_back(getParameterWeight(id) * getParameterValue(id, record));
    }
    void getMatrixCellVector(std::vector<float>& out, const ParamProgramme*) const
    {
        for (int k = 0; k < matrixCells; ++k)
            out.push_back(1.0f);
    }
    float getParameterValue(int id, const ParamProgramme* record) const
    {
        // A null record reads the current programme.
        return (record != nullptr ? *record : current).params[id];
    }
    // Only writes with a null record go to current and are logged in liveWrites; writes to a given
    // record are not logged.
    void setParameterValue(int id, ParamProgramme* record, float value)
    {
        if (record == nullptr)
        {
            liveWrites.push_back(id);
            record = &current;
        }
        record->params[id] = value;
    }
    // -1 starts at the first preset; the last preset, or an identifier not in presets, gives -1.
    int getNextPresetID(int id) const
    {
        if (id == -1)
            return presets.empty() ? -1 : presets.front().id;
        for (size_t k = 0; k + 1 < presets.size(); ++k)
            if (presets[k].id == id)
                return presets[k + 1].id;
        return -1;
    }
    void loadPreset(int id)
    {
        loads.push_back(id);
        if (onLoad)
            onLoad(id);
        // Sampled after onLoad returns, so the count includes anything the hook did to the lock.
        lockAtLoad.push_back(lock.lockCount.load());
        if (id == throwOnLoad)
            throw std::runtime_error("load failed");
        // An identifier not in presets throws out_of_range here, after it has been logged.
        const Preset& p = find(id);
        current = ParamProgramme{};
        // Example: Deep Bass fills parameters 0..9 with 0.3, 1.3, up to 9.3.
        for (int k = 0; k < 10; ++k)
            current.params[k] = p.firstValue + static_cast<float>(k);
    }
    std::string getPresetName(int id) const { return find(id).name; }
    std::string getPresetAuthor(int id) const { return find(id).author; }
    int16_t getPresetInstrument(int id) const { return static_cast<int16_t>(find(id).type); }
    PluginSpecific* getPlugSpecific() { return &productRecord(); }
    std::string getDefPresetCacheFName() const { return cachePath; }
    std::string getDefMapImageFName(bool absolute) const
    {
        // When absolute, the relative path is resolved under the test root's data folder.
        return absolute ? dataFile(imagePath).getFullPathName().toStdString() : imagePath;
    }
    ProcessLockImpl* getProcessLockImpl() { return &lock; }
    void programChanged() { ++programChanges; }
    void closeSoundMap()
    {
        // The request is counted before the hook runs, so the count still rises if onClose throws.
        ++closeRequests;
        if (onClose)
            onClose();
    }

    int programChanges = 0;
    int closeRequests = 0;
    std::function<void()> onClose;    ///< what the plug-in does on closeSoundMap
    std::function<void(int)> onLoad;  ///< runs inside loadPreset

private:
    // The lookups for name, author and instrument all go through here, so an unknown identifier
    // makes each of them throw out_of_range.
    const Preset& find(int id) const
    {
        for (const Preset& p : presets)
            if (p.id == id)
                return p;
        throw std::out_of_range("no preset");
    }
};
}  // namespace soundmaptest
