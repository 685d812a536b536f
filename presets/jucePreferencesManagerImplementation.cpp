/*
 * Keeps the preferences as key and value texts in a juce::PropertySet, reads them from a
 * line-based file and writes them back whole through a temporary sibling. Each change made through
 * setValue reaches propertyChanged, which marks the store dirty and restarts the save timer. The
 * timer's firing, the destructor, a new file binding and flushPreferences all end in
 * ensureWrittenToFile. That method clears the dirty flag under the set's lock and sets it again
 * when the save fails. The free functions at the end reach the process-wide store through the
 * Singleton.
 */
#include "jucePreferencesManagerImplementation.h"

#include "NumberText.h"
#include "TemporaryFiles.h"
#include "UntrustedText.h"
#include "patterns/Singleton.h"

#include <cstring>
#include <utility>

const char* const Vyr7391vPrefs::kVyrPrefSking = "skin";
const char* const Vyr7391vPrefs::kVyrPrefWindowHeight = "windowheight";
const char* const Vyr7391vPrefs::kVyrPrefPage = "page";
const char* const Vyr7391vPrefs::kVyrPrefConfigImported = "configimported";

namespace {
constexpr int kReadBufferSize = 2048;
}  // namespace

jucePreferencesManagerImplementation::jucePreferencesManagerImplementation()
    : jucePreferencesManagerImplementation(std::make_unique<JuceSaveTimer>())
{}

jucePreferencesManagerImplementation::jucePreferencesManagerImplementation(std::unique_ptr<ISaveTimer> saveTimer)
    : juce::PropertySet(true)
    , timer(std::move(saveTimer))
{
    // The timer calls saveTimerFired back through this client, so the store must be complete
    // before a change can start the timer.
    timer->setClient(this);
}

jucePreferencesManagerImplementation::~jucePreferencesManagerImplementation()
{
    // A destructor cannot report a failure, so the log line is the only trace of changes lost
    // here.
    if (!ensureWrittenToFile())
        juce::Logger::writeToLog(saveFailedMessage());
    // Stopping and detaching come after the last save, so that no firing reaches the store once
    // its members go.
    timer->stop();
    timer->setClient(nullptr);
}

void jucePreferencesManagerImplementation::setSaveTimer(std::unique_ptr<ISaveTimer> saveTimer)
{
    // The old timer goes after the lock: its end may wait for a firing that
    // waits for the lock.
    std::unique_ptr<ISaveTimer> old;
    const juce::ScopedLock lock(getLock());
    timer->stop();
    timer->setClient(nullptr);
    old = std::exchange(timer, std::move(saveTimer));
    timer->setClient(this);
    // Pending changes would otherwise never be saved, because only propertyChanged starts a timer.
    if (dirty)
        timer->start(saveDelay);
}

void jucePreferencesManagerImplementation::setPreferenceFile(const juce::File& file)
{
    const juce::ScopedLock lock(getLock());
    // Values changed since the last save would be overwritten by the reload.
    if (dirty && preferenceFile != juce::File() && !ensureWrittenToFile())
        juce::Logger::writeToLog(saveFailedMessage());
    preferenceFile = file;
    // Only its folder is made: the file itself is written whole at the
    // first save (an empty one left by a start cut short would be read as
    // no preferences at all).
    preferenceFile.getParentDirectory().createDirectory();
    // Runs under the lock taken above. load writes into the StringPairArray directly, bypassing
    // setValue, so propertyChanged is not called and a load is not a change.
    load();
}

juce::File jucePreferencesManagerImplementation::getPreferenceFile() const
{
    const juce::ScopedLock lock(getLock());
    return preferenceFile;
}

void jucePreferencesManagerImplementation::load()
{
    // A missing or unreadable file leaves the pairs as they were.
    juce::FileInputStream file(preferenceFile);
    if (!file.openedOk())
        return;
    juce::BufferedInputStream in(file, kReadBufferSize);
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock(bytes);
    const char* const data = static_cast<const char*>(bytes.getData());
    const size_t size = bytes.getSize();

    juce::StringPairArray& pairs = getAllProperties();
    size_t start = 0;
    // Example: "a:1\r\nb\n:x" gives a = "1" and b = "", and ":x" is skipped for its empty key. The
    // CR and LF after "1" count as one break.
    while (start < size)
    {
        size_t end = start;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        const juce::String line = vyr::stringFromUntrustedUtf8(data + start, end - start);
        const int colon = line.indexOfChar(':');
        // Only the first colon splits, so a value may itself hold colons.
        const juce::String key = colon < 0 ? line : line.substring(0, colon);
        if (key.isNotEmpty())
            pairs.set(key, colon < 0 ? juce::String() : line.substring(colon + 1));
        start = end;
        if (start < size && data[start] == '\r')
            ++start;
        if (start < size && data[start] == '\n')
            ++start;
    }
}

