// The preferences store: machine-wide settings (skin, window height, page,
// whether the old controller file was imported) as key and value texts,
// kept in memory and saved to a small text file shortly after each burst of
// changes.
//
// File format: UTF-8, one "key:value\n" line per pair in the order keys were
// first stored. Reading accepts LF, CR or CRLF; a line is split at its first
// ':' (a line without ':' is a key with an empty value); an empty key is
// skipped; a later line with the same key (ignoring case) wins.
//
// One store per process: Singleton<jucePreferencesManagerImplementation>,
// created on first use and never deleted. The last plug-in instance calls
// flushPreferences() before the GUI framework shuts down, so that changes
// made less than a save delay before the end are not lost.
//
// Thread-safety: every member may be called from any thread except the
// audio thread; the property set's lock guards the pairs, the dirty flag and
// the save. The delayed save runs on the timer's thread (the process clock's
// in the plug-ins, see ClockSaveTimer.h; JUCE's message thread otherwise).
// Reading never stores anything: only a set value is a change.
#pragma once

#include "SaveTimer.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <memory>

/// The keys in use and their readers' defaults.
struct Vyr7391vPrefs
{
    static const char* const kVyrPrefSking;
    static const char* const kVyrPrefWindowHeight;
    static const char* const kVyrPrefPage;
    static const char* const kVyrPrefConfigImported;
    static constexpr int kVyrDefaultSking = 0;
    static constexpr int kVyrDefaultWindowHeight = 527;
    static constexpr int kVyrDefaultPage = 2;
};

class jucePreferencesManagerImplementation : public juce::PropertySet,
                                             public juce::ChangeBroadcaster,
                                             private ISaveTimer::Client
{
public:
    /// Milliseconds between the last change of a burst and its save.
    static constexpr int kSaveDelayMs = 300;
    /// What a failed save writes to JUCE's log first; the line goes on with
    /// the file, and names a full disk when that is why.
    static constexpr const char* kSaveFailedMessage = "Cannot save preferences file";
    /// The whole line a failed save of this store writes to the log.
    juce::String saveFailedMessage() const;

    /// Empty, no file, saving through JUCE's timer service.
    jucePreferencesManagerImplementation();
    /// The same with another save timer (tests).
    explicit jucePreferencesManagerImplementation(std::unique_ptr<ISaveTimer> saveTimer);
    /// Saves pending changes.
    ~jucePreferencesManagerImplementation() override;

    /// Puts `saveTimer` in place of the current timer; a save that was
    /// waiting waits again on the new one, the full delay.
    void setSaveTimer(std::unique_ptr<ISaveTimer> saveTimer);

    /// Saves pending changes to the file bound so far, then binds `file`
    /// (creating it and its folders when missing) and loads its lines into
    /// the set: values of known keys are replaced, new keys added, none
    /// removed; loading does not count as a change.
    void setPreferenceFile(const juce::File& file);
    juce::File getPreferenceFile() const;

    void setPrefValue(const juce::String& key, const juce::String& value);
    void setPrefIntValue(const juce::String& key, int value);
    /// The key's value, or the default when absent (nothing stored).
    juce::String getPrefValue(const juce::String& key, const juce::String& defaultValue);
    /// The leading integer of getPrefValue (0 when there is none).
    int getPrefIntValue(const juce::String& key, int defaultValue);
    /// The key's value, or the empty text when absent (nothing stored).
    juce::String getPrefValueIfExists(const juce::String& key, const juce::String& defaultValue);

    /// Saves now when there are unsaved changes: writes a hidden temporary
    /// sibling of the file and moves it over the file (vyr::writeThroughTemporary).
    /// True when saved or nothing to save;
    /// false (changes kept and still pending) when it could not be saved.
    bool ensureWrittenToFile();
    /// Whether there are unsaved changes.
    bool hasPendingChanges() const;

protected:
    /// Stores a change: tells the change listeners, marks the store dirty
    /// and restarts the save delay. Called under the set's lock.
    void propertyChanged() override;
    /// Puts the written sibling in place of the preferences file in one
    /// rename (vyr::publishTemporary). A test overrides it to interrupt a
    /// save at this point.
    virtual bool replacePreferenceFile(const juce::File& written, const juce::File& target);

private:
    void saveTimerFired() override;
    void load();

    std::unique_ptr<ISaveTimer> timer;
    juce::File preferenceFile;
    int saveDelay = kSaveDelayMs;
    bool dirty = false;
};

/// setPrefValue on the process-wide store, created on first use.
void setPrefValue(const juce::String& key, const juce::String& value);

/// Saves pending changes of the process-wide store now, when it exists.
/// The plug-in core calls it when its last instance goes, before the GUI
/// framework shuts down. Any thread except the audio thread.
bool flushPreferences();
/// The log line of the process's store whose save failed.
juce::String preferencesSaveFailedMessage();
