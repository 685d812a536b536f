/*
 * Carries out each client operation under gControlMapClientMutex; in this file gControlMapMutex is
 * only ever taken while that lock is already held. The configuration operations ask the repository
 * for a map and pass it to makeCurrent, the single place that replaces the current map and
 * rebuilds the smoothing state from the map's parameters. The MIDI-learn methods record the learnt
 * parameter, control number and type, and setMin and setMax use that record to address one entry,
 * or keep the value in pendingMin or pendingMax when no control is recorded. The audio-thread
 * methods try each lock they need once and return without doing any work when it is busy.
 */
#include "ControlMapClient.h"

// Recursive because remove holds it while calling makeCurrent, which locks it again.
std::recursive_mutex gControlMapClientMutex;

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
using TryLock = std::unique_lock<std::recursive_mutex>;
}  // namespace

ControlMapClient::ControlMapClient()
    : repository(RefCountedSingleton<ControlMapRepository>::getInstance())
{}

// The map is released under the lock, so an audio-thread try-lock sees either the old map or null.
// The repository reference is dropped after the lock is left, so any file writing done by the last
// reference happens without the client lock held.
ControlMapClient::~ControlMapClient()
{
    {
        const Lock guard(gControlMapClientMutex);
        current.reset();
    }
    repository.reset();
}

// The smoothing state is cleared even when map is null, so after a null map it stays empty. The
// parameter list is read under the map lock.
void ControlMapClient::makeCurrent(MapPtr map)
{
    const Lock guard(gControlMapClientMutex);
    // The previous map's reference goes here, on this (non-audio) thread.
    current = std::move(map);
    smoothing.clear();
    if (current != nullptr)
    {
        const Lock mapGuard(gControlMapMutex);
        for (const int parameter : current->getParameters())
            smoothing.insert(parameter);
    }
}

// ---- configurations

void ControlMapClient::load(const juce::String& name)
{
    // For an unknown name, get returns the shared empty map rather than null, so current is set
    // after this call.
    makeCurrent(repository->get(name));
}

void ControlMapClient::load(int id)
{
    // When no configuration has this id, the name is empty and the shared empty map is used. For
    // example, load(7) with no map 7 gives id -1 from getCurrentId.
    const juce::String name = repository->getConfigName(id);
    makeCurrent(name.isEmpty() ? repository->getEmptyMap() : repository->get(name));
}

void ControlMapClient::create(const juce::String& name)
{
    // The id is reserved first. add releases that reservation as it stores a map with this id.
    const int id = repository->takeAvailableId();
    if (!repository->exists(name))
        repository->add(name, ControlMap(id, name));
    // When the name already existed, the repository's shared map is emptied in place, so every
    // client working on that configuration sees the empty result.
    load(name);
    const Lock guard(gControlMapClientMutex);
    if (current != nullptr)
        current->clear();
    smoothing.clear();
}

void ControlMapClient::duplicate(const juce::String& name)
{
    // The copy is taken under the lock so that makeCurrent cannot swap current halfway through.
    // With no current map, the shared empty map is copied.
    const int id = repository->takeAvailableId();
    ControlMap copy;
    {
        const Lock guard(gControlMapClientMutex);
        copy = current != nullptr ? *current : *repository->getEmptyMap();
    }
    copy.setId(id);
    copy.setName(name);
    repository->add(name, copy);
    load(name);
}

void ControlMapClient::remove()
{
    const Lock guard(gControlMapClientMutex);
    if (current == nullptr)
        return;
    // For the shared empty map the name matches no configuration, so this throws
    // ControlMapNotFound and current stays unchanged.
    repository->remove(current->getName());
    // getDefault returns null when nothing is left, which leaves current null and the smoothing
    // state empty.
    makeCurrent(repository->getDefault());
}

void ControlMapClient::save()
{
    // The pointer is copied under the lock so the map stays alive while update copies its
    // contents. The check skips the empty map and removed configurations, for which update would
    // throw.
    MapPtr map = getCurrent();
    if (map == nullptr || !repository->exists(map->getName()))
        return;
    repository->update(map->getName(), *map);
}

