// One plug-in instance's view of the controller maps: the configuration it
// works on, the MIDI-learn state and the smoothing that glides each mapped
// parameter toward the value its controller asks for.
//
// Threads and locks. gControlMapClientMutex (process-wide, recursive) guards
// the state of every client. The audio thread calls learn, processControl
// and processMapping: each tries the lock once and skips its work when it
// is busy, so the audio thread never waits; it never allocates, never takes
// or drops a reference to a map, and touches no file. Every other operation
// runs on a GUI, host or start-up thread and waits for the lock where it
// reads or changes client state. The client holds its current map by
// shared ownership and swaps it only under the lock, so the map the audio
// thread works on stays alive until the client lets go of it off the audio
// thread, whatever other instances do with the repository.
#pragma once

#include "ControlMap.h"
#include "ControlMapRepository.h"
#include "ControlSmoothing.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

/// The lock over the state of every controller-map client.
extern std::recursive_mutex gControlMapClientMutex;

class ControlMapClient
{
public:
    using Type = ControlMapInterface::Type;
    using MapPtr = ControlMapRepository::MapPtr;

    /// Takes a reference on the repository (creating it when there is none).
    ControlMapClient();
    /// Drops it; the last reference writes every configuration (a client a
    /// forked child inherited writes nothing).
    ~ControlMapClient();
    ControlMapClient(const ControlMapClient&) = delete;
    ControlMapClient& operator=(const ControlMapClient&) = delete;

    // ---- configurations (GUI, start-up and chunk-restore threads)
    /// Makes the configuration of that name current (the shared empty map
    /// when there is none) and rebuilds the smoothing state from it.
    void load(const juce::String& name);
    /// The same for the configuration with that id.
    void load(int id);
    /// Adds an empty configuration of that name (or empties the existing
    /// one) and makes it current. Throws ControlMapInvalidName.
    void create(const juce::String& name);
    /// Adds a copy of the current map under a new name and makes it
    /// current. Throws ControlMapAlreadyExists, ControlMapInvalidName.
    void duplicate(const juce::String& name);
    /// Removes the current configuration; the default one becomes current,
    /// or none when no configuration is left. Throws ControlMapNotFound.
    void remove();
    /// Hands the current map's contents to the repository.
    void save();

    juce::StringArray getConfigNames() const;
    int getConfigCount() const;
    MapPtr getControlMap(const juce::String& name) const;
    MapPtr getDefault() const;
    bool isCurrent(const ControlMap& map) const;
    /// The current map (null before the first load).
    MapPtr getCurrent() const;
    /// The current map's id, -1 without one.
    int getCurrentId() const;

    // ---- MIDI learn and assignments (GUI thread)
    void setLearntParameter(int parameter);
    int getLearntParameter() const;
    void assign(Type type, int number, int parameter);
    void clear(int parameter);
    void setMin(float value);
    void setMax(float value);
    float getMin(Type type, int number, int parameter) const;
    float getMax(Type type, int number, int parameter) const;
    int getControlId(int parameter) const;
    int getControlType(int parameter) const;
    /// Applies the assignments learnt on the audio thread (editor idle).
    void handleAssignmentRequest();

    /// The learning flag: set and cleared by the editor, read by the audio
    /// thread.
    void setLearning(bool on) { learning.store(on, std::memory_order_release); }
    bool isLearning() const { return learning.load(std::memory_order_acquire); }

    // ---- audio thread (never waits, never allocates)
    void learn(Type type, int number, float value);
    void processControl(Type type, int number, float value);
    /// The parameters the control drives in the current map, into
    /// `parameters`: how many; -1 when a lock is busy or they are more than
    /// `capacity`.
    int drivenParameters(Type type, int number, int* parameters, int capacity) const;
    /// One smoothing step; the handler receives every changed value.
    void processMapping(ControlMapHandler* handler);

    /// A copy of a parameter's smoothing entry (tests); false when absent.
    bool getSmoothingEntry(int parameter, ControlMapSmoothingState::Entry& entry) const;

private:
    /// Under the client lock: the map becomes current and the smoothing
    /// state gets one idle entry per assigned parameter.
    void makeCurrent(MapPtr map);

    int learntParameter = -1;
    int learntControlId = -1;
    Type learntControlType = ControlMapInterface::kTypeNone;
    float pendingMin = ControlMap::kDefaultMinValue;
    float pendingMax = ControlMap::kDefaultMaxValue;
    MapPtr current;
    std::atomic<bool> learning{false};
    ControlMapSmoothingState smoothing;
    ControlMapRepositoryRef repository;
};
