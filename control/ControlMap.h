// One controller-map configuration: which MIDI controller or NRPN drives
// which parameter, over which part of the parameter's range; the hand-over
// of learnt assignments from the audio thread to the GUI thread; and the
// configuration's XML file.
//
// Threads and locks. gControlMapMutex (process-wide, recursive) guards the
// contents of every map: the GUI thread and the loaders take it and wait;
// the audio thread's processControl only tries it and drops the value when
// it is busy. The assignment ring has one producer (the audio thread,
// requestForAssignment) and one consumer (the GUI thread,
// handleAssignmentRequest) and needs no lock.
#pragma once

#include "patterns/CircularFifo.h"

#include "ControlSmoothing.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

/// The lock over the contents of every controller map.
extern std::recursive_mutex gControlMapMutex;

struct ControlLinearTransform
{
    /// v x (max - min) + min; min above max inverts the direction.
    static float process(float v, float min, float max) { return v * (max - min) + min; }
};

struct ControlMapEntry
{
    int parameter = -1;
    float min = 0.0f;
    float max = 1.0f;
    float processTargetValue(float v) const { return ControlLinearTransform::process(v, min, max); }
};

class ControlMapInterface
{
public:
    /// The kind of a control: controller numbers 0..127 are CCs, NRPNs are
    /// numbered 128 + MSB x 128 + LSB.
    enum Type
    {
        kTypeNone = 0,
        kTypeCC = 1,
        kTypeNRPN = 2,
    };
    virtual ~ControlMapInterface() = default;
    virtual bool requestForAssignment(Type type, int number, int parameter, float value) = 0;
    virtual void processControl(ControlMapSmoothingState* state, Type type, int number, float value) = 0;
    virtual void handleAssignmentRequest(ControlMapSmoothingState* state) = 0;
};

class SaveableInterface
{
public:
    virtual ~SaveableInterface() = default;
    virtual bool load(const juce::File& file) = 0;
    virtual bool save(const juce::File& file) = 0;
};

class ControlMap : public ControlMapInterface, public SaveableInterface
{
public:
    using Key = std::pair<int, int>;  ///< (type, control number)

    static constexpr float kDefaultMinValue = 0.0f;
    static constexpr float kDefaultMaxValue = 1.0f;
    static const Key kNullKey;
    /// Parameters a controller may drive: the host-visible ones and the
    /// switches. Higher indices are jacks, selections and editor commands.
    static constexpr int kLastControllableParameter = 177;
    static constexpr uint32_t kAssignmentFifoSize = 16;

    // Names of the XML file.
    static const char* const kMainMapTag;
    static const char* const kMainMapNameAttribute;
    static const char* const kMainMapIDAttribute;
    static const char* const kMapTag;
    static const char* const kMapNameAttribute;
    static const char* const kDefaultMapName;
    static const char* const kControlTag;
    static const char* const kTypeAttribute;
    static const char* const kControlIdAttribute;
    static const char* const kTypeAttributes[3];
    static const char* const kEntryTag;
    static const char* const kEntryParameterAttribute;
    static const char* const kEntryMinAttribute;
    static const char* const kEntryMaxAttribute;
    /// Lines of the XML file wrap at this length.
    static constexpr int kXmlLineWrap = 60;
    /// Files beyond these limits are refused unread: a configuration holds
    /// at most one entry per controllable parameter and nests four deep.
    static constexpr juce::int64 kMaxFileBytes = 1 << 20;
    static constexpr int kMaxXmlDepth = 32;

    /// A learnt assignment in transit from the audio thread.
    struct AssignmentRequest
    {
        int type = 0;
        int number = -1;
        int parameter = -1;
        float value = 0.0f;
    };

    static bool isControllableParameter(int parameter)
    {
        return parameter >= 0 && parameter <= kLastControllableParameter;
    }

    ControlMap(int id = -1, const juce::String& name = {});
    ControlMap(const ControlMap& other);
    ControlMap& operator=(const ControlMap& other);

