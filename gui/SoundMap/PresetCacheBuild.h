// The preset cache's operations on the sound-map support: the walk over all
// presets that builds the entries and feature vectors, and the two files
// written from the support's paths. Templates over the support type (the
// plug-in's ISoundMapSupport, a stand-in in tests).
//
// Threads: the map builder's worker (or the GUI thread); the walk holds the
// process lock, the rest touches only the cache and the two files.
#pragma once

#include "ISoundMapSupport.h"
#include "InstrumentTypes.h"
#include "ParamProgramme.h"
#include "PresetCache.h"
#include "ScopedProcessLock.h"
#include "SoundMapText.h"

#include <algorithm>

template<class Support> CPresetCacheEntry CPresetCache::makeEntry(Support& support, int identifier, int type)
{
    CPresetCacheEntry entry;
    entry.identifier = identifier;
    entry.type = type;
    entry.setName(SoundMapText(support.getPresetName(identifier)));
    entry.setAuthor(SoundMapText(support.getPresetAuthor(identifier)));
    return entry;
}

template<class Support>
bool CPresetCache::buildCache(Support& support, FeatureVectors& vectors, const StopCheck& stop,
                              const ProgressReport& progress)
{
    ScopedProcessLock hold(*support.getProcessLockImpl());
    entries.clear();
    // The walk of identifiers alone is quick; it gives the count for progress.
    size_t count = 0;
    if (progress)
        for (int id = support.getNextPresetID(-1); id != -1; id = support.getNextPresetID(id))
            ++count;
    for (int id = support.getNextPresetID(-1); id != -1; id = support.getNextPresetID(id))
    {
        if (stop && stop())
            return false;
        if (progress && count > 0)
            progress(std::min(1.0, static_cast<double>(entries.size()) / static_cast<double>(count)));
        support.loadPreset(id);
        const int type = ValidInstrumentType(support.getPresetInstrument(id));

        std::vector<float> vector;
        buildInstContrib(type, sWeights[kWeightInst], vector);
        ParamProgramme chunk = support.getCurrentChunk();
        chunk.normalizeV1();
        size_t first = vector.size();
        support.getMatrixCellVector(vector, &chunk);
        for (size_t k = first; k < vector.size(); ++k)
            vector[k] *= sWeights[kWeightMatx];
        first = vector.size();
        support.getPresetVector(vector, &chunk);
        for (size_t k = first; k < vector.size(); ++k)
            vector[k] *= sWeights[kWeightPar];

        vectors.push_back(std::move(vector));
        entries.push_back(makeEntry(support, id, type));
    }
    return true;
}

template<class Support> bool CPresetCache::updateCache(Support& support, const std::vector<MapPoint>& points)
{
    assignPositions(points);
    return saveCache(SoundMapText(support.getDefPresetCacheFName()), support.getPlugSpecific());
}

template<class Support>
bool CPresetCache::computeBackImage(Support& support, const StopCheck& stop, const ProgressReport& progress) const
{
    return writeBackground(SoundMapText(support.getDefMapImageFName(false)), support.getPlugSpecific(), stop, progress);
}