juce::String jucePreferencesManagerImplementation::saveFailedMessage() const
{
    const juce::File file = getPreferenceFile();
    juce::String line = juce::String(kSaveFailedMessage) + " \"" + file.getFullPathName() + "\"";
    return line + (vyr::diskNearlyFull(file.getParentDirectory()) ? ": the disk is full." : ".");
}

void jucePreferencesManagerImplementation::setPrefValue(const juce::String& key, const juce::String& value)
{
    // An empty key is dropped here, just as load skips one, so the file never holds a line that
    // reloads differently.
    if (key.isNotEmpty())
        setValue(key, value);
}

void jucePreferencesManagerImplementation::setPrefIntValue(const juce::String& key, int value)
{
    setPrefValue(key, juce::String(value));
}

juce::String jucePreferencesManagerImplementation::getPrefValue(const juce::String& key,
                                                                const juce::String& defaultValue)
{
    return getValue(key, defaultValue);
}

int jucePreferencesManagerImplementation::getPrefIntValue(const juce::String& key, int defaultValue)
{
    // An absent key parses the default's text. A stored value that does not parse yields 0, not
    // defaultValue.
    const juce::String text = getPrefValue(key, juce::String(defaultValue));
    int value = 0;
    const char* utf8 = text.toRawUTF8();
    if (vyr::parseLeadingInt(utf8, std::strlen(utf8), value) != vyr::NumberParse::ok)
        return 0;
    return value;
}

juce::String jucePreferencesManagerImplementation::getPrefValueIfExists(const juce::String& key, const juce::String&)
{
    const juce::ScopedLock lock(getLock());
    // The second argument is ignored.
    return containsKey(key) ? getValue(key) : juce::String();
}

bool jucePreferencesManagerImplementation::hasPendingChanges() const
{
    const juce::ScopedLock lock(getLock());
    return dirty;
}

void jucePreferencesManagerImplementation::propertyChanged()
{
    sendChangeMessage();
    dirty = true;
    // Each change restarts the full delay, so a burst of changes is saved once, kSaveDelayMs after
    // its last change.
    timer->start(saveDelay);
}

bool jucePreferencesManagerImplementation::ensureWrittenToFile()
{
    const juce::ScopedLock lock(getLock());
    if (!dirty)
        return true;
    // The flag is cleared and the timer stopped before writing, so a firing already queued finds
    // nothing to do. Other threads' setValue calls wait on the lock until the write ends.
    dirty = false;
    timer->stop();

    bool saved = false;
    // With no file bound, saved stays false: the changes remain pending and the result is false.
    if (preferenceFile != juce::File())
    {
        // A cut save leaves the old file and a temporary the next start removes.
        saved = vyr::writeThroughTemporary(
            preferenceFile,
            [this](juce::OutputStream& out) {
                const juce::StringPairArray& pairs = getAllProperties();
                for (int i = 0; i < pairs.size(); ++i)
                {
                    const juce::String line = pairs.getAllKeys()[i] + ":" + pairs.getAllValues()[i] + "\n";
                    out.write(line.toRawUTF8(), line.getNumBytesAsUTF8());
                }
                return true;
            },
            [this](const juce::File& written, const juce::File& target) {
                return replacePreferenceFile(written, target);
            });
    }
    // A failed save stays pending: the next change or flush tries again.
    if (!saved)
        dirty = true;
    return saved;
}

bool jucePreferencesManagerImplementation::replacePreferenceFile(const juce::File& written, const juce::File& target)
{
    return vyr::publishTemporary(written, target);
}

void jucePreferencesManagerImplementation::saveTimerFired()
{
    // Nothing restarts the timer after a failure; the retry waits for the next change or flush.
    if (!ensureWrittenToFile())
        juce::Logger::writeToLog(saveFailedMessage());
}

void setPrefValue(const juce::String& key, const juce::String& value)
{
    Singleton<jucePreferencesManagerImplementation>::getInstance().setPrefValue(key, value);
}

bool flushPreferences()
{
    if (auto* store = Singleton<jucePreferencesManagerImplementation>::getInstanceWithoutCreating())
        return store->ensureWrittenToFile();
    // No store means nothing to save, which counts as success.
    return true;
}

juce::String preferencesSaveFailedMessage()
{
    if (auto* store = Singleton<jucePreferencesManagerImplementation>::getInstanceWithoutCreating())
        return store->saveFailedMessage();
    // Without a store there is no file to name, so only the fixed prefix is returned.
    return jucePreferencesManagerImplementation::kSaveFailedMessage;
}
