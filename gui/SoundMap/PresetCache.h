// The preset cache: every preset on the sound map with its identifier,
// instrument type, map position, name and author, and the two files a
// rebuild writes from it, "presetCache.dat" and "mapBackground.png".
//
// "presetCache.dat" is plain text, one line per entry in list order:
//   identifier,type,x,y,flag,flag,name,author\n   ("%d,%d,%e,%e,%d,%d,%s,%s")
// written and read with '.' as the decimal point whatever the locale. A line
// is one run of bytes 33..122: bytes of a name or author outside that range,
// and commas in a name, are written as '_'.
//
// Threads: a cache is used by one thread at a time (the GUI thread, or the
// map builder's worker for the builder's own cache). sWeights is written only
// by the settings dialog on the GUI thread, never during a rebuild.
#pragma once

#include "MDSScaler.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PluginSpecific;

/// One preset on the map.
struct CPresetCacheEntry
{
    static constexpr int kTextSize = 24;  ///< 23 bytes and a terminating zero

    int32_t identifier = 0;  ///< preset identifier (bank, sub-bank, preset)
    int32_t type = 0;        ///< instrument type 0..11
    float x = 0.0f;          ///< map column
    float y = 0.0f;          ///< map row
    bool firstFlag = false;  ///< kept through the file; nothing reads it
    bool secondFlag = false;
    char name[kTextSize] = {};
    char author[kTextSize] = {};

    /// Stores the first 23 bytes of `text`.
    void setName(const std::string& text);
    void setAuthor(const std::string& text);
};

/// Limits of the cache reader, far beyond any real tree.
constexpr int kCacheTokenSize = 256;                   ///< longest token read, terminator included
constexpr int kCacheMaxEntries = 200000;               ///< entries kept; later lines are ignored
constexpr int kCacheMaxTokens = 4 * kCacheMaxEntries;  ///< tokens scanned before giving up

class CPresetCache
{
public:
    /// Weights of the feature vector's parts: instrument, attributes (edited,
    /// never read), parameters, matrix cells.
    static float sWeights[4];
    enum WeightIndex
    {
        kWeightInst = 0,
        kWeightAtt = 1,
        kWeightPar = 2,
        kWeightMatx = 3
    };
    /// Instrument values are the weight times this.
    static constexpr float kInstrumentScale = 7.0f;

    /// Stop check of a rebuild (never set: never stops).
    using StopCheck = std::function<bool()>;
    /// Receives the part of a rebuild step done so far, 0..1 (may be unset).
    using ProgressReport = std::function<void(double)>;

    // The support-side operations below are templates over the support
    // type: the plug-in's ISoundMapSupport, or a stand-in with the same
    // operations in tests. Their bodies are in PresetCacheBuild.h.

    /// Loads every preset in walk order under the process lock (held for the
    /// whole walk and released on every way out, an exception included) and
    /// rebuilds the entries and one feature vector per entry, appended to
    /// `vectors`. Asks `stop` before each preset and reports the part of the
    /// presets done; false when stopped (the entries and vectors are then
    /// incomplete).
    template<class Support>
    bool buildCache(Support& support, FeatureVectors& vectors, const StopCheck& stop = {},
                    const ProgressReport& progress = {});
    /// An entry with the support's name and author (23 bytes each), flags
    /// false, position 0, 0.
    template<class Support> static CPresetCacheEntry makeEntry(Support& support, int identifier, int type);
    /// Entry k receives point k, for every k that both lists hold, then the
    /// file is saved to the support's cache path. True when saved.
    template<class Support> bool updateCache(Support& support, const std::vector<MapPoint>& points);
    /// Paints the background and writes it as PNG to the support's image
    /// path (all or nothing). False when stopped or not written.
    template<class Support>
    bool computeBackImage(Support& support, const StopCheck& stop = {}, const ProgressReport& progress = {}) const;

    /// Appends 12 values: weight × 7 at `type`, 0 elsewhere.
    static void buildInstContrib(int type, float weight, std::vector<float>& vector);
    /// Entry k receives point k, for every k that both lists hold: a tree
    /// that changed since the walk can never make it read past the points.
    void assignPositions(const std::vector<MapPoint>& points);
    /// Paints the background and writes it as PNG to `path` (relative to the
    /// data folder) through the file layer. True when written.
    bool writeBackground(const std::string& path, PluginSpecific* specific, const StopCheck& stop = {},
                         const ProgressReport& progress = {}) const;

    /// Writes the file (all or nothing: the old file stays until the new
    /// one is complete). True when written.
    bool saveCache(const std::string& path, PluginSpecific* specific) const;
    /// Reads the file. A file that cannot be opened leaves the list as it
    /// was and answers false. Unparseable tokens are skipped; types outside
    /// 0..11 become 0; a non-finite position drops the entry, a finite one is
    /// clamped to 0..1023; at most kCacheMaxEntries entries.
    bool loadCache(const std::string& path, PluginSpecific* specific);

    /// The 1024 x 1024 RGB background: every entry glows in its type's
    /// colour; channels are stretched to 40..255. Stops early (and answers
    /// an invalid image) when `stop` says so between entries, and reports the
    /// part of the entries painted.
    juce::Image createBackground(const StopCheck& stop = {}, const ProgressReport& progress = {}) const;
    /// The first entry with that identifier, or null (linear search).
    const CPresetCacheEntry* lookupEntry(int identifier) const;

    std::vector<CPresetCacheEntry> entries;
};

/// The line of one entry, with its line feed.
std::string FormatCacheLine(const CPresetCacheEntry& entry);
/// Parses one token of the file; false when it does not hold an entry.
bool ParseCacheToken(const char* token, CPresetCacheEntry& entry);
