// Stand-in for the bank autoloader until it is built: the plug-in's side of
// it, whose import of new bank files from the autoload folder does nothing
// yet. The constructor already calls it at its place in the start-up order,
// under the autoload lock.
#pragma once

class IAutoloaderSupport
{
public:
    virtual ~IAutoloaderSupport() = default;
    /// Imports every bank file of the autoload folder whose bank is not
    /// loaded yet; the stand-in imports nothing and answers 0 banks.
    virtual int loadNewBanksIfNeeded() { return 0; }
};
