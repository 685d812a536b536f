/*
 * Keeps every named controller map of the process in one reference-counted singleton. The maps are
 * loaded from one folder of .xml files plus a properties file naming the default, and written back
 * by saveAll or by the destructor. Public members take the recursive lock, while fileFor, refuse,
 * isRefused, readPropertiesFile and releaseReservedId take none and are called here only with it
 * held. Files that cannot be read are recorded as refused and never written over, and removed
 * configurations are deleted from disk only at the next save. takeAvailableId hands out ids as
 * reservations, which add, update and load release once a map holds the id.
 */
#include "ControlMapRepository.h"

#include "TemporaryFiles.h"

#include <new>

const char* const ControlMapRepository::kControlMapFileFilter = "*.xml";
const char* const ControlMapRepository::kMapRepositoryFile = "configurations.props";
const char* const ControlMapRepository::kDefaultMapName = "default";

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
const char* const kExtension = ".xml";
const char* const kPropertiesTag = "PROPERTIES";
const char* const kValueTag = "VALUE";
const char* const kValueNameAttribute = "name";
const char* const kValueAttribute = "val";
// Logged at most once per path, because refuse checks reportedFiles first.
const char* const kRefusedReport = "Controller-map file not read, left as it is: ";
const char* const kSaveFailedReport = "Cannot save controller maps in ";

/// The text of a "configurations.props" naming `defaultName` (none when empty).
juce::String propertiesText(const juce::String& defaultName)
{
    juce::XmlElement root(kPropertiesTag);
    if (defaultName.isNotEmpty())
    {
        juce::XmlElement* value = root.createNewChildElement(kValueTag);
        value->setAttribute(kValueNameAttribute, ControlMapRepository::kDefaultMapName);
        value->setAttribute(kValueAttribute, defaultName);
    }
    return root.toString();
}
}  // namespace

ControlMapRepository::ControlMapRepository() = default;

namespace {
using Repository = RefCountedSingleton<ControlMapRepository>;
// Keeps the repository locked before the fork, so the unlock and the child reset act on that same
// object.
ControlMapRepository* gForkLocked = nullptr;  ///< the repository whose lock the fork took
}  // namespace

void ControlMapRepository::lockForFork()
{
    // The singleton lock is taken first so the instance cannot be created or destroyed between the
    // lookup and the locking. The lookup never creates a repository just for the fork.
    Repository::_singletonLock.lock();
    gForkLocked = Repository::getInstanceWithoutCreating();
    if (gForkLocked != nullptr)
        gForkLocked->lock.lock();
}

void ControlMapRepository::unlockAfterFork()
{
    // The locks are released in the reverse order of lockForFork.
    if (gForkLocked != nullptr)
        gForkLocked->lock.unlock();
    Repository::_singletonLock.unlock();
}

void ControlMapRepository::forgetInChild()
{
    // Nothing of the child uses the parent's repository; its lock is made
    // free all the same, as every lock the fork took.
    if (gForkLocked != nullptr)
        new (&gForkLocked->lock) std::recursive_mutex();
    Repository::forgetInChild();
}

// Only real write failures are logged here. Skipped or refused files make saveFiles return false
// without setting writeFailed.
ControlMapRepository::~ControlMapRepository()
{
    // A refused file was reported when it was refused.
    bool writeFailed = false;
    saveFiles(writeFailed);
    if (writeFailed)
        juce::Logger::writeToLog(kSaveFailedReport + saveFolder.getFullPathName());
}