juce::StringArray ControlMapClient::getConfigNames() const
{
    return repository->getConfigNames();
}

int ControlMapClient::getConfigCount() const
{
    // Counts by building the whole name list.
    return repository->getConfigNames().size();
}

ControlMapClient::MapPtr ControlMapClient::getControlMap(const juce::String& name) const
{
    return repository->get(name);
}

ControlMapClient::MapPtr ControlMapClient::getDefault() const
{
    return repository->getDefault();
}

bool ControlMapClient::isCurrent(const ControlMap& map) const
{
    const Lock guard(gControlMapClientMutex);
    // Matches by id, not by object, so a copy carrying the current map's id counts as current.
    return current != nullptr && current->getId() == map.getId();
}

ControlMapClient::MapPtr ControlMapClient::getCurrent() const
{
    const Lock guard(gControlMapClientMutex);
    return current;
}

int ControlMapClient::getCurrentId() const
{
    const Lock guard(gControlMapClientMutex);
    // The shared empty map also has id -1, so both cases read the same.
    return current != nullptr ? current->getId() : -1;
}

// ---- MIDI learn and assignments

void ControlMapClient::setLearntParameter(int parameter)
{
    const Lock guard(gControlMapClientMutex);
    if (current == nullptr)
        return;
    learntParameter = parameter;
    const Lock mapGuard(gControlMapMutex);
    // Records the control already driving this parameter, so a following setMin or setMax edits
    // that existing entry.
    learntControlId = current->getControlId(parameter);
    learntControlType = static_cast<Type>(current->getControlType(parameter));
}

int ControlMapClient::getLearntParameter() const
{
    const Lock guard(gControlMapClientMutex);
    return learntParameter;
}

void ControlMapClient::assign(Type type, int number, int parameter)
{
    const Lock guard(gControlMapClientMutex);
    if (current == nullptr)
        return;
    current->addEntry(type, number, parameter);
    // Following setMin and setMax calls now address the entry just added.
    learntControlType = type;
    learntControlId = number;
    smoothing.insert(parameter);
}

void ControlMapClient::clear(int parameter)
{
    const Lock guard(gControlMapClientMutex);
    if (current == nullptr)
        return;
    current->removeParameter(parameter);
    // With no control recorded, later setMin and setMax calls go to the pending values.
    learntControlType = ControlMapInterface::kTypeNone;
    learntControlId = -1;
    smoothing.erase(parameter);
}

void ControlMapClient::setMin(float value)
{
    const Lock guard(gControlMapClientMutex);
    if (current == nullptr)
        return;
    // For example, after assign(type, 7, 3), setMin writes the entry (type, 7, 3). Before any
    // control is recorded, the value only lands in pendingMin.
    if (learntControlType != ControlMapInterface::kTypeNone && learntControlId >= 0)
        current->setMin(learntControlType, learntControlId, learntParameter, value);
    else
        pendingMin = value;
}

void ControlMapClient::setMax(float value)
{
    const Lock guard(gControlMapClientMutex);
    if (current == nullptr)
        return;
    if (learntControlType != ControlMapInterface::kTypeNone && learntControlId >= 0)
        current->setMax(learntControlType, learntControlId, learntParameter, value);
    else
        pendingMax = value;
}

float ControlMapClient::getMin(Type type, int number, int parameter) const
{
    const Lock guard(gControlMapClientMutex);
    // Falls back to the pending value whenever any key part is unset, for example
    // getMin(kTypeNone, -1, 3) returns pendingMin.
    if (current != nullptr && type != ControlMapInterface::kTypeNone && number >= 0 && parameter >= 0)
        return current->getMin(type, number, parameter);
    return pendingMin;
}

