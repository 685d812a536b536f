// What the sound map asks of the plug-in: walking the parameters that
// describe a sound and reading them out of a programme record. Only the
// operations the plug-in core needs so far; the sound map completes it.
//
// Threads: the GUI thread and the sound map's rebuild worker.
#pragma once

#include <vector>

struct ParamProgramme;

class ISoundMapSupport
{
public:
    virtual ~ISoundMapSupport() = default;

    /// The index after `id` in the section walk; -1 starts and ends it.
    virtual int getNextParameterID(int id) const = 0;
    /// A fixed non-negative weight per index; 0 for indices not weighed.
    virtual float getParameterWeight(int id) const = 0;
    /// Whether the index lies in a section marked automated.
    virtual bool isParameterAutomated(int id) const = 0;
    /// The stored value of an index in `record` (null: the current one).
    virtual float getParameterValue(int id, const ParamProgramme* record) const = 0;
    /// Appends weight × value for every walked index; never clears `out`.
    virtual void getPresetVector(std::vector<float>& out, const ParamProgramme* record) const = 0;

    virtual bool isPresetFactory(int) { return false; }
    virtual bool isPresetFavorite(int) { return false; }
};
