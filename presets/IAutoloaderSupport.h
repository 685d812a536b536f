// The bank autoloader's view of the plug-in: bank files placed in the
// autoload folder become banks of the preset tree when a plug-in instance is
// constructed. The plug-in class answers the other operations; the
// autoload pass itself (loadNewBanksIfNeeded) is implemented here, in the
// preset store.
//
// Other processes on the same data folder (a host that runs each plug-in in
// its own process) may start at the same moment. The pass decides what is
// new, imports it and records it while it holds the data folder
// (holdFolders), so one bank file is imported once. It never waits for the
// folders: while another process holds them it imports nothing and leaves
// the files for later, which the plug-in arranges.
//
// Thread-safety: the pass runs on the thread that constructs the plug-in, or
// on the plug-in's own thread for a pass left for later, under the plug-in's
// process-wide autoload lock and its tree lock (which the folders' hold
// needs around it); it calls the plug-in's operations on that thread.
#pragma once

#include <string>

class CCPFileIO;
class PluginSpecific;

class IAutoloaderSupport
{
public:
    /// Whether the preset tree has a bank named exactly `name`.
    virtual bool isBankLoaded(const char* name) = 0;
    /// Imports the open bank file into the preset tree. True when the file is
    /// done with: imported, or refused because it reads as no bank file (it
    /// will not read better, and the user was told). False when the import
    /// failed for a reason of this system (the folders refused the edit or
    /// could not be written, as on a full disk): the file is not recorded,
    /// so a later pass tries it again.
    virtual bool importBank(CCPFileIO* file) = 0;
    /// The autoload folder: an absolute path ending in "/".
    virtual std::string getAutoLoadPath() = 0;
    /// The process's product constants (not owned).
    virtual PluginSpecific* getPlugSpecific() = 0;
    /// One autoload pass: imports every regular file of the autoload folder
    /// named "*" + the export extension whose base name is no loaded bank
    /// and that no earlier pass imported (a file is known by its name, size
    /// and modification time, recorded in the data folder's "autoload.dat"
    /// when importBank is done with it).
    /// Files are taken in byte order of their names. When a first look finds
    /// a new file, the pass holds the data folder and looks again before it
    /// imports; when holdFolders refuses, it changes nothing.
    virtual void loadNewBanksIfNeeded();
    /// Takes the data folder for the pass without waiting: true when this
    /// process holds it now, until releaseFolders, with the tree read again
    /// when another process changed the folders meanwhile. False, with
    /// nothing held, when another process holds it or it cannot be locked.
    virtual bool holdFolders() = 0;
    virtual void releaseFolders() = 0;

protected:
    // Never deleted through this interface.
    ~IAutoloaderSupport() = default;
};
