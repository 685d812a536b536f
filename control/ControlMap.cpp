/*
 * Keeps, edits and saves the controller assignments of one map. `entries`, a multimap from (type,
 * number) to parameter and bounds, serves the audio thread's lookups. `parameterKeys`, from
 * parameter to key, is its reverse index and ties each parameter to at most one control; the edits
 * change both maps together under gControlMapMutex. Learnt assignments arrive through the ring
 * from requestForAssignment, and handleAssignmentRequest applies them with addEntry and
 * processControl. Loading passes through readTextFile, textFromBytes, parseXml and loadFromText,
 * which gathers every entry before touching the map, and toText writes the same XML shape back.
 */
#include "ControlMap.h"

#include "TemporaryFiles.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

// Recursive because locked methods call each other: addEntry calls removeEntry, and loadFromText
// calls addEntry, setMin and setMax while holding the lock.
std::recursive_mutex gControlMapMutex;

// Type none with number -1. getControlId and getControlType return its halves for a parameter that
// has no control.
const ControlMap::Key ControlMap::kNullKey{ControlMap::kTypeNone, -1};

const char* const ControlMap::kMainMapTag = "map";
const char* const ControlMap::kMainMapNameAttribute = "name";
const char* const ControlMap::kMainMapIDAttribute = "id";
const char* const ControlMap::kMapTag = "map";
const char* const ControlMap::kMapNameAttribute = "name";
const char* const ControlMap::kDefaultMapName = "map";
const char* const ControlMap::kControlTag = "control";
const char* const ControlMap::kTypeAttribute = "type";
const char* const ControlMap::kControlIdAttribute = "id";
// Indexed by Type: kTypeNone, kTypeCC and kTypeNRPN are 0, 1 and 2.
const char* const ControlMap::kTypeAttributes[3] = {"none", "cc", "nrpn"};
const char* const ControlMap::kEntryTag = "entry";
const char* const ControlMap::kEntryParameterAttribute = "param";
const char* const ControlMap::kEntryMinAttribute = "min";
const char* const ControlMap::kEntryMaxAttribute = "max";

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

/// Shortest decimal text that reads back as the same float.
juce::String floatText(float value)
{
    // The shortest form of any float is at most 15 characters, such as "-1.17549435e-38", so 32
    // characters always suffice.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    return juce::String(text, static_cast<size_t>(result.ptr - text));
}

/// Doubles from here on round to an infinite float: 2^128 - 2^103, the
/// largest float plus half its spacing.
constexpr double kFloatOverflow = 340282356779733661637539395458142568448.0;

/// A decimal attribute: 0.0 when missing or unreadable, the default when it
/// is not a finite float.
float floatAttribute(const juce::XmlElement& element, const char* name, float fallback)
{
    // Note that a missing max reads as 0.0, not the default of 1.0.
    if (!element.hasAttribute(name))
        return 0.0f;
    const std::string text = element.getStringAttribute(name).trim().toStdString();
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    // from_chars rejects a leading '+', so one is skipped: "+0.5" reads 0.5, while "++0.5" fails
    // and reads 0.0.
    if (begin != end && *begin == '+')
        ++begin;
    // Read as double: a float's subnormal values are normal doubles.
    double value = 0.0;
    // Text after the number is not checked, so "0.5x" reads 0.5.
    const auto result = std::from_chars(begin, end, value);
    // For example, "1e400" does not fit a double and takes the fallback.
    if (result.ec == std::errc::result_out_of_range)
        return fallback;
    // Text that does not start with a number, such as "abc", gives 0.0.
    if (result.ec != std::errc())
        return 0.0f;
    // "inf", "nan" and values such as 3.5e38, which would round to an infinite float, take the
    // fallback. 3.4e38 still converts to a finite float.
    if (!std::isfinite(value) || std::fabs(value) >= kFloatOverflow)
        return fallback;
    return static_cast<float>(value);
}

