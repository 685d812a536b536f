/*
 * Builds the per-product name record: the constructor sets the folder, file and marker names from
 * the product name, and FillProductValues then copies this product's constants into the fields
 * left empty.
 */
#include "PluginSpecific.h"

#include <juce_core/juce_core.h>

#include <utility>

PluginSpecific::PluginSpecific(std::string product, std::string shortProductName)
    : productName(std::move(product))
    , userFolder("save")
    , factoryFolder("default")
    , midiControlFile("save/controlMidi")
    , controlFolder("control")
    , pathSeparator(juce::String(juce::File::getSeparatorString()).toStdString())
    , treeCacheFile("ambt.dat")
    , sessionFile("session.dat")
    , treeLockFile("tree.lock")
    , preferencesFile(productName + ".prefs")
    , runningPrefix("running")
    , modifiedPrefix("modified")
    , shortName(std::move(shortProductName))
{}

void PluginSpecific::FillProductValues()
{
    registryKey = kRegistryKey;
    installMessage = kInstallMessage;
    macCreator = kMacCreator;
    macFileType = kMacFileType;
    macReserved = 0;
    exportExtension = kExportExtension;
    fileFilter = kFileFilter;
    prefsCode = kPrefsCode;
}
