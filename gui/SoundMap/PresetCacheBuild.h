// The preset cache's operations on the sound-map support: the walk over all
// presets that builds the entries and feature vectors, and the two files
// written from the support's paths. Templates over the support type (the
// plug-in's ISoundMapSupport, a stand-in in tests).
//
// Threads: the map builder's worker (or the GUI thread); the walk holds the
// process lock, the rest touches only the cache and the two files.
#pragma once

#include "InstrumentTypes.h"
#include "ParamProgramme.h"
#include "PresetCache.h"
#include "ScopedProcessLock.h"
#include "SoundMapText.h"

template<class Support> CPresetCacheEntry CPresetCache::makeEntry(Support& support, int identifier, int type)
{
    CPresetCacheEntry entry;
    entry.identifier = identifier;
    entry.type = type;
    entry.setName(SoundMapText(support.getPresetName(identifier)));
    entry.setAuthor(SoundMapText(support.getPresetAuthor(identifier)));
    return entry;
}

template<class Support> bool CPresetCache::buildCache(Support& support, FeatureVectors& vectors, const StopCheck& stop)
{
    ScopedProcessLock hold(*support.getProcessLockImpl());
    entries.clear();
    for (int id = support.getNextPresetID(-1); id != -1; id = support.getNextPresetID(id))
    {
        if (stop && stop())
            return false;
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

template<class Support> bool CPresetCache::computeBackImage(Support& support, const StopCheck& stop) const
{
    return writeBackground(SoundMapText(support.getDefMapImageFName(false)), support.getPlugSpecific(), stop);
}