int typeOfText(const juce::String& text)
{
    // Exact, case-sensitive matching: "CC" and any other text read as kTypeNone.
    if (text == ControlMap::kTypeAttributes[ControlMap::kTypeCC])
        return ControlMap::kTypeCC;
    if (text == ControlMap::kTypeAttributes[ControlMap::kTypeNRPN])
        return ControlMap::kTypeNRPN;
    return ControlMap::kTypeNone;
}

/// Whether the elements of an XML text nest deeper than `limit`. The XML
/// parser descends recursively, so a hostile file of deeply nested elements
/// could exhaust the stack; a configuration file nests four deep.
bool nestsDeeperThan(const juce::String& text, int limit)
{
    // Counts "<" followed by a name as an opening, and "</" or "/>" as a closing. "<?" and "<!"
    // are not counted. Traced on "<a><b/></a>": the depth goes 1, 2, then 1 at "/>", then 0 at
    // "</".
    int depth = 0;
    juce::juce_wchar previous = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (previous == '<')
        {
            if (c == '/')
                --depth;
            else if (c != '?' && c != '!' && ++depth > limit)
                return true;
        }
        else if (previous == '/' && c == '>')
        {
            --depth;
        }
        previous = c;
    }
    return false;
}

/// Whether an XML text holds a processing instruction ("<?") past its
/// leading declaration. The XML parser can loop for ever on one inside an
/// element, and a configuration file never holds one there.
bool holdsInstructionPastDeclaration(const juce::String& text)
{
    const juce::String body = text.trimStart();
    int from = 0;
    // Only a declaration at the very start, after leading blanks, is allowed. An unterminated one
    // refuses the text, and any "<?" after its "?>" refuses it too.
    if (body.startsWith("<?xml"))
    {
        const int end = body.indexOf("?>");
        if (end < 0)
            return true;
        from = end + 2;
    }
    return body.indexOf(from, "<?") >= 0;
}

// One entry as read from a file, held until the whole file has been read.
struct FileEntry
{
    ControlMap::Type type;
    int number;
    int parameter;
    float min;
    float max;
};
}  // namespace

ControlMap::ControlMap(int mapId, const juce::String& mapName)
    : id(mapId)
    , name(mapName)
    , assignmentFifo(AssignmentRequest{})
{}

// The members are first default-constructed, then filled by the assignment operator below.
ControlMap::ControlMap(const ControlMap& other)
{
    *this = other;
}

ControlMap& ControlMap::operator=(const ControlMap& other)
{
    if (this == &other)
        return *this;
    // One global lock covers both `this` and `other`.
    const Lock guard(gControlMapMutex);
    entries = other.entries;
    parameterKeys = other.parameterKeys;
    id = other.id;
    name = other.name;
    assignmentFifo = other.assignmentFifo;
    return *this;
}

// ---- assignment hand-over and controller values

bool ControlMap::requestForAssignment(Type type, int number, int parameter, float value)
{
    return assignmentFifo.push(AssignmentRequest{type, number, parameter, value});
}

void ControlMap::processControl(ControlMapSmoothingState* state, Type type, int number, float value)
{
    // Never waits: a busy lock drops this controller value. Because the mutex is recursive, a
    // thread that already holds it gets it again.
    std::unique_lock<std::recursive_mutex> guard(gControlMapMutex, std::try_to_lock);
    if (!guard.owns_lock())
        return;
    const auto range = entries.equal_range(Key{type, number});
    for (auto it = range.first; it != range.second; ++it)
    {
        // For example, with min 0.2 and max 0.8, v 0.25 gives 0.25 × 0.6 + 0.2 = 0.35. With min 1
        // and max 0, the same v gives 0.75.
        const float target = it->second.processTargetValue(value);
        // With no smoothing state the targets are computed but nothing is set.
        if (state != nullptr)
            state->setTargetValue(it->second.parameter, target);
    }
}

