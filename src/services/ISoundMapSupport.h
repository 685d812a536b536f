// What the sound map asks of the plug-in, in slot order: walking the
// parameters that describe a sound, reading and writing them in a programme
// record, copying whole records in and out, walking and loading presets by
// their identifier (SoundMapSupportImpl::encodeID), naming and classifying
// them, the sound map's file names and the process lock.
//
// A programme argument that is null means the plug-in's current programme.
// Threads: the GUI thread and the sound map's rebuild worker. Changes of the
// live sound (setChunk, loadPreset, setParameterValue on the current record)
// are made while the caller holds the process lock.
#pragma once

#include "ParamProgramme.h"

#include <cstdint>
#include <string>
#include <vector>

class PluginSpecific;
class ProcessLockImpl;

class ISoundMapSupport
{
public:
    /// The index after `id` in the section walk; -1 starts and ends it.
    virtual int getNextParameterID(int id) const = 0;
    /// A fixed non-negative weight per index; 0 for indices not weighed.
    virtual float getParameterWeight(int id) const = 0;
    /// Whether the index lies in a section marked automated.
    virtual bool isParameterAutomated(int id) const = 0;
    /// 0 weighted mean, 1 value of the heaviest record, 2 rounded mean.
    virtual int getMorphingMethod(int id) const = 0;
    virtual ParamProgramme getDefaultChunk() const = 0;
    /// A copy of the current programme.
    virtual ParamProgramme getCurrentChunk() const = 0;
    /// The record replaces the current programme and is applied before the
    /// call returns.
    virtual void setChunk(const ParamProgramme* record) = 0;
    virtual void normalizeChunk(ParamProgramme* record) = 0;
    /// Appends weight × value for every walked index; never clears `out`.
    virtual void getPresetVector(std::vector<float>& out, const ParamProgramme* record) const = 0;
    /// Appends further feature values, the same count for every record.
    virtual void getMatrixCellVector(std::vector<float>& out, const ParamProgramme* record) const = 0;
    /// The sound map has just loaded a preset.
    virtual void programChanged() = 0;
    /// The sound-map window is taken down.
    virtual void closeSoundMap() = 0;
    /// The stored value of an index in `record`.
    virtual float getParameterValue(int id, const ParamProgramme* record) const = 0;
    /// Stores a value in `record`; for the current one the sound follows.
    virtual void setParameterValue(int id, ParamProgramme* record, float value) = 0;
    /// The preset walk: -1 gives the first identifier, -1 follows the last.
    virtual int getNextPresetID(int id) const = 0;
    /// Loads the preset as the current programme before returning.
    virtual void loadPreset(int id) = 0;
    virtual std::string getPresetName(int id) = 0;
    virtual std::string getPresetAuthor(int id) = 0;
    /// Instrument type 0..11.
    virtual int16_t getPresetInstrument(int id) = 0;
    virtual bool isPresetFactory(int id) { return false; }
    virtual bool isPresetFavorite(int id) { return false; }
    virtual PluginSpecific* getPlugSpecific() = 0;
    /// The preset cache's path relative to the data folder.
    virtual std::string getDefPresetCacheFName() const = 0;
    /// The background image's path, relative to the data folder or absolute.
    virtual std::string getDefMapImageFName(bool absolute) const = 0;
    virtual ProcessLockImpl* getProcessLockImpl() = 0;
    virtual ~ISoundMapSupport() = default;
};