    // ---- ControlMapInterface
    /// Audio thread: queues a learnt assignment; false when the ring is full
    /// (the request is dropped, the queued ones stay).
    bool requestForAssignment(Type type, int number, int parameter, float value) override;
    /// Audio thread: one controller value sets the target of every parameter
    /// of that control, in assignment order. Tries the lock once; a busy
    /// lock drops the value. Allocates nothing.
    void processControl(ControlMapSmoothingState* state, Type type, int number, float value) override;
    /// GUI thread: applies every queued request (assignment, then the
    /// controller's value as the parameter's target).
    void handleAssignmentRequest(ControlMapSmoothingState* state) override;

    // ---- SaveableInterface (GUI and start-up threads; under the lock)
    /// Adds the file's assignments to the map. False, and the map as it was,
    /// for a file that cannot be read or parsed. Entries for parameters a
    /// controller may not drive are skipped; bounds that are not finite take
    /// their defaults.
    bool load(const juce::File& file) override;
    /// Writes the map as XML (all or nothing). False when it could not.
    bool save(const juce::File& file) override;
    /// Writes a text file all or nothing (vyr::writeThroughTemporary). Line
    /// ends become LF. False, and the old file as it was, when it could not.
    static bool writeTextFile(const juce::File& file, const juce::String& text);
    /// The same on text (tests, fuzzing).
    bool loadFromText(const juce::String& text);
    /// The text of a file's bytes: UTF-8 (a byte-order mark is skipped) of at
    /// most kMaxFileBytes; false for anything else, which the XML parser
    /// could read beyond.
    static bool textFromBytes(const void* data, size_t size, juce::String& text);
    /// The text of a regular file (textFromBytes); at most kMaxFileBytes + 1
    /// bytes are read. False for anything else.
    static bool readTextFile(const juce::File& file, juce::String& text);
    /// Parses an XML text read from disk; null when it is not well-formed
    /// or nests deeper than kMaxXmlDepth. readTextFile and parseXml are the
    /// one way an XML text on disk is read: JUCE's parser can overflow the
    /// stack or loop for ever on texts they refuse.
    static std::unique_ptr<juce::XmlElement> parseXml(const juce::String& text);
    juce::String toText() const;

    // ---- edits (GUI thread; under the lock)
    void addEntry(Type type, int number, int parameter);
    void removeEntry(Type type, int number, int parameter);
    void removeParameter(int parameter);
    void clear();
    void setMin(Type type, int number, int parameter, float value);
    void setMax(Type type, int number, int parameter, float value);
    float getMin(Type type, int number, int parameter) const;
    float getMax(Type type, int number, int parameter) const;

    // ---- queries (the caller keeps edits from overlapping)
    /// The entry of that control with that parameter (the first of that
    /// control for a negative parameter); null when absent.
    const ControlMapEntry* findEntry(Type type, int number, int parameter) const;
    /// Whether the parameter's control is exactly (type, number).
    bool hasEntry(Type type, int number, int parameter) const;
    int getControlId(int parameter) const;
    int getControlType(int parameter) const;

    int getId() const { return id; }
    void setId(int value) { id = value; }
    const juce::String& getName() const { return name; }
    void setName(const juce::String& value) { name = value; }
    /// Parameters that have a control, ascending.
    std::vector<int> getParameters() const;
    const std::multimap<Key, ControlMapEntry>& getEntries() const { return entries; }
    const std::map<int, Key>& getParameterKeys() const { return parameterKeys; }
    const CircularFifo<AssignmentRequest, kAssignmentFifoSize>& getAssignmentFifo() const { return assignmentFifo; }

private:
    ControlMapEntry* findEntryMutable(Type type, int number, int parameter);

    std::multimap<Key, ControlMapEntry> entries;
    std::map<int, Key> parameterKeys;
    int id = -1;
    juce::String name;
    CircularFifo<AssignmentRequest, kAssignmentFifoSize> assignmentFifo;
};