float ControlMapClient::getMax(Type type, int number, int parameter) const
{
    const Lock guard(gControlMapClientMutex);
    if (current != nullptr && type != ControlMapInterface::kTypeNone && number >= 0 && parameter >= 0)
        return current->getMax(type, number, parameter);
    return pendingMax;
}

int ControlMapClient::getControlId(int parameter) const
{
    const Lock guard(gControlMapClientMutex);
    if (current == nullptr)
        return -1;
    const Lock mapGuard(gControlMapMutex);
    return current->getControlId(parameter);
}

int ControlMapClient::getControlType(int parameter) const
{
    const Lock guard(gControlMapClientMutex);
    if (current == nullptr)
        return ControlMapInterface::kTypeNone;
    const Lock mapGuard(gControlMapMutex);
    return current->getControlType(parameter);
}

void ControlMapClient::handleAssignmentRequest()
{
    const Lock guard(gControlMapClientMutex);
    // While this holds the lock, learn on the audio thread fails its try-lock and skips, so
    // requests are never added while they are being applied.
    if (current != nullptr)
        current->handleAssignmentRequest(&smoothing);
}

// ---- audio thread

void ControlMapClient::learn(Type type, int number, float value)
{
    TryLock guard(gControlMapClientMutex, std::try_to_lock);
    // Waiting is never allowed here: a busy lock, no map, learning switched off or no learnt
    // parameter all end the call.
    if (!guard.owns_lock() || current == nullptr || !isLearning() || learntParameter < 0)
        return;
    // The map's index is read under its lock too: another instance's GUI
    // thread may be editing the same configuration.
    TryLock mapGuard(gControlMapMutex, std::try_to_lock);
    if (!mapGuard.owns_lock())
        return;
    // The test compares only the number, so once control 7 is recorded, every further message
    // numbered 7 of any type returns here.
    if (current->hasEntry(type, number, learntParameter) || number == learntControlId)
        return;
    current->requestForAssignment(type, number, learntParameter, value);
    // Recording the control stops repeats of the same message from raising new requests.
    learntControlType = type;
    learntControlId = number;
}

void ControlMapClient::processControl(Type type, int number, float value)
{
    TryLock guard(gControlMapClientMutex, std::try_to_lock);
    // A busy lock drops this message for this call.
    if (guard.owns_lock() && current != nullptr)
        current->processControl(&smoothing, type, number, value);
}

int ControlMapClient::drivenParameters(Type type, int number, int* parameters, int capacity) const
{
    // A return of -1 means the lock was busy, or the entries did not fit; 0 means no map or no
    // entries.
    TryLock guard(gControlMapClientMutex, std::try_to_lock);
    if (!guard.owns_lock())
        return -1;
    if (current == nullptr)
        return 0;
    TryLock mapGuard(gControlMapMutex, std::try_to_lock);
    if (!mapGuard.owns_lock())
        return -1;
    // The entries processControl sets.
    int count = 0;
    const auto range = current->getEntries().equal_range(ControlMap::Key{type, number});
    for (auto it = range.first; it != range.second; ++it)
    {
        // The check runs before each write, so parameters is never written past capacity. For
        // example, with capacity 2 and three entries for the key, two are written and the call
        // returns -1.
        if (count == capacity)
            return -1;
        parameters[count++] = it->second.parameter;
    }
    return count;
}

void ControlMapClient::processMapping(ControlMapHandler* handler)
{
    TryLock guard(gControlMapClientMutex, std::try_to_lock);
    // Takes only the client lock; the smoothing state belongs to the client, not to the map.
    if (guard.owns_lock() && current != nullptr)
        smoothing.processMapping(handler);
}

bool ControlMapClient::getSmoothingEntry(int parameter, ControlMapSmoothingState::Entry& entry) const
{
    // Waits for the lock, unlike the audio-thread methods.
    const Lock guard(gControlMapClientMutex);
    const ControlMapSmoothingState::Entry* found = smoothing.find(parameter);
    if (found != nullptr)
        entry = *found;
    return found != nullptr;
}
