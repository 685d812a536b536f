// libFuzzer target over the readers of files that come from other
// machines: a configuration's XML file, "configurations.props" and the old
// MIDI controller file. The first byte picks the reader (1 map, 2
// properties, 3 old file, and so on modulo 3). None may read or
// write out of bounds, crash, hang, or keep a parameter a controller may not
// drive; a configuration that was read must save and read back to the same
// text. "configurations.props" also goes through the repository's whole
// start and save in a folder: a file the reader refuses stays as it was.
#include "CCPFileIO.h"
#include "ControlMapClient.h"
#include "HostileFiles.h"
#include "OldControlFile.h"
#include "PatchText.h"
#include "PluginSpecific.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {
void check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

void checkParameters(const ControlMap& map)
{
    for (const auto& [key, entry] : map.getEntries())
        check(ControlMap::isControllableParameter(entry.parameter), "parameter out of range");
}

void fuzzMapFile(const juce::String& text)
{
    ControlMap map(3, "kept");
    map.addEntry(ControlMap::kTypeCC, 7, 10);
    if (!map.loadFromText(text))
    {
        check(map.getId() == 3 && map.getName() == "kept" && map.getControlId(10) == 7,
              "a refused file changed the map");
        return;
    }
    checkParameters(map);
    const juce::String saved = map.toText();
    ControlMap again;
    check(again.loadFromText(saved), "a saved map does not read back");
    check(again.toText() == saved, "a saved map reads back differently");
}

/// A "control" folder of this process for the repository's start and save.
juce::File fuzzFolder()
{
    static const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                         .getChildFile("control-fuzz-" + juce::String(getpid()));
    return folder;
}

void fuzzPropertiesFile(const uint8_t* data, size_t size)
{
    const juce::File folder = fuzzFolder();
    folder.deleteRecursively();
    check(folder.createDirectory(), "temporary folder");
    const juce::File props = folder.getChildFile(ControlMapRepository::kMapRepositoryFile);
    check(props.replaceWithData(data, size) || size == 0, "temporary file");
    juce::String text;
    const bool readable =
        !props.existsAsFile() || (ControlMap::readTextFile(props, text) && ControlMap::parseXml(text) != nullptr);
    {
        ControlMapRepository repository;
        repository.init(folder);
        repository.add("a", ControlMap(repository.takeAvailableId(), "a"));
        check(repository.saveAll() == readable, "a refused file reported as saved");
    }
    if (!readable)
    {
        juce::MemoryBlock onDisk;
        check(props.loadFileAsData(onDisk) && onDisk.matches(data, size), "a refused file was written over");
    }
}

void fuzzOldFile(const uint8_t* data, size_t size)
{
    static const juce::File file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                       .getChildFile("controlMidi-fuzz-" + juce::String(getpid()));
    if (size == 0)
        return;  // writing no bytes removes the file
    check(file.replaceWithData(data, size), "temporary file");
    static PluginSpecific specific(PluginSpecific::kProductName, PluginSpecific::kShortName);
    std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(&specific));
    check(io->OpenAbsolute(file.getFullPathName().toRawUTF8(), "r") == CCPFileIO::kOk, "open");
    ControlMapClient client;
    client.create("fuzz");
    OldControlFile::readAssignments(*io, client,
                                    [](char* keyword, long* index) { return vyr::patchKeywordType(keyword, *index); });
    checkParameters(*client.getCurrent());
    io->Close();
    client.remove();
}
}  // namespace

// With VYR_FUZZ_SEED_DIR set, writes one valid input per reader there.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Refused files are reported to JUCE's log: not at every input.
    static struct QuietLogger : juce::Logger
    {
        void logMessage(const juce::String&) override {}
    } quiet;
    juce::Logger::setCurrentLogger(&quiet);
    const char* dir = std::getenv("VYR_FUZZ_SEED_DIR");
    if (dir == nullptr)
        return 0;
    const juce::File folder(dir);
    const char* const seeds[][2] = {
        {"seed-map",
         "\x01<map name=\"a\" id=\"3\"><map name=\"map\"><control type=\"cc\" id=\"7\">"
         "<entry param=\"10\" min=\"0.25\" max=\"1\"/></control><control type=\"nrpn\" "
         "id=\"261\"><entry param=\"118\" min=\"1\" max=\"0\"/></control></map></map>"},
        {"seed-props",
         "\x02<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE "
         "name=\"default\" val=\"a\"/>\n</PROPERTIES>\n"},
        {"seed-old", "\x03WIDTH_OSC1 74\nRANGE_OSC1 131\nIN_FM1_OSC1 5\nVOLUME_GENERAL 16511\n"},
    };
    for (const auto& seed : seeds)
        folder.getChildFile(seed[0]).replaceWithText(seed[1]);
    // The "configurations.props" texts that brought the host down at its
    // save (the corpus keeps them whole; a run may cut them at -max_len).
    for (const controltest::HostileText& hostile : controltest::hostileProperties())
    {
        const std::string bytes = "\x02" + hostile.bytes;
        folder.getChildFile(juce::String("seed-props-") + hostile.label).replaceWithData(bytes.data(), bytes.size());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t which = static_cast<uint8_t>((data[0] + 2) % 3);  // seeds start at 1
    ++data;
    --size;
    if (which == 1)
        fuzzPropertiesFile(data, size);
    // As the readers take a file: only valid UTF-8 reaches the XML parser.
    juce::String text;
    if (which != 2 && !ControlMap::textFromBytes(data, size, text))
        return 0;
    switch (which)
    {
    case 0:
        fuzzMapFile(text);
        break;
    case 1:
        ControlMapRepository::readDefaultName(text);
        break;
    default:
        fuzzOldFile(data, size);
        break;
    }
    return 0;
}
