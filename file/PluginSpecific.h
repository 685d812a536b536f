// The per-product constants: every name the product uses on disk.
//
// One record per process, built by the first plug-in instance and filled
// before anything reads it, read-only afterwards, deleted by the last
// instance after every user is gone. Readers never own it.
//
// Thread-safety: read from any thread without a lock once filled.
#pragma once

#include <cstdint>
#include <string>

/// Builds a four-character code, the first character in the most
/// significant byte: FourCC("pref").
constexpr std::int32_t FourCC(const char (&c)[5])
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 24)
                                     | (static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 16)
                                     | (static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 8)
                                     | static_cast<std::uint32_t>(static_cast<unsigned char>(c[3])));
}

class PluginSpecific
{
public:
    /// Product name (the data folder's name) and short name (its first four
    /// bytes tag the first record of bank files and of the tree cache).
    /// Sets the folder, file and marker names; the registry key, install
    /// message, export extension and filter text start empty, the codes at 0.
    PluginSpecific(std::string productName, std::string shortName);

    /// Sets the fields the constructor leaves empty to this product's values
    /// (registry key, install message, type codes, export extension, filter
    /// text, preferences code). Called by the plug-in core right after
    /// construction.
    void FillProductValues();

    std::string registryKey;
    std::string installMessage;
    std::int32_t macCreator = 0;
    std::int32_t macFileType = 0;
    std::int32_t macReserved = 0;
    std::string productName;
    std::string exportExtension;
    std::string fileFilter;
    std::string userFolder;
    std::string factoryFolder;
    std::string midiControlFile;
    std::string controlFolder;
    std::string pathSeparator;
    std::string treeCacheFile;
    std::string sessionFile;
    std::string treeLockFile;     ///< in the data folder: the lock and change stamp of the preset folders
    std::string preferencesFile;  ///< in the data folder: "<productName>.prefs"
    std::string runningPrefix;
    std::string modifiedPrefix;
    std::string shortName;
    std::int32_t prefsCode = 0;

    // The values of this product.
    static constexpr const char* kProductName = "VYR 7391 V2";
    static constexpr const char* kShortName = "VYR7391";
    static constexpr const char* kRegistryKey = "Software\\Tembrix\\VYR 7391 V2";
    static constexpr const char* kInstallMessage = "Your VYR 7391 V2 is not correcty installed";
    static constexpr const char* kExportExtension = ".vyrbank2";
    static constexpr const char* kFileFilter = "VYR 7391 V2 Preset File (*.vyrbank2)|*.vyrbank2||";
    static constexpr std::int32_t kMacCreator = FourCC("Avyr");
    static constexpr std::int32_t kMacFileType = FourCC("Mvyr");
    static constexpr std::int32_t kPrefsCode = FourCC("pref");
};
