// The autoload pass of the process (IAutoloaderSupport over the process's
// preset tree): every instance's start runs it on its constructing thread,
// and a pass left for later, because another process held the data folder,
// is tried again by the process's one retry (AutoloadRetry), which the last
// instance ends.
//
// One pass at a time: the autoload lock, which a start only tries: when a
// pass of the process is under way on another thread, the start returns at
// once and the retry makes one more pass after it. The tree lock is taken
// inside each operation only, for its short step.
//
// Lifetime: one per process, kept until the module's end (ModuleStatics.h;
// made at its load); the retry ends with the last instance, or at the exit
// of the process that started it.
#pragma once

#include "AutoloadRetry.h"
#include "IAutoloaderSupport.h"

#include <mutex>
#include <new>

class ProcessAutoloader final : public IAutoloaderSupport
{
public:
    static ProcessAutoloader& instance();

    /// The pass of an instance's start (constructing thread), and the
    /// notices kept for the user.
    void passAtStart();
    /// The process's last instance ends (start-up lock held, before the tree
    /// goes): the retry ends, and an import under way is given up.
    void stop();
    /// At an exit() on a thread that may hold what the retry waits for: the
    /// retry is told to give up, not waited for; true when its tries were
    /// still under way (its thread left running).
    bool giveUp() { return retry_.giveUp(); }
    /// Whether this thread holds the retry's own locks (it is starting it).
    bool lockedHere() { return retry_.lockedHere(); }
    /// Whether this thread runs a pass (it holds the autoload lock).
    static bool passHeldHere() { return passDepth() > 0; }

    /// In a child just forked (no other thread runs): the parent's retry and
    /// locks are forgotten, never joined.
    void forgetAfterFork() { new (this) ProcessAutoloader; }

    bool isBankLoaded(const char* name) override;
    std::string freeBankName(const std::string& name) override;
    bool addBank(std::unique_ptr<CBank> bank, const std::string& temporary) override;
    /// Posted for the first editor of the process that shows a message;
    /// its kept copy (AutoloadNotices) goes once the user answered it.
    void tellUser(const AutoloadNotice& notice) override;
    /// "/Library/Preferences/vyr7391v2/autoload/" under the fixed root.
    std::string getAutoLoadPath() override;
    PluginSpecific* getPlugSpecific() override;
    /// Also notes a pass left for later, when another process holds them.
    bool holdFolders() override;
    void releaseFolders() override;
    bool stopping() override;

private:
    ProcessAutoloader() = default;
    static int& passDepth()
    {
        static thread_local int depth __attribute__((tls_model("initial-exec"))) = 0;
        return depth;
    }
    /// One pass, the autoload lock held; true when it was left for later.
    bool runPass();
    /// The retry's try: waits for the autoload lock.
    bool retryPass();
    /// Has the notices an earlier pass kept that no editor has shown yet (of
    /// this process or another, which may have had no editor at all) posted
    /// once an editor asks for its box.
    void tellKeptNotices();

    std::mutex passLock_;  ///< the autoload lock
    bool left_ = false;    ///< the pass under way was left for later (autoload lock)
    AutoloadRetry retry_;
};
