// Stand-in for the plug-in's answers to the bank autoloader until the bank
// import through the plug-in is built: it names no autoload folder, so the
// pass the constructor runs (under the autoload lock) imports nothing.
#pragma once

#include "IAutoloaderSupport.h"

class AutoloaderStandIn : public IAutoloaderSupport
{
public:
    bool isBankLoaded(const char*) override { return true; }
    bool importBank(CCPFileIO*) override { return false; }
    std::string getAutoLoadPath() override { return {}; }
    PluginSpecific* getPlugSpecific() override { return nullptr; }

protected:
    ~AutoloaderStandIn() = default;
};
