// The process-wide store of controller-map configurations: read from the
// data folder's "control" folder (one XML file per configuration and
// "configurations.props" naming the default one) when the first plug-in
// instance starts, kept in memory, and written back when its last reference
// goes.
//
// Ownership. Configurations are shared: a client keeps the map it works on
// alive even after another instance removes that configuration, so no
// client is ever left with a freed map. References to maps are taken and
// dropped only on non-audio threads (the audio thread reaches a client's
// map through the client, under the client lock).
//
// Threads: GUI and start-up threads of every instance, never the audio
// thread. The repository's own recursive lock guards its contents; lock
// order is client lock, the creation lock (the singleton's, held while the
// last reference's save runs), repository lock, then gControlMapMutex (the
// client lock and the creation lock are held together at a fork only).
//
// Forks: a forked child forgets the parent's repository (forgetInChild):
// the clients it inherited hold it until their end without writing or
// freeing it, and the child's first client of its own reads the folder
// into a repository of its own.
#pragma once

#include "patterns/RefCountedSingleton.h"

#include "ControlMap.h"
#include "ControlMapExceptions.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>

class ControlMapRepository
{
public:
    using MapPtr = std::shared_ptr<ControlMap>;

    static const char* const kControlMapFileFilter;  ///< "*.xml"
    static const char* const kMapRepositoryFile;     ///< "configurations.props"
    static const char* const kDefaultMapName;        ///< "default"
    /// Longest name (in UTF-8 bytes) that leaves room for ".xml" and the
    /// temporary siblings of a save within a file name.
    static constexpr int kMaxNameBytes = 200;

    ControlMapRepository();
    /// Writes everything back (saveAll) when initialised; a file that could
    /// not be written or deleted is reported (JUCE's log).
    ~ControlMapRepository();
    ControlMapRepository(const ControlMapRepository&) = delete;
    ControlMapRepository& operator=(const ControlMapRepository&) = delete;

    /// Binds the repository to its folder and loads it, once; a folder that
    /// does not exist leaves the repository uninitialised and empty.
    void init(const juce::File& folder);
    bool isInitialised() const;
    juce::File getSaveFolder() const;
    /// Drops every configuration and reads the save folder again.
    void load();
    /// Deletes the files of removed configurations, writes every
    /// configuration and the properties file. Nothing without a save folder.
    /// A file the reader refused (at the start, or the properties file now)
    /// is never written over. False when a file could not be written.
    bool saveAll();

    /// The configuration of that name, or the shared empty map.
    MapPtr get(const juce::String& name) const;
    bool exists(const juce::String& name) const;
    /// The default configuration, or null.
    MapPtr getDefault() const;
    juce::String getDefaultName() const;
    /// Name of the first configuration (in name order) with that id, or "".
    juce::String getConfigName(int id) const;
    juce::StringArray getConfigNames() const;
    /// The map that stands for a configuration that does not exist.
    MapPtr getEmptyMap() const;
    /// The lock over the contents.
    std::recursive_mutex& getLock() const { return lock; }

    // ---- fork (the process's fork handlers)
    /// Before a fork, after the client lock: the creation lock, then the
    /// living repository's lock, so that no creation, save or change is
    /// half done at the fork.
    static void lockForFork();
    /// In the parent after the fork.
    static void unlockAfterFork();
    /// In the child after the fork: the locks are free; the parent's
    /// repository (its files, its unsaved changes) stays the parent's: it is
    /// never written or freed here.
    static void forgetInChild();

    /// Stores a copy under `name`. Throws ControlMapInvalidName for a name
    /// that is no safe file name, ControlMapAlreadyExists when it is taken.
    void add(const juce::String& name, const ControlMap& map);
    /// Makes the stored configuration equal to `map`. Throws
    /// ControlMapNotFound when there is none.
    void update(const juce::String& name, const ControlMap& map);
    /// Drops the configuration (its file goes at the next saveAll). Throws
    /// ControlMapNotFound when there is none.
    void remove(const juce::String& name);
    /// The smallest id neither stored nor reserved; it is reserved.
    int takeAvailableId();

    /// Whether a configuration name can be a file name inside the folder:
    /// not empty, no leading dot or '~', no path separator or control character,
    /// at most kMaxNameBytes bytes.
    static bool isValidName(const juce::String& name);
    /// The value of "default" in the text of a "configurations.props"; ""
    /// when missing or unreadable.
    static juce::String readDefaultName(const juce::String& text);
    /// Whether a file name is one of the temporaries a save of this folder
    /// makes (of a "*.xml" file or of "configurations.props"); init removes
    /// them.
    static bool isTemporaryName(const juce::String& fileName);

private:
    /// The configuration's file in the save folder; none for an unsafe
    /// name or without a folder.
    juce::File fileFor(const juce::String& name) const;
    /// saveAll; writeFailed tells whether a file could not be written or
    /// deleted (a refused file is left unwritten and was reported already).
    bool saveFiles(bool& writeFailed);
    void releaseReservedId(int id);
    /// Reads "configurations.props" through the guarded reader: true and
    /// the default's name (empty when none) when it is readable or absent;
    /// false when the reader refuses it.
    bool readPropertiesFile(juce::String& defaultName);
    static juce::String defaultNameIn(const juce::XmlElement& root);
    /// Notes a file the reader refused at its last read: it is reported
    /// once (JUCE's log) and not written over.
    void refuse(const juce::File& file);
    bool isRefused(const juce::File& file) const;

    juce::File saveFolder;
    std::map<juce::String, MapPtr> configurations;
    juce::String defaultEntry;  ///< empty: no default
    juce::Array<juce::File> filesToDelete;
    std::set<int> reservedIds;
    mutable std::recursive_mutex lock;
    bool initialised = false;
    mutable MapPtr sEmptyMap;
    std::set<juce::String> refusedFiles;   ///< full paths, refused at their last read
    std::set<juce::String> reportedFiles;  ///< full paths already reported
};

using ControlMapRepositoryRef = RefCountedSingleton<ControlMapRepository>::Ref;