// Examples: "piano" is valid; ".x", "~x", "a/b" and "a\\b" are not. The length limit counts UTF-8
// bytes, so multi-byte characters use up more of kMaxNameBytes.
bool ControlMapRepository::isValidName(const juce::String& name)
{
    // A leading '~' would name the home folder.
    if (name.isEmpty() || name.startsWithChar('.') || name.startsWithChar('~'))
        return false;
    if (static_cast<int>(name.getNumBytesAsUTF8()) > kMaxNameBytes)
        return false;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        // Rejects the control range below 0x20 and DEL (0x7F), in addition to both path
        // separators.
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

juce::File ControlMapRepository::fileFor(const juce::String& name) const
{
    if (saveFolder == juce::File() || !isValidName(name))
        return {};
    const juce::File file = saveFolder.getChildFile(name + kExtension);
    // Only a file sitting directly in saveFolder is returned. Any other result is an empty File,
    // which callers treat as having no file.
    return file.getParentDirectory() == saveFolder ? file : juce::File();
}

bool ControlMapRepository::isTemporaryName(const juce::String& fileName)
{
    // A target counts only if it is the properties file or has at least one character before
    // ".xml". For example, "a.xml" counts and ".xml" does not.
    return vyr::isTemporaryOf(fileName.toStdString(), [](const std::string& target) {
        const std::string extension = kExtension;
        return target == kMapRepositoryFile
            || (target.size() > extension.size()
                && target.compare(target.size() - extension.size(), extension.size(), extension) == 0);
    });
}

void ControlMapRepository::refuse(const juce::File& file)
{
    // refusedFiles is emptied by every load, but reportedFiles is not, so a file refused again
    // after a reload is not logged again.
    refusedFiles.insert(file.getFullPathName());
    if (reportedFiles.insert(file.getFullPathName()).second)
        juce::Logger::writeToLog(kRefusedReport + file.getFullPathName());
}

bool ControlMapRepository::isRefused(const juce::File& file) const
{
    return refusedFiles.count(file.getFullPathName()) != 0;
}

void ControlMapRepository::init(const juce::File& folder)
{
    {
        const Lock guard(lock);
        // Runs only once, and only for an existing folder. A later call with another folder
        // changes nothing.
        if (initialised || !folder.isDirectory())
            return;
        saveFolder = folder;
        // Temporaries of saves that were cut (only names our saves make),
        // but not one another process is writing now.
        for (const juce::File& file : folder.findChildFiles(juce::File::findFiles, false, "*"))
            if (isTemporaryName(file.getFileName()))
                vyr::removeUnlessInUse(file);
    }
    // load takes the lock itself. initialised is set only after loading finishes.
    load();
    const Lock guard(lock);
    initialised = true;
}

bool ControlMapRepository::isInitialised() const
{
    const Lock guard(lock);
    return initialised;
}

juce::File ControlMapRepository::getSaveFolder() const
{
    const Lock guard(lock);
    return saveFolder;
}

void ControlMapRepository::load()
{
    const Lock guard(lock);
    configurations.clear();
    defaultEntry.clear();
    refusedFiles.clear();
    if (saveFolder == juce::File())
        return;

    for (const juce::File& file : saveFolder.findChildFiles(juce::File::findFiles, false, kControlMapFileFilter))
    {
        // The extension is checked again after the wildcard match, and names that fileFor would
        // reject are skipped so that they are never saved.
        if (!file.hasFileExtension(kExtension))
            continue;
        const juce::String name = file.getFileNameWithoutExtension();
        if (!isValidName(name))
            continue;
        // The file name, not the name stored inside the file, becomes the configuration's name.
        auto map = std::make_shared<ControlMap>(-1, juce::String());
        if (!map->load(file))
        {
            refuse(file);  // left on disk as it is, never written over
            continue;
        }
        // For a name already present, the first file listed wins.
        if (configurations.count(name) != 0)
            continue;
        // An id already held by a loaded map or by a reservation is replaced with the lowest free
        // one. Its reservation is dropped at once because the map now holds the id. For example, a
        // second file with id 2, when 0 is free, gets id 0.
        bool taken = reservedIds.count(map->getId()) != 0;
        for (const auto& stored : configurations)
            taken = taken || stored.second->getId() == map->getId();
        if (taken)
        {
            map->setId(takeAvailableId());
            releaseReservedId(map->getId());
        }
        map->setName(name);
        configurations.emplace(name, map);
    }

    juce::String wanted;
    readPropertiesFile(wanted);
    // The default comes from the properties file only when it names a loaded configuration.
    // Otherwise it is the first configuration in container order, or none at all.
    if (configurations.count(wanted) != 0)
        defaultEntry = wanted;
    else if (!configurations.empty())
        defaultEntry = configurations.begin()->first;
}

bool ControlMapRepository::saveAll()
{
    bool writeFailed = false;
    return saveFiles(writeFailed);
}

bool ControlMapRepository::saveFiles(bool& writeFailed)
{
    const Lock guard(lock);
    writeFailed = false;
    if (saveFolder == juce::File())
        return true;
    bool ok = true;
    // Pending deletions are carried out first, and only for files still directly in saveFolder.
    for (const juce::File& file : filesToDelete)
        if (file.existsAsFile() && file.getParentDirectory() == saveFolder && !file.deleteFile())
            writeFailed = true;
    filesToDelete.clear();

    for (const auto& [key, map] : configurations)
    {
        const juce::File file = fileFor(map->getName());
        // Refused files or maps without a valid file make the result false but leave writeFailed
        // clear.
        if (file.getFullPathName().isEmpty() || isRefused(file))
            ok = false;
        else if (!map->save(file))
            writeFailed = true;
    }

    // The properties file is written anew, unless the reader refuses the
    // one on disk now: that one stays as it is.
    juce::String ignored;
    // A properties file that is now unreadable is refused and kept as it is, and the call returns
    // false even when everything else was written.
    if (!readPropertiesFile(ignored))
        return false;
    if (!ControlMap::writeTextFile(saveFolder.getChildFile(kMapRepositoryFile), propertiesText(defaultEntry)))
        writeFailed = true;
    return ok && !writeFailed;
}

bool ControlMapRepository::readPropertiesFile(juce::String& defaultName)
{
    defaultName.clear();
    const juce::File file = saveFolder.getChildFile(kMapRepositoryFile);
    // The old refusal is dropped first, so a file repaired since then is accepted. A missing file
    // counts as readable and has no default.
    refusedFiles.erase(file.getFullPathName());
    if (!file.exists())
        return true;
    juce::String text;
    std::unique_ptr<juce::XmlElement> root;
    if (ControlMap::readTextFile(file, text))
        root = ControlMap::parseXml(text);
    if (root == nullptr)
    {
        refuse(file);
        return false;
    }
    defaultName = defaultNameIn(*root);
    return true;
}

juce::String ControlMapRepository::readDefaultName(const juce::String& text)
{
    // The properties file's XML form: <PROPERTIES> with one <VALUE name=""
    // val=""/> per key.
    const std::unique_ptr<juce::XmlElement> root = ControlMap::parseXml(text);
    // Text that does not parse gives an empty name.
    return root != nullptr ? defaultNameIn(*root) : juce::String();
}

juce::String ControlMapRepository::defaultNameIn(const juce::XmlElement& root)
{
    if (!root.hasTagName(kPropertiesTag))
        return {};
    // The first VALUE whose name is "default" supplies the result.
    for (const juce::XmlElement* value : root.getChildWithTagNameIterator(kValueTag))
        if (value->getStringAttribute(kValueNameAttribute) == kDefaultMapName)
            return value->getStringAttribute(kValueAttribute);
    return {};
}

ControlMapRepository::MapPtr ControlMapRepository::get(const juce::String& name) const
{
    const Lock guard(lock);
    const auto it = configurations.find(name);
    // An unknown name yields the shared empty map, never null.
    return it != configurations.end() ? it->second : getEmptyMap();
}

bool ControlMapRepository::exists(const juce::String& name) const
{
    const Lock guard(lock);
    return configurations.count(name) != 0;
}

ControlMapRepository::MapPtr ControlMapRepository::getDefault() const
{
    const Lock guard(lock);
    const auto it = configurations.find(defaultEntry);
    // Null when defaultEntry is empty or names no configuration.
    return it != configurations.end() ? it->second : nullptr;
}

juce::String ControlMapRepository::getDefaultName() const
{
    const Lock guard(lock);
    return defaultEntry;
}

juce::String ControlMapRepository::getConfigName(int id) const
{
    const Lock guard(lock);
    // The first match in container order wins, and the result is empty when no map has the id.
    for (const auto& [name, map] : configurations)
        if (map->getId() == id)
            return name;
    return {};
}

juce::StringArray ControlMapRepository::getConfigNames() const
{
    const Lock guard(lock);
    juce::StringArray names;
    for (const auto& entry : configurations)
        names.add(entry.first);
    return names;
}

ControlMapRepository::MapPtr ControlMapRepository::getEmptyMap() const
{
    const Lock guard(lock);
    // Created on the first request, after which the same map is returned to every caller.
    if (sEmptyMap == nullptr)
        sEmptyMap = std::make_shared<ControlMap>(-1, juce::String());
    return sEmptyMap;
}

void ControlMapRepository::add(const juce::String& name, const ControlMap& map)
{
    const Lock guard(lock);
    // The reservation is released before the checks, so a throwing add still frees the id.
    releaseReservedId(map.getId());
    if (!isValidName(name))
        throw ControlMapInvalidName();
    if (configurations.count(name) != 0)
        throw ControlMapAlreadyExists();
    // A copy is stored, so the caller's map is unaffected by later changes.
    configurations.emplace(name, std::make_shared<ControlMap>(map));
}

void ControlMapRepository::update(const juce::String& name, const ControlMap& map)
{
    const Lock guard(lock);
    const auto it = configurations.find(name);
    if (it == configurations.end())
        throw ControlMapNotFound(ControlMapNotFound::kUpdateText);
    releaseReservedId(map.getId());
    *it->second = map;
}

void ControlMapRepository::remove(const juce::String& name)
{
    const Lock guard(lock);
    const auto it = configurations.find(name);
    if (it == configurations.end())
        throw ControlMapNotFound(ControlMapNotFound::kRemoveText);
    const juce::File file = fileFor(name);
    if (file != juce::File())
        filesToDelete.add(file);
    // The default moves to the next name, or else to the first one, or else to none. For example,
    // with a, b and c: removing default b gives c, removing default c gives a, and removing c when
    // it is alone gives no default.
    if (defaultEntry == name)
    {
        const auto next = std::next(it);
        if (next != configurations.end())
            defaultEntry = next->first;
        else if (configurations.begin() != it)
            defaultEntry = configurations.begin()->first;
        else
            defaultEntry.clear();
    }
    // The map itself lives on while a client still works on it.
    configurations.erase(it);
}

int ControlMapRepository::takeAvailableId()
{
    const Lock guard(lock);
    std::set<int> busy = reservedIds;
    for (const auto& entry : configurations)
        busy.insert(entry.second->getId());
    int id = 0;
    // Finds the lowest non-negative id held by no map and no reservation. For example, maps 0 and
    // 2 with 1 reserved give 3. Because each call reserves its result, two calls in a row return
    // different ids.
    while (busy.count(id) != 0)
        ++id;
    reservedIds.insert(id);
    return id;
}

void ControlMapRepository::releaseReservedId(int id)
{
    reservedIds.erase(id);
}
