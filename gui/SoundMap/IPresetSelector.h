// What the sound map's views ask of the browser window that holds them:
// load a preset chosen on the map or in the list, and close the window so
// the next opening reads the rebuilt map files.
//
// Threads: message thread.
#pragma once

struct CPresetCacheEntry;

class IPresetSelector
{
public:
    virtual ~IPresetSelector() = default;
    /// Loads the entry's preset (and records it in the browser's history).
    virtual void selectPreset(const CPresetCacheEntry* entry) = 0;
    /// Takes the sound-map window down after a map rebuild.
    virtual void forceReloading() = 0;
};
