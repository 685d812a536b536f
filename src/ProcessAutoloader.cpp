#include "ProcessAutoloader.h"

#include "AutoloadNotices.h"
#include "CBank.h"
#include "FixedPaths.h"
#include "PluginMessages.h"
#include "PresetMemory.h"
#include "PresetTree.h"
#include "Vyr7391v.h"

#include "patterns/ModuleStatics.h"

namespace {
/// The autoload folder as the machine names it; placed under the fixed root.
const char* const kAutoLoadFolder = "/Library/Preferences/vyr7391v2/autoload/";

using Lock = std::lock_guard<std::recursive_mutex>;
}  // namespace

ProcessAutoloader& ProcessAutoloader::instance()
{
    // Kept until the module's end: an instance a host deletes from its own
    // exit handlers still finds it. A retry still under way when the process
    // exits ends first, while what it uses is still there (the plug-in's
    // exit handler), or is left with what it reads.
    static ProcessAutoloader& autoloader = vyr::ModuleStatics::adopt(new ProcessAutoloader);
    return autoloader;
}

void ProcessAutoloader::passAtStart()
{
    std::unique_lock<std::mutex> pass(passLock_, std::try_to_lock);
    if (!pass.owns_lock())
    {
        // A pass of the process is under way (the retry importing, another
        // start): this start does not wait for it; the retry follows it.
        retry_.start([this] { return retryPass(); });
        tellKeptNotices();
        return;
    }
    const bool left = runPass();
    pass.unlock();
    tellKeptNotices();
    if (left)
        retry_.start([this] { return retryPass(); });
}

void ProcessAutoloader::stop()
{
    retry_.stop();
}

bool ProcessAutoloader::retryPass()
{
    const std::lock_guard<std::mutex> pass(passLock_);
    return runPass();
}

bool ProcessAutoloader::runPass()
{
    ++passDepth();
    left_ = false;
    loadNewBanksIfNeeded();
    --passDepth();
    return left_;
}

bool ProcessAutoloader::isBankLoaded(const char* name)
{
    const Lock tree(CVyr7391v::treeLock());
    return CVyr7391v::ptree != nullptr && name != nullptr && CVyr7391v::ptree->SearchBankName(name) >= 0;
}

std::string ProcessAutoloader::freeBankName(const std::string& name)
{
    const Lock tree(CVyr7391v::treeLock());
    return CVyr7391v::ptree != nullptr ? CVyr7391v::ptree->FreeBankName(name) : name;
}

bool ProcessAutoloader::addBank(std::unique_ptr<CBank> bank, const std::string& temporary)
{
    const Lock tree(CVyr7391v::treeLock());
    PresetTree* presets = CVyr7391v::ptree;
    if (presets == nullptr)
        return false;
    bool added = false;
    {
        const PresetTree::FolderEdit folders(*presets);
        if (folders.ok())
            added = presets->AddImportedBank(bank.release(), temporary, false);
    }
    // The presets in memory follow the import (or the folders read again
    // for it) at once, as after an edit: program changes go on being served
    // from them.
    PresetMemory::instance().follow();
    return added;
}

void ProcessAutoloader::tellUser(const AutoloadNotice& notice)
{
    // Told once the user answered its box: its kept copy goes then.
    const std::string key = notice.key;
    auto told = [key] { autoloadnotices::Told(instance().getPlugSpecific(), key); };
    if (notice.loggedOnly > 0)
        PluginMessages::instance().postCount(nullptr, notice.title, notice.text, notice.loggedOnly, key, told);
    else if (notice.logged)
        PluginMessages::instance().postLogged(nullptr, notice.title, notice.text, notice.file, key, told);
    else
        PluginMessages::instance().post(nullptr, notice.title, notice.text, notice.file, key, told);
}

void ProcessAutoloader::tellKeptNotices()
{
    // Read when an editor asks for its box: a start without one (a host's
    // scan) neither reads them nor logs them again (the pass that kept them
    // logged them).
    PluginMessages::instance().readBeforeNextBox([] {
        for (const AutoloadNotice& notice : autoloadnotices::List(instance().getPlugSpecific()))
        {
            const std::string key = notice.key;
            PluginMessages::instance().postLogged(nullptr, notice.title, notice.text, notice.file, key,
                                                  [key] { autoloadnotices::Told(instance().getPlugSpecific(), key); });
        }
        // The files past the notices kept, which only the log named.
        for (const AutoloadNotice& count : autoloadnotices::Counts(instance().getPlugSpecific()))
        {
            const std::string key = count.key;
            PluginMessages::instance().postCount(nullptr, count.title, count.text, count.loggedOnly, key,
                                                 [key] { autoloadnotices::Told(instance().getPlugSpecific(), key); });
        }
    });
}

std::string ProcessAutoloader::getAutoLoadPath()
{
    return vyr::fixedPath(kAutoLoadFolder);
}

PluginSpecific* ProcessAutoloader::getPlugSpecific()
{
    return CVyr7391v::sPluginSpecific;
}

bool ProcessAutoloader::holdFolders()
{
    const Lock tree(CVyr7391v::treeLock());
    if (CVyr7391v::ptree == nullptr)
        return false;
    const PresetTree::FolderTry got = CVyr7391v::ptree->TryFolders();
    // The folders may have been read again: the presets in memory follow.
    PresetMemory::instance().follow();
    // Another process holds the folders (it may be importing these very
    // files): the pass is tried again once they are free. A lock file that
    // cannot be used refuses every edit, imports too: nothing to try again.
    left_ = got == PresetTree::FolderTry::busy;
    return got == PresetTree::FolderTry::held;
}

void ProcessAutoloader::releaseFolders()
{
    const Lock tree(CVyr7391v::treeLock());
    if (CVyr7391v::ptree != nullptr)
        CVyr7391v::ptree->LeaveFolders();
}

bool ProcessAutoloader::stopping()
{
    return retry_.stopping();
}
