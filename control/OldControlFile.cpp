/*
 * Imports the old controller file once per machine. importOnce checks and sets a preference, then
 * opens the file through openForReading. It creates the imported configuration on the client,
 * reads keyword/number pairs into it with readAssignments, and asks the client to save. A failing
 * create or save is caught and does not end the import.
 */
#include "OldControlFile.h"

#include "CCPFileIO.h"
#include "PluginSpecific.h"
#include "jucePreferencesManagerImplementation.h"
#include "patterns/Singleton.h"

#include <memory>

const char* const OldControlFile::kImportedName = "Imported old-style MIDI template";

void OldControlFile::readAssignments(CCPFileIO& file, ControlMapClient& client, const KeywordLookup& lookup)
{
    char keyword[kMaxTokenBytes + 1];
    for (;;)
    {
        // A scan that fails, at the end of the file or on an error, ends the reading; the
        // assignments made so far have already reached the client.
        if (file.ScanString(keyword, sizeof(keyword)) != CCPFileIO::kOk)
            return;
        if (keyword[0] == '\0')
            continue;  // a NUL byte, consumed
        long index = -1;
        // A non-negative return marks a jack keyword, which is followed by no number, so the loop
        // goes straight to the next keyword.
        if (lookup(keyword, &index) >= 0)
            continue;  // a jack: no value follows
        long number = 0;
        if (file.ScanLong(&number) != CCPFileIO::kOk)
            return;
        // The range checks come after the number is read, so a rejected line still consumes its
        // value and the next scan starts at the next keyword.
        if (index < 0 || index > ControlMap::kLastControllableParameter)
            continue;
        if (number < 0 || number > kLastControlNumber)
            continue;
        // The number is passed unchanged. For example, 127 assigns CC 127, while 128 and 200
        // assign as NRPN with numbers 128 and 200.
        const ControlMapInterface::Type type =
            number < kFirstNrpnNumber ? ControlMapInterface::kTypeCC : ControlMapInterface::kTypeNRPN;
        client.assign(type, static_cast<int>(number), static_cast<int>(index));
    }
}

CCPFileIO* OldControlFile::openForReading(PluginSpecific* specific)
{
    // The unique_ptr deletes the object on every early return; a file whose Open failed is closed
    // first. release hands ownership to the caller.
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(specific));
    if (file == nullptr || file->Open(specific->midiControlFile.c_str(), "r") != CCPFileIO::kOk)
    {
        if (file != nullptr)
            file->Close();
        return nullptr;
    }
    return file.release();
}

int OldControlFile::importOnce(PluginSpecific* specific, ControlMapClient& client, const KeywordLookup& lookup)
{
    auto& preferences = Singleton<jucePreferencesManagerImplementation>::getInstance();
    const juce::String key = Vyr7391vPrefs::kVyrPrefConfigImported;
    if (preferences.getBoolValue(key, false))
        return 0;
    // Marked before the file is opened: a machine without the file is done.
    preferences.setValue(key, true);

    // On every path after this, the object is deleted when this pointer goes out of scope; Close
    // is called explicitly only after the save.
    const std::unique_ptr<CCPFileIO> file(openForReading(specific));
    if (file == nullptr)
        return 0;
    try
    {
        client.create(kImportedName);
    }
    catch (const std::exception&)
    {
        // The import goes on with whatever configuration is current.
    }
    readAssignments(*file, client, lookup);
    try
    {
        client.save();
    }
    catch (const std::exception&)
    {}
    file->Close();
    return 0;
}
