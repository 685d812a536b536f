// libFuzzer target: any bytes as the sound map's cache file. The reader must
// stay inside its buffers and keep only entries that are safe to draw: a
// type 0..11, a finite position on the map, terminated texts.
#include "PresetCache.h"

#include "CCPFileIO.h"
#include "InstrumentTypes.h"
#include "PluginSpecific.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
const char* const kCachePath = "save/presetCache.dat";

PluginSpecific& record()
{
    static PluginSpecific r = [] {
        PluginSpecific p(PluginSpecific::kProductName, PluginSpecific::kShortName);
        p.FillProductValues();
        return p;
    }();
    return r;
}

juce::File cacheFile()
{
    return PluginDataDirectory::getPath(PluginSpecific::kProductName).getChildFile(kCachePath);
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void writeSeed(const std::string& dir, const char* name, const std::string& text)
{
    if (FILE* f = std::fopen((dir + "/" + name).c_str(), "wb"))
    {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}
}  // namespace

// Points the fixed folders at a fresh temporary root, and with
// VYR_FUZZ_SEED_DIR set writes seeds there: a valid cache file, and one whose
// lines run past the reader's 255-byte token (a long name and author, a
// line without fields, tokens of 255 and 256 bytes) between valid lines.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char root[] = "/tmp/vyr-cache-fuzz-XXXXXX";
    if (mkdtemp(root) == nullptr)
        return 0;
    setenv("VYR7391_ROOT", root, 1);
    setenv("HOME", root, 1);
    cacheFile().getParentDirectory().createDirectory();
    if (const char* dir = std::getenv("VYR_FUZZ_SEED_DIR"))
    {
        CPresetCache seed;
        seed.entries.resize(3);
        for (int i = 0; i < 3; ++i)
        {
            CPresetCacheEntry& e = seed.entries[static_cast<size_t>(i)];
            e.identifier = 1001001 + i;
            e.type = i * 5;
            e.x = 100.0f * static_cast<float>(i);
            e.y = 1023.0f - 7.5f * static_cast<float>(i);
            e.setName("Preset " + std::to_string(i));
            e.setAuthor("Bank");
        }
        std::string text;
        for (const CPresetCacheEntry& e : seed.entries)
            text += FormatCacheLine(e);
        writeSeed(dir, "cache.dat", text);

        const std::string fields = "1001004,3,5.120000e+02,2.560000e+02,0,0,";
        std::string longLines = FormatCacheLine(seed.entries[0]);
        longLines += fields + std::string(300, 'N') + "," + std::string(200, 'A') + "\n";
        longLines += FormatCacheLine(seed.entries[1]);
        longLines += std::string(400, 'x') + "\n";
        for (int length : {kCacheTokenSize - 1, kCacheTokenSize, kCacheTokenSize + 1})
            longLines += fields + std::string(static_cast<size_t>(length) - fields.size(), 'L') + "\n";
        longLines += FormatCacheLine(seed.entries[2]);
        writeSeed(dir, "long-lines.dat", longLines);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = cacheFile().getFullPathName().toStdString();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    CPresetCache cache;
    if (!cache.loadCache(kCachePath, &record()))
        return 0;
    check(cache.entries.size() <= static_cast<size_t>(kCacheMaxEntries));
    for (const CPresetCacheEntry& e : cache.entries)
    {
        check(e.type >= 0 && e.type < kInstrumentTypeCount);
        check(std::isfinite(e.x) && e.x >= 0.0f && e.x <= kMapMaxCoordinate);
        check(std::isfinite(e.y) && e.y >= 0.0f && e.y <= kMapMaxCoordinate);
        check(std::memchr(e.name, 0, sizeof(e.name)) != nullptr);
        check(std::memchr(e.author, 0, sizeof(e.author)) != nullptr);
        // Whatever was read writes back as one token per line.
        const std::string line = FormatCacheLine(e);
        for (size_t i = 0; i + 1 < line.size(); ++i)
            check(line[i] >= 33 && line[i] <= 122);
    }
    return 0;
}