void ControlMap::handleAssignmentRequest(ControlMapSmoothingState* state)
{
    AssignmentRequest request;
    // Drains every queued request in one call.
    while (assignmentFifo.pop(request))
    {
        const Type type = static_cast<Type>(request.type);
        addEntry(type, request.number, request.parameter);
        // Registered before the value arrives, so that the parameter moves
        // toward the controller's position at once.
        if (state != nullptr)
            state->insert(request.parameter);
        processControl(state, type, request.number, request.value);
    }
}

// ---- edits

void ControlMap::addEntry(Type type, int number, int parameter)
{
    // Keeps the one-control-per-parameter rule. Moving parameter 5 from CC 7 to CC 10 first
    // removes the CC 7 entry, and the new entry starts with the default bounds 0 and 1. Re-adding
    // the same key returns early and keeps the bounds.
    const Lock guard(gControlMapMutex);
    const Key key{type, number};
    const auto existing = parameterKeys.find(parameter);
    if (existing != parameterKeys.end())
    {
        if (existing->second == key)
            return;
        removeEntry(static_cast<Type>(existing->second.first), existing->second.second, parameter);
    }
    entries.emplace(key, ControlMapEntry{parameter, kDefaultMinValue, kDefaultMaxValue});
    parameterKeys[parameter] = key;
}

