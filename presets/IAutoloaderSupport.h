// The bank autoloader's view of the plug-in: bank files placed in the
// autoload folder become banks of the preset tree when a plug-in instance is
// constructed. The plug-in side answers the other operations; the autoload
// pass itself (loadNewBanksIfNeeded) is implemented here, in the preset
// store, and so is reading and writing the bank.
//
// Other processes on the same data folder (a host that runs each plug-in in
// its own process) may start at the same moment. The pass decides what is
// new, imports it and records it while it holds the data folder
// (holdFolders), so one bank file is imported once. It never waits for the
// folders: while another process holds them it imports nothing and leaves
// the files for later, which the plug-in arranges.
//
// Thread-safety: one pass at a time in a process (the plug-in's autoload
// lock), on the thread that constructs the plug-in or on the process's
// retry thread. The pass takes no lock of the plug-in itself: the plug-in
// takes its tree lock inside each operation, so that only those short
// steps keep the host's calls waiting, never the reading and writing of a
// bank.
#pragma once

#include <memory>
#include <string>

struct AutoloadNotice;
class CBank;
class PluginSpecific;

class IAutoloaderSupport
{
public:
    /// Whether the preset tree has a bank named exactly `name`.
    virtual bool isBankLoaded(const char* name) = 0;
    /// The name an imported bank of this name gets now: the name, or the
    /// name with the first counter 0, 1, 2, ... that no bank bears.
    virtual std::string freeBankName(const std::string& name) = 0;
    /// Puts a bank the pass wrote into the temporary folder `temporary` of
    /// the user folder (CBank::WriteTemporary) in place as a new bank of the
    /// tree, under its name; takes the bank. True when it is in the tree and
    /// in its folders; false when a bank bears its name by now, or the
    /// folders refused the edit or could not be written: nothing changed,
    /// and the temporary folder stays for the pass to remove once its
    /// record no longer names it.
    virtual bool addBank(std::unique_ptr<CBank> bank, const std::string& temporary) = 0;
    /// What a file that reads as no bank file has for the user ("Import
    /// failed"), about that file: kept for an editor to show, never shown
    /// here (the pass may run while a plug-in is being made, with no editor
    /// open). The pass has kept it in the data folder too (AutoloadNotices).
    virtual void tellUser(const AutoloadNotice& notice) = 0;
    /// The autoload folder: an absolute path ending in "/".
    virtual std::string getAutoLoadPath() = 0;
    /// The process's product constants (not owned).
    virtual PluginSpecific* getPlugSpecific() = 0;
    /// One autoload pass (BankAutoLoader.h): imports every regular file of
    /// the autoload folder named "*" + the export extension whose base name
    /// is no loaded bank and whose bytes no earlier pass imported, in byte
    /// order of the names. When a first look finds something to do, the
    /// pass holds the data folder and looks again before it imports; when
    /// holdFolders refuses, it changes nothing. A long pass lets the folders
    /// go between its steps and takes them again (BankAutoLoader::run);
    /// refused then, it ends with its steps recorded.
    virtual void loadNewBanksIfNeeded();
    /// Takes the data folder for the pass without waiting: true when this
    /// process holds it now, until releaseFolders, with the tree read again
    /// when another process changed the folders meanwhile. False, with
    /// nothing held, when another process holds it or it cannot be locked.
    virtual bool holdFolders() = 0;
    virtual void releaseFolders() = 0;
    /// True when the pass is to end as soon as it can (the process's last
    /// instance ends): an import under way is given up at once, leaving
    /// what it wrote, as a kill would, to the next start's pass.
    virtual bool stopping() { return false; }

protected:
    // Never deleted through this interface.
    ~IAutoloaderSupport() = default;
};
