// Helpers shared by the preset store tests: a product record, the data
// folder under the test root, and byte fixtures.
#pragma once

#include "CCPFileIO.h"
#include "PluginSpecific.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace presettest {
inline PluginSpecific& productRecord()
{
    static PluginSpecific record = [] {
        PluginSpecific r(PluginSpecific::kProductName, PluginSpecific::kShortName);
        r.FillProductValues();
        return r;
    }();
    return record;
}

inline juce::File dataFolder()
{
    return PluginDataDirectory::getPath(PluginSpecific::kProductName);
}

/// Writes `bytes` (any values, NULs included) to a file under the data folder.
inline void writeBytes(const std::string& relativePath, const std::string& bytes)
{
    const juce::File f = dataFolder().getChildFile(relativePath);
    f.getParentDirectory().createDirectory();
    f.replaceWithData(bytes.data(), bytes.size());
}

inline std::string readBytes(const juce::File& f)
{
    juce::MemoryBlock block;
    if (!f.loadFileAsData(block))
        return "<missing>";
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

inline std::string readBytes(const std::string& relativePath)
{
    return readBytes(dataFolder().getChildFile(relativePath));
}

inline std::unique_ptr<CCPFileIO> newFileIO()
{
    return std::unique_ptr<CCPFileIO>(CCPFileIO::GetFileIO(&productRecord()));
}

/// A file opened for reading over the given bytes.
inline std::unique_ptr<CCPFileIO> openOver(const std::string& bytes, const std::string& name = "fixture.txt")
{
    writeBytes(name, bytes);
    auto io = newFileIO();
    if (io->Open(name.c_str(), "rb") != 0)
        return nullptr;
    return io;
}
}  // namespace presettest