void ControlMap::removeEntry(Type type, int number, int parameter)
{
    const Lock guard(gControlMapMutex);
    const auto range = entries.equal_range(Key{type, number});
    for (auto it = range.first; it != range.second;)
    {
        // A negative parameter removes every entry of that control.
        if (parameter < 0 || it->second.parameter == parameter)
        {
            const auto line = parameterKeys.find(it->second.parameter);
            // The reverse index is erased only while it still points at this key, so the two maps
            // stay consistent.
            if (line != parameterKeys.end() && line->second == it->first)
                parameterKeys.erase(line);
            it = entries.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

void ControlMap::removeParameter(int parameter)
{
    const Lock guard(gControlMapMutex);
    const auto line = parameterKeys.find(parameter);
    if (line != parameterKeys.end())
        removeEntry(static_cast<Type>(line->second.first), line->second.second, parameter);
}

void ControlMap::clear()
{
    const Lock guard(gControlMapMutex);
    entries.clear();
    parameterKeys.clear();
}

void ControlMap::setMin(Type type, int number, int parameter, float value)
{
    const Lock guard(gControlMapMutex);
    // A negative parameter edits the first entry of the control, and an absent entry leaves the
    // map unchanged. The same holds for setMax.
    if (ControlMapEntry* entry = findEntryMutable(type, number, parameter))
        entry->min = value;
}

void ControlMap::setMax(Type type, int number, int parameter, float value)
{
    const Lock guard(gControlMapMutex);
    if (ControlMapEntry* entry = findEntryMutable(type, number, parameter))
        entry->max = value;
}

float ControlMap::getMin(Type type, int number, int parameter) const
{
    const Lock guard(gControlMapMutex);
    const ControlMapEntry* entry = findEntry(type, number, parameter);
    // An absent entry reports the default bound. getMax does the same.
    return entry != nullptr ? entry->min : kDefaultMinValue;
}

float ControlMap::getMax(Type type, int number, int parameter) const
{
    const Lock guard(gControlMapMutex);
    const ControlMapEntry* entry = findEntry(type, number, parameter);
    return entry != nullptr ? entry->max : kDefaultMaxValue;
}

// ---- queries

const ControlMapEntry* ControlMap::findEntry(Type type, int number, int parameter) const
{
    // Takes no lock itself: setMin, setMax, getMin and getMax call it while holding
    // gControlMapMutex.
    const auto range = entries.equal_range(Key{type, number});
    for (auto it = range.first; it != range.second; ++it)
        if (parameter < 0 || it->second.parameter == parameter)
            return &it->second;
    return nullptr;
}

ControlMapEntry* ControlMap::findEntryMutable(Type type, int number, int parameter)
{
    // The const_cast is sound because it is only reached through a non-const `this`, whose entries
    // are modifiable.
    return const_cast<ControlMapEntry*>(findEntry(type, number, parameter));
}

bool ControlMap::hasEntry(Type type, int number, int parameter) const
{
    // Uses only the reverse index, so it answers for the parameter's single current control.
    const auto line = parameterKeys.find(parameter);
    return line != parameterKeys.end() && line->second == Key{type, number};
}

int ControlMap::getControlId(int parameter) const
{
    const auto line = parameterKeys.find(parameter);
    // A parameter with no control gives -1; getControlType gives kTypeNone (0).
    return line != parameterKeys.end() ? line->second.second : kNullKey.second;
}

int ControlMap::getControlType(int parameter) const
{
    const auto line = parameterKeys.find(parameter);
    return line != parameterKeys.end() ? line->second.first : kNullKey.first;
}

std::vector<int> ControlMap::getParameters() const
{
    std::vector<int> result;
    result.reserve(parameterKeys.size());
    for (const auto& line : parameterKeys)
        result.push_back(line.first);
    return result;
}

// ---- XML file

juce::String ControlMap::toText() const
{
    const Lock guard(gControlMapMutex);
    juce::XmlElement root(kMainMapTag);
    root.setAttribute(kMainMapNameAttribute, name);
    root.setAttribute(kMainMapIDAttribute, id);
    juce::XmlElement* map = root.createNewChildElement(kMapTag);
    map->setAttribute(kMapNameAttribute, kDefaultMapName);
    juce::XmlElement* control = nullptr;
    Key controlKey = kNullKey;
    // The multimap keeps equal keys adjacent, so each run of one key becomes one control element.
    // For example, (CC 7, p3), (CC 7, p9) and (NRPN 300, p4) give two controls, the first holding
    // two entries.
    for (const auto& [key, entry] : entries)
    {
        // The null check makes a control for the first entry even when its key equals kNullKey,
        // the starting value of controlKey.
        if (control == nullptr || key != controlKey)
        {
            control = map->createNewChildElement(kControlTag);
            // A type outside 0..2 is written as "none", which typeOfText also reads back as
            // kTypeNone.
            const int type = key.first >= kTypeNone && key.first <= kTypeNRPN ? key.first : kTypeNone;
            control->setAttribute(kTypeAttribute, kTypeAttributes[type]);
            control->setAttribute(kControlIdAttribute, key.second);
            controlKey = key;
        }
        juce::XmlElement* line = control->createNewChildElement(kEntryTag);
        line->setAttribute(kEntryParameterAttribute, entry.parameter);
        // Shortest round-trip text, so saving and then loading restores each bound exactly.
        line->setAttribute(kEntryMinAttribute, floatText(entry.min));
        line->setAttribute(kEntryMaxAttribute, floatText(entry.max));
    }
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = kXmlLineWrap;
    return root.toString(format);
}

bool ControlMap::save(const juce::File& file)
{
    return writeTextFile(file, toText());
}

bool ControlMap::writeTextFile(const juce::File& file, const juce::String& text)
{
    // A cut write leaves the old file and a temporary the next start removes.
    return vyr::writeThroughTemporary(
        file, [&text](juce::OutputStream& out) { return out.writeText(text, false, false, "\n"); });
}

bool ControlMap::load(const juce::File& file)
{
    juce::String text;
    return readTextFile(file, text) && loadFromText(text);
}

bool ControlMap::textFromBytes(const void* data, size_t size, juce::String& text)
{
    const auto* bytes = static_cast<const char*>(data);
    // Skips a UTF-8 byte-order mark (EF BB BF).
    if (size >= 3 && static_cast<uint8_t>(bytes[0]) == 0xEF && static_cast<uint8_t>(bytes[1]) == 0xBB
        && static_cast<uint8_t>(bytes[2]) == 0xBF)
    {
        bytes += 3;
        size -= 3;
    }
    // The limit is applied after the mark is skipped, so a file of kMaxFileBytes + 3 bytes that
    // starts with a mark passes. The limit also keeps the int casts in range.
    if (size > static_cast<size_t>(kMaxFileBytes)
        || !juce::CharPointer_UTF8::isValidString(bytes, static_cast<int>(size)))
        return false;
    text = juce::String::fromUTF8(bytes, static_cast<int>(size));
    return true;
}

bool ControlMap::readTextFile(const juce::File& file, juce::String& text)
{
    // A FIFO or a device named like a map would block or never end; a file
    // may grow after its length was taken.
    if (!vyr::isRegularFile(file))
        return false;
    juce::FileInputStream in(file);
    // The length check refuses large files unread. Reading at most kMaxFileBytes + 1 bytes lets
    // textFromBytes catch a file that grew past the limit after the check.
    if (!in.openedOk() || in.getTotalLength() > kMaxFileBytes)
        return false;
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock(bytes, static_cast<ssize_t>(kMaxFileBytes + 1));
    return textFromBytes(bytes.getData(), bytes.getSize(), text);
}

std::unique_ptr<juce::XmlElement> ControlMap::parseXml(const juce::String& text)
{
    if (nestsDeeperThan(text, kMaxXmlDepth) || holdsInstructionPastDeclaration(text))
        return nullptr;
    juce::XmlDocument document(text);
    // getDocumentElement returns null for text that is not well-formed.
    return document.getDocumentElement();
}

bool ControlMap::loadFromText(const juce::String& text)
{
    const std::unique_ptr<juce::XmlElement> root = parseXml(text);
    if (root == nullptr)
        return false;

    // Everything is read first, so that a file that fails half-way leaves
    // the map as it was.
    std::vector<FileEntry> read;
    // Under any other root tag no entries are read, yet the root's name and id are still applied
    // below, and the call returns true.
    if (root->hasTagName(kMainMapTag))
    {
        for (const juce::XmlElement* map : root->getChildWithTagNameIterator(kMapTag))
        {
            if (map->getStringAttribute(kMapNameAttribute) != kDefaultMapName)
                continue;
            for (const juce::XmlElement* control : map->getChildWithTagNameIterator(kControlTag))
            {
                // A missing id reads as 0 and is not range-checked.
                const int number = control->getIntAttribute(kControlIdAttribute, 0);
                const Type type = static_cast<Type>(typeOfText(control->getStringAttribute(kTypeAttribute)));
                for (const juce::XmlElement* line : control->getChildWithTagNameIterator(kEntryTag))
                {
                    // A missing param reads as 0, which is a controllable parameter.
                    const int parameter = line->getIntAttribute(kEntryParameterAttribute, 0);
                    if (!isControllableParameter(parameter))
                        continue;
                    read.push_back({type, number, parameter,
                                    floatAttribute(*line, kEntryMinAttribute, kDefaultMinValue),
                                    floatAttribute(*line, kEntryMaxAttribute, kDefaultMaxValue)});
                }
            }
        }
    }

    // The lock is taken only to apply what was read, not while parsing.
    const Lock guard(gControlMapMutex);
    if (root->hasAttribute(kMainMapNameAttribute))
        name = root->getStringAttribute(kMainMapNameAttribute);
    if (root->hasAttribute(kMainMapIDAttribute))
        id = root->getIntAttribute(kMainMapIDAttribute);
    // Applied in file order, so for a parameter the last line wins. A later control moves the
    // parameter; a repeat of the same control keeps the entry and overwrites its bounds.
    for (const FileEntry& e : read)
    {
        addEntry(e.type, e.number, e.parameter);
        setMin(e.type, e.number, e.parameter, e.min);
        setMax(e.type, e.number, e.parameter, e.max);
    }
    // True even when the file held no usable entries.
    return true;
}
