// Helpers of the sound-map tests: the product record and files under the
// test root's data folder.
#pragma once

#include "CCPFileIO.h"
#include "PluginSpecific.h"

#include <juce_core/juce_core.h>

#include <string>

namespace soundmaptest {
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

inline juce::File dataFile(const std::string& relativePath)
{
    return dataFolder().getChildFile(relativePath);
}

inline void writeBytes(const std::string& relativePath, const std::string& bytes)
{
    const juce::File f = dataFile(relativePath);
    f.getParentDirectory().createDirectory();
    f.deleteFile();
    f.create();  // replaceWithData would delete the file for no bytes
    if (!bytes.empty())
        f.replaceWithData(bytes.data(), bytes.size());
}

inline std::string readBytes(const std::string& relativePath)
{
    juce::MemoryBlock block;
    if (!dataFile(relativePath).loadFileAsData(block))
        return "<missing>";
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}
}  // namespace soundmaptest
