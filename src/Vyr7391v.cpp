// The plug-in class: construction and destruction with the process-wide
// objects, and the host surface.
#include "Vyr7391v.h"

#include "AEffEditor.h"
#include "CCPFileIO.h"
#include "HeldHere.h"
#include "ClockSaveTimer.h"
#include "JuceInit.h"
#include "JuceMessageThread.h"
#include "ParameterTable.h"
#include "PluginGui.h"
#include "PluginMessages.h"
#include "PluginSpecific.h"
#include "PluginWork.h"
#include "ParameterTexts.h"
#include "PresetMemory.h"
#include "PresetTree.h"
#include "ProcessAutoloader.h"
#include "ProcessClock.h"
#include "ProgrammeChunk.h"
#include "Vyr7391vVariant.h"
#include "jucePreferencesManagerImplementation.h"
#include "patterns/ModuleStatics.h"
#include "patterns/Singleton.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

// The C++ runtime's registration of an exit handler of this module: run at
// the exit of the process, or when the module is unloaded.
extern "C" int __cxa_atexit(void (*handler)(void*), void* argument, void* module);
extern "C" void* __dso_handle;

namespace {
const char* const kProductName = "VYR 7391 V2";
const char* const kShortName = "VYR7391";
const char* const kVendorName = "Tembrix";

// The locks and the instance count live as long as the process.
std::mutex& startupLock()
{
    static std::mutex lock;
    return lock;
}
int gInstanceCount = 0;  // guarded by the start-up lock

/// This thread's holds of the start-up lock (the first start, the last
/// close): an exit() there cannot finish them nor wait for them.
int& startupHeldHere()
{
    static thread_local int held __attribute__((tls_model("initial-exec"))) = 0;
    return held;
}

/// The start-up lock, held by this thread while it lives.
class StartupHold
{
public:
    StartupHold()
        : guard_(startupLock())
    {
        ++startupHeldHere();
    }
    ~StartupHold() { --startupHeldHere(); }
    StartupHold(const StartupHold&) = delete;
    StartupHold& operator=(const StartupHold&) = delete;

private:
    const std::lock_guard<std::mutex> guard_;
};

// The module's first makings of an instance. A fork waits until another
// thread's has ended: what it makes on first use (the engine's tables, the
// framework's own) would stay half made in the child, whose own first
// instance would wait for it for good. Once one making has ended, all that
// is made, and later makings (which may call the host back) hold no fork.
// Never destroyed (no destructor).
pthread_rwlock_t gMaking = PTHREAD_RWLOCK_INITIALIZER;
std::atomic<bool> gMadeOnce{false};

int& makingHere()
{
    static thread_local int making __attribute__((tls_model("initial-exec"))) = 0;
    return making;
}

/// An instance being made on this thread, for its whole construction,
/// until one making has ended.
class Making
{
public:
    Making()
        : held_(!gMadeOnce.load())
    {
        if (!held_)
            return;
        pthread_rwlock_rdlock(&gMaking);
        ++makingHere();
    }
    ~Making()
    {
        if (!held_)
            return;
        gMadeOnce.store(true);
        --makingHere();
        pthread_rwlock_unlock(&gMaking);
    }
    Making(const Making&) = delete;
    Making& operator=(const Making&) = delete;

private:
    const bool held_;
};

/// While a first making calls the host, forks go through: the host may fork
/// on another thread while it holds what its callback waits for, and this
/// thread makes nothing meanwhile. So a making calls the host holding none
/// of the locks the fork handlers take (tree, start-up, preferences): a fork
/// let through would wait for that lock while this thread waits for the
/// fork.
class ForksLetThrough
{
public:
    ForksLetThrough()
        : held_(makingHere())
    {
        for (int i = 0; i < held_; ++i)
            pthread_rwlock_unlock(&gMaking);
        makingHere() = 0;
    }
    ~ForksLetThrough()
    {
        for (int i = 0; i < held_; ++i)
            pthread_rwlock_rdlock(&gMaking);
        makingHere() = held_;
    }
    ForksLetThrough(const ForksLetThrough&) = delete;
    ForksLetThrough& operator=(const ForksLetThrough&) = delete;

private:
    const int held_;
};

bool treeHeldHere()
{
    return vyr::heldHere(CVyr7391v::treeLock());
}
// The instances whose editor is open; as long as the process, for a host
// that closes one from a static destructor.
std::mutex& editorsLock()
{
    static std::mutex lock;
    return lock;
}
std::vector<CVyr7391v*>& openEditorInstances()
{
    static auto& instances = vyr::ModuleStatics::adopt(new std::vector<CVyr7391v*>);
    return instances;
}
// The process whose first instance started the process-wide threads. A
// child the host forks inherits the exit handler but none of the threads.
std::atomic<pid_t> gSharedOwner{0};
bool gEndedAtExit = false;        // the exit handler stopped the shared work (start-up lock)
bool gThreadsLeftAtExit = false;  // ... and left a thread of it running (start-up lock)
bool gSavesOnTheClock = false;    // the preferences' save timer is on this process's clock (start-up lock)

// What reads the shared state stops before what it reads: the autoload
// retry (it imports into the tree), the clock (its look carries the
// presets in memory over), then the presets' worker.
void stopProcessThreads()
{
    ProcessAutoloader::instance().stop();
    ProcessClock::instance().stop();
    PresetMemory::instance().stop();
}

void stopFramework()
{
    // Pending preference changes are written now (the clock that would
    // have saved them has stopped); a failure is reported as the delayed
    // save reports it.
    if (!flushPreferences())
        juce::Logger::writeToLog(preferencesSaveFailedMessage());
    juceTerminate();
}

// The host's calls to the editors (effEditIdle, ...) under way, those of
// this thread, and whether the process's end shut them out.
std::atomic<int> gEditorCalls{0};
std::atomic<bool> gEditorCallsShut{false};
constexpr auto kEditorCallPause = std::chrono::microseconds(100);
// How long an exit() inside a host call waits for another thread's start-up
// work, and for the clock's tick under way.
constexpr auto kStartupWaitAtExit = std::chrono::seconds(1);
constexpr int64_t kClockWaitAtExitNs = 1'000'000'000;

int& editorCallsHere()
{
    static thread_local int calls __attribute__((tls_model("initial-exec"))) = 0;
    return calls;
}

bool editorCall(VstInt32 opcode)
{
    return (opcode >= effEditGetRect && opcode <= effEditSleep) || opcode == effEditKeyDown || opcode == effEditKeyUp
        || opcode == effSetEditKnobMode || opcode == effVendorSpecific;
}

/// Enters an editor call; false once the process's end shut them out.
bool enterEditorCall()
{
    gEditorCalls.fetch_add(1);
    if (!gEditorCallsShut.load())
    {
        ++editorCallsHere();
        return true;
    }
    gEditorCalls.fetch_sub(1);
    return false;
}

void leaveEditorCall()
{
    --editorCallsHere();
    gEditorCalls.fetch_sub(1);
}

/// At the process's end: later editor calls do nothing; when asked (this
/// thread holds nothing they may wait for), the calls under way on other
/// threads end first, so that the editors can be closed.
void shutEditorCalls(bool waitForOthers)
{
    gEditorCallsShut.store(true);
    while (waitForOthers && gEditorCalls.load() != editorCallsHere())
        std::this_thread::sleep_for(kEditorCallPause);
}

/// Keeps this module mapped to the process's end: a thread of it left
/// running at an exit must not lose its code to a host's later dlclose.
void keepModuleMapped()
{
    Dl_info module{};
    if (dladdr(reinterpret_cast<void*>(&keepModuleMapped), &module) != 0 && module.dli_fname != nullptr)
        dlopen(module.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Exit handler of the process that started the shared work, registered
// after the GUI framework started, so that it runs before the plug-in's
// static objects are destroyed: with instances still open (a host that
// exits without closing them, or closes them later from its own exit
// handlers or static destructors) the process-wide threads stop here, while
// what they use is still there, and the handler returns: the host's exit
// handlers and static destructors run after it. A later last close leaves
// the shared work be. `status` is the exit's status (the C library hands it
// to the handlers it runs at exit; 0 at an unload).
void endAtExit(void*, int status)
{
    if (gSharedOwner.load() != getpid())
        return;  // a forked child that started nothing of its own
    if (startupHeldHere() > 0 || vyr::PluginThread::here() || juce::Thread::getCurrentThread() != nullptr)
    {
        // exit() on the thread in the middle of the first start or the last
        // close (the shared work half made or half taken down, the start-up
        // lock held), or on one of the plug-in's own threads or the
        // framework's, which the stop would join: nothing can stop in
        // order; the process ends here with the status asked. Every file is
        // written through a temporary: none is left partial.
        std::fflush(nullptr);
        _exit(status);
    }
    // An exit() inside a host call (a signal handler, a host callback) may
    // have left the tree lock, an engine gate or an editor's drawing held
    // on this thread, which other threads' editor calls and the framework's
    // thread may wait for.
    const bool treeHeld = treeHeldHere();
    const bool holdsNothing = !vyr::PluginWork::here() && !treeHeld;
    if (CVyr7391v::sOpenEditors.load() > 0)
        shutEditorCalls(holdsNothing);
    if (holdsNothing)
    {
        const StartupHold guard;
        if (gInstanceCount == 0 || gEndedAtExit)
            return;
        gEndedAtExit = true;
        // A look at the folders under way gives up at its next file.
        if (CVyr7391v::ptree != nullptr)
            CVyr7391v::ptree->EndReadsApart();
        stopProcessThreads();
        CVyr7391v::closeOpenEditors();
        stopFramework();
        return;
    }
    // Another thread's first start or last close holds the start-up lock
    // for a while at most, unless it waits for this thread's tree lock:
    // then nothing is stopped here.
    std::unique_lock<std::mutex> guard(startupLock(), std::defer_lock);
    const auto until = std::chrono::steady_clock::now() + kStartupWaitAtExit;
    while (!guard.try_lock())
    {
        if (std::chrono::steady_clock::now() >= until)
            return;
        std::this_thread::sleep_for(kEditorCallPause);
    }
    if (gInstanceCount == 0 || gEndedAtExit)
        return;
    gEndedAtExit = true;
    // Only what waits for nothing this thread may hold stops (a stop whose
    // own lock this thread holds is left): the clock only tries the tree
    // lock, the presets' worker gives its wait up; the autoload retry is
    // joined unless it may wait for this thread's tree lock or pass, else
    // only told to give up. The editors and the framework stay as they
    // are, and what they use stays to the end.
    vyr::ModuleStatics::keepToTheEnd();
    bool left = false;
    ProcessAutoloader& autoloader = ProcessAutoloader::instance();
    if (autoloader.lockedHere())
        left = true;
    else if (treeHeld || ProcessAutoloader::passHeldHere())
        left = autoloader.giveUp();
    else
        autoloader.stop();
    // The clock's look at the folders gives up at its next file (a stalled
    // disk); a tick may wait for a lock this thread holds (an instance's
    // start of its work, the preferences): the clock is waited for a moment
    // only.
    if (CVyr7391v::ptree != nullptr)
        CVyr7391v::ptree->EndReadsApart();
    if (ProcessClock::instance().lockedHere() || !ProcessClock::instance().stopWithin(kClockWaitAtExitNs))
        left = true;
    if (PresetMemory::instance().lockedHere())
        left = true;
    else
        PresetMemory::instance().stopWorker();
    if (left)
    {
        // What a thread left running reads stays: the last close frees
        // none of it, and the module stays mapped.
        gThreadsLeftAtExit = true;
        keepModuleMapped();
    }
    if (!flushPreferences())
        juce::Logger::writeToLog(jucePreferencesManagerImplementation::kSaveFailedMessage);
}

void registerEndAtExit()
{
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer calls a module's exit handlers with their argument
    // only; its builds keep the module loaded, and on_exit hands the status.
    on_exit([](int status, void* argument) { endAtExit(argument, status); }, nullptr);
#else
    // The handler is called with the exit's status, and runs at the module's
    // unload too when that comes first.
    __cxa_atexit(reinterpret_cast<void (*)(void*)>(reinterpret_cast<void (*)()>(&endAtExit)), nullptr, &__dso_handle);
#endif
}

// ---- fork: no lock a parent thread holds reaches the child

jucePreferencesManagerImplementation* gForkPreferences = nullptr;  // the store whose lock the fork took

// The process-wide locks a child's own instances take, in their order: a
// parent thread may hold them at the fork, so the forking thread takes them
// first (what they guard is whole at the fork) and the child makes them
// free, since the thread that took them is not the one that runs there.
// The handlers are in place from the module's load on, before any of these
// locks can first be taken; they do nothing once the module's end gave back
// its objects (ModuleStatics.h: a host thread may fork while another
// unloads the module), and hold that end off while they run.
/// Whether the forking thread waited for the makings (not when it is making
/// an instance itself: a host that forks from its callback).
thread_local bool tForkWaitedForMaking = false;

void prepareFork()
{
    vyr::ModuleStatics::forkLock().lock();
    if (vyr::ModuleStatics::released())
        return;
    tForkWaitedForMaking = makingHere() == 0;
    if (tForkWaitedForMaking)
        pthread_rwlock_wrlock(&gMaking);
    startupLock().lock();
    CVyr7391v::treeLock().lock();
    gForkPreferences = Singleton<jucePreferencesManagerImplementation>::getInstanceWithoutCreating();
    if (gForkPreferences != nullptr)
        gForkPreferences->getLock().enter();
    PluginMessages::instance().lockForFork();
    editorsLock().lock();
    // The controller maps' locks, which an audio thread holds while it maps
    // a block (it only tries them, so the fork's wait is short); in their
    // own order: client, the repository's (a last close's save holds them),
    // map.
    gControlMapClientMutex.lock();
    ControlMapRepository::lockForFork();
    gControlMapMutex.lock();
}

void parentAfterFork()
{
    if (!vyr::ModuleStatics::released())
    {
        gControlMapMutex.unlock();
        ControlMapRepository::unlockAfterFork();
        gControlMapClientMutex.unlock();
        editorsLock().unlock();
        PluginMessages::instance().unlockAfterFork();
        if (gForkPreferences != nullptr)
            gForkPreferences->getLock().exit();
        CVyr7391v::treeLock().unlock();
        startupLock().unlock();
        if (tForkWaitedForMaking)
            pthread_rwlock_unlock(&gMaking);
    }
    vyr::ModuleStatics::forkLock().unlock();
}

void childAfterFork()
{
    vyr::ModuleStatics::afterForkInChild();
    if (!vyr::ModuleStatics::released())
        CVyr7391v::afterForkInChild();
}

// The process-wide objects are made at the module's load, before any fork
// handler or instance uses them, so that its end gives them back after
// what was made later and may use them as it goes (the preferences' save
// timer on the clock). Then the fork handlers go in place.
const bool gForkHandled = [] {
    ProcessClock::instance();
    PresetMemory::instance();
    ProcessAutoloader::instance();
    PluginMessages::instance();
    openEditorInstances();
    return pthread_atfork(prepareFork, parentAfterFork, childAfterFork) == 0;
}();
}  // namespace

void CVyr7391v::afterForkInChild()
{
    sProcess = getpid();
    // Made anew with this thread's own makings only (a host that forked
    // from its callback while the plug-in made an instance).
    pthread_rwlock_init(&gMaking, nullptr);
    for (int i = 0; i < makingHere(); ++i)
        pthread_rwlock_rdlock(&gMaking);
    new (&startupLock()) std::mutex();
    new (&treeLock()) std::recursive_mutex();
    if (gForkPreferences != nullptr)
        new (const_cast<juce::CriticalSection*>(&gForkPreferences->getLock())) juce::CriticalSection();
    PluginMessages::instance().freeInChild();
    new (&editorsLock()) std::mutex();
    new (&gControlMapClientMutex) std::recursive_mutex();
    new (&gControlMapMutex) std::recursive_mutex();
    // The parent's shared work is not the child's: its threads are not
    // here, its tree and its controller maps write the parent's files. It is
    // forgotten, never joined, written or freed; the child's first instance
    // starts its own, without the GUI framework, whose thread is the
    // parent's. Nor does the module's end delete the parent's objects here
    // (the preferences' store would write the parent's pending changes).
    vyr::ModuleStatics::keepToTheEnd();
    ControlMapRepository::forgetInChild();
    openEditorInstances().clear();
    sOpenEditors.store(0);
    takeShownTree();
    gInstanceCount = 0;
    gEndedAtExit = false;
    gThreadsLeftAtExit = false;  // those threads are not here
    // The clock below forgets its clients, the save timer among them: the
    // child's first start puts a timer of its own on its own clock.
    gSavesOnTheClock = false;
    ptree = nullptr;
    sPluginSpecific = nullptr;
    ProcessAutoloader::instance().forgetAfterFork();
    ProcessClock::instance().forgetAfterFork();
    PresetMemory::instance().forgetAfterFork();
    vyr::JuceMessageThread::forgetAfterFork();
}

PresetTree* CVyr7391v::ptree = nullptr;
pid_t CVyr7391v::sProcess = getpid();
std::atomic<int> CVyr7391v::sOpenEditors{0};
PluginSpecific* CVyr7391v::sPluginSpecific = nullptr;

int CVyr7391v::instanceCount()
{
    const StartupHold guard;
    return gInstanceCount;
}

std::string CVyr7391v::getPluginDataDirectory()
{
    return PluginDataDirectory::getPath(kProductName).getFullPathName().toStdString();
}

std::string CVyr7391v::getFichierPreference()
{
    return PluginDataDirectory::getPath(kProductName)
        .getChildFile(juce::String(PluginSpecific(kProductName, kShortName).preferencesFile))
        .getFullPathName()
        .toStdString();
}

CVyr7391v::CVyr7391v(audioMasterCallback audioMaster, const PluginGui* gui)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParams)
    , fControlManager(this)
{
    const vyr::PluginWork work;
    const Making making;
    for (auto& stamp : fPendingStamp)
        stamp.store(0, std::memory_order_relaxed);
    for (auto& b : fPendingBits)
        b.store(0, std::memory_order_relaxed);

    startShared(gui);

    // Preferences store, bound to this product's file.
    Singleton<jucePreferencesManagerImplementation>::getInstance().setPreferenceFile(
        juce::File(getFichierPreference()));

    // Folder check when this is the only running session.
    {
        const std::lock_guard<std::recursive_mutex> tree(treeLock());
        if (ptree != nullptr && ptree->GetNbSessions() == 1)
            ptree->CheckRootDir();
    }

    // Editor object and programme record.
    createEditor(gui);
    initProgrammes();

    // New bank files of the autoload folder; while another process holds
    // the data folder, or another pass of this process runs, the start does
    // not wait: the process's retry takes them.
    ProcessAutoloader::instance().passAtStart();

    paramSections.push_back({0, 117, 3});
    paramSections.push_back({118, 177, 2});
    paramSections.push_back({178, 255, 2});
    paramSections.push_back({263, 264, 0});

    if (audioMaster != nullptr)
    {
        const Vyr7391vVariant& variant = vyr7391vVariant();
        setNumInputs(2);
        setNumOutputs(kNumOutputs);
        canProcessReplacing(true);
        hasVu(false);
        hasClip(false);
        canMono(true);
        programsAreChunks(true);
        isSynth(variant.synth);
        setUniqueID(variant.uniqueId);
    }

    initProcess();
    suspend();

    ReadModularControlMidi();

    // The presets are read into memory once the start-up preset has given
    // this instance its place: those a program change reaches from it first.
    loadStartupPreset();
    PresetMemory::instance().start(ptree, treeLock());
    // The threads start once the object is whole (startWork); the clock
    // calls into nothing of it until a host call asks.
    ProcessClock::instance().add(fClockClient);
}

VstIntPtr CVyr7391v::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    const ForksLetThrough forks;
    return AudioEffectX::callHost(opcode, index, value, ptr, opt);
}

void CVyr7391v::startWork()
{
    const vyr::PluginWork work;
    if (fWorkStarted.load(std::memory_order_acquire))
        return;
    const std::lock_guard<std::mutex> guard(fWorkLock);
    if (fWorkStarted.load(std::memory_order_relaxed) || fWorkEnded)
        return;
    fHandOff.start();
    fWorkStarted.store(true, std::memory_order_release);
}

int64_t CVyr7391v::clockTick(int64_t nowNs)
{
    if (fStartOwed.load(std::memory_order_relaxed))
        startWork();
    return fHandOff.idleDue(nowNs);
}

void CVyr7391v::endWork()
{
    if (inherited())
    {
        // The parent's copy: its editor's windows and its loader thread are
        // the parent's; the loader's handle is dropped unjoined.
        fWorkEnded = true;
        fHandOff.abandon();
        return;
    }
    // A host may end the plug-in with its editor open; the editor's parts
    // call back into the plug-in as they go, and the loader thread may be
    // in the middle of a load: both end while the object is whole.
    if (getEditor() != nullptr)
        getEditor()->close();
    countEditor(false);
    // No tick of the clock nor a notification of the tree reaches the
    // instance from here on, nor a start.
    ProcessClock::instance().remove(fClockClient);
    {
        const std::lock_guard<std::recursive_mutex> tree(treeLock());
        if (ptree != nullptr)
            ptree->RemovePresetTreeListener(&fTreeListener);
    }
    {
        const std::lock_guard<std::mutex> guard(fWorkLock);
        fWorkEnded = true;
    }
    fHandOff.stop();
}

void CVyr7391v::close()
{
    endWork();
}

CVyr7391v::~CVyr7391v()
{
    const vyr::PluginWork work;
    // Once more for an instance deleted without effClose.
    endWork();
    if (inherited())
    {
        // Only the copy goes: no other thread of this process uses it (the
        // engine gate may be held by the parent's audio thread), the shared
        // work is the parent's, and the editor object with its windows too.
        editor = nullptr;
        fProgrammes.reset();
        fEngineReady = false;
        fEngine.Fin();
        return;
    }
    PresetMemory::instance().dropPlace(this);
    PluginMessages::instance().release(this);  // no editor of this instance will show them: any editor does
    {
        EngineEntry entry(*this);
        fProgrammes.reset();
        fEngineReady = false;
        fEngine.Fin();
    }
    stopShared();
    // The controller-map client drops its reference with fControlManager;
    // the engine and the sound-map support follow; AudioEffect deletes the
    // editor object last.
}

void CVyr7391v::startShared(const PluginGui* gui)
{
    const StartupHold guard;
    if (ptree == nullptr)
    {
        juceInit(gui != nullptr ? gui->createDefaultLook : nullptr);
        sPluginSpecific = new PluginSpecific(kProductName, kShortName);
        sPluginSpecific->FillProductValues();
        // The controller-map configurations of the "control" folder; the
        // default one becomes this instance's.
        ControlMapRepositoryRef repository = RefCountedSingleton<ControlMapRepository>::getInstance();
        repository->init(PluginDataDirectory::getPath(kProductName).getChildFile(sPluginSpecific->controlFolder));
        if (repository->getDefault() != nullptr)
            fControlManager.client.load(repository->getDefaultName());
        ptree = new PresetTree(sPluginSpecific);
        ProcessClock::instance().start(&CVyr7391v::followOtherProcesses);
        // The preferences' delayed save comes on the clock, which sleeps
        // while nothing waits (the store outlives the instances: once).
        if (!std::exchange(gSavesOnTheClock, true))
            Singleton<jucePreferencesManagerImplementation>::getInstance().setSaveTimer(
                std::make_unique<ClockSaveTimer>());
        gEndedAtExit = false;
        if (gSharedOwner.exchange(getpid()) != getpid())
            registerEndAtExit();
    }
    ++gInstanceCount;
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    ptree->AddPresetTreeListener(&fTreeListener);
}

void CVyr7391v::stopShared()
{
    const StartupHold guard;
    if (--gInstanceCount > 0)
        return;
    gInstanceCount = 0;
    // A thread the exit handler left running (its stop would wait for what
    // the exiting thread may hold) reads the tree and the constants record:
    // they stay, the process is ending.
    if (gThreadsLeftAtExit)
        return;
    // Before the tree lock: the retry and the worker may be waiting for it.
    // Those the exit handler left (its thread may hold what they wait for)
    // are left as they are.
    if (!gEndedAtExit)
        stopProcessThreads();
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    if (ptree != nullptr)
    {
        takeShownTree();  // the names of this tree go with it
        ptree->ClearAll();
        delete ptree;
        ptree = nullptr;
    }
    delete sPluginSpecific;
    sPluginSpecific = nullptr;
    if (!gEndedAtExit)
        stopFramework();
}

// ---- host surface

VstIntPtr CVyr7391v::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    const vyr::PluginWork work;
    if (inherited() && opcode != effClose)
        return 0;
    if (editorCall(opcode))
    {
        if (!enterEditorCall())
            return 0;
        const VstIntPtr result = hostCall(opcode, index, value, ptr, opt);
        leaveEditorCall();
        return result;
    }
    return hostCall(opcode, index, value, ptr, opt);
}

VstIntPtr CVyr7391v::hostCall(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // The first dispatcher call shows that the host holds the plug-in: the
    // display update held back during construction goes out now.
    if (!fHostHoldsPlugin.exchange(true) && fDisplayUpdateOwed.exchange(false))
        AudioEffectX::updateDisplay();
    if (opcode == effEditOpen)
        fEditorThread.store(std::this_thread::get_id());
    // A host call shows the object whole: its threads start, at once
    // unless this is the audio thread.
    if (opcode == effProcessEvents || onAudioThread())
        hostCalled();
    else if (opcode != effClose)
        startWork();
    const VstIntPtr result = AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    if (opcode == effEditOpen && result != 0)
        countEditor(true);
    else if (opcode == effEditClose)
        countEditor(false);
    return result;
}

void CVyr7391v::closeOpenEditors()
{
    std::vector<CVyr7391v*> open;
    {
        const std::lock_guard<std::mutex> guard(editorsLock());
        open = openEditorInstances();
    }
    for (CVyr7391v* instance : open)
    {
        // A later effEditClose finds it closed.
        if (instance->getEditor() != nullptr)
            instance->getEditor()->close();
        instance->countEditor(false);
    }
}

void CVyr7391v::countEditor(bool open)
{
    if (fEditorOpen.exchange(open) == open)
        return;
    {
        const std::lock_guard<std::mutex> guard(editorsLock());
        auto& instances = openEditorInstances();
        if (open)
            instances.push_back(this);
        else
            instances.erase(std::remove(instances.begin(), instances.end(), this), instances.end());
    }
    if ((sOpenEditors += open ? 1 : -1) == 0)
    {
        // An editor opened later shows the tree as it is.
        const std::lock_guard<std::recursive_mutex> tree(treeLock());
        takeShownTree();
    }
}

bool CVyr7391v::updateDisplay()
{
    if (!fHostHoldsPlugin)
    {
        fDisplayUpdateOwed = true;
        return false;
    }
    return AudioEffectX::updateDisplay();
}

bool CVyr7391v::beginEdit(VstInt32 index)
{
    if (!isParameterAutomated(index) || !fHostHoldsPlugin)
        return true;
    return AudioEffectX::beginEdit(index);
}

bool CVyr7391v::endEdit(VstInt32 index)
{
    if (!isParameterAutomated(index) || !fHostHoldsPlugin)
        return true;
    return AudioEffectX::endEdit(index);
}

bool CVyr7391v::sizeWindow(VstInt32 width, VstInt32 height)
{
    return AudioEffectX::sizeWindow(width, height);
}

bool CVyr7391v::getHostVendorString(char* text)
{
    return AudioEffectX::getHostVendorString(text);
}

bool CVyr7391v::getEffectName(char* name)
{
    vst_strncpy(name, vyr7391vVariant().effectName, kVstMaxEffectNameLen);
    return true;
}

bool CVyr7391v::getProductString(char* text)
{
    vst_strncpy(text, kProductName, kVstMaxProductStrLen);
    return true;
}

bool CVyr7391v::getVendorString(char* text)
{
    vst_strncpy(text, kVendorName, kVstMaxVendorStrLen);
    return true;
}

VstInt32 CVyr7391v::getVendorVersion()
{
    return kVendorVersion;
}

VstInt32 CVyr7391v::canDo(char* text)
{
    static const char* const yes[] = {"receiveVstEvents", "receiveVstMidiEvent", "midiProgramNames", "1in2out"};
    for (const char* s : yes)
        if (std::strcmp(text, s) == 0)
            return 1;
    if (std::strcmp(text, "hasCockosViewAsConfig") == 0)
        return static_cast<VstInt32>(0xBEEF0000u);
    return -1;
}

bool CVyr7391v::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    if (index < 0 || index >= kNumOutputs)
        return false;
    std::snprintf(properties->label, sizeof properties->label, "VYR 7391 V2 % 1d", static_cast<int>(index + 1));
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool CVyr7391v::copyProgram(VstInt32 destination)
{
    // Programme 0 copied over itself.
    return destination == 0;
}

float CVyr7391v::getTestParameter(const char* name)
{
    if (name == nullptr)
        return 0.0f;
    if (std::strcmp(name, "presetsInMemory") == 0)
    {
        const PresetMemory::Reader memory;
        return memory.snapshot() != nullptr && memory.snapshot()->complete() ? 1.0f : 0.0f;
    }
    if (std::strcmp(name, "subBankInMemory") == 0)
    {
        const PresetMemory::Reader memory;
        return memory.snapshot() != nullptr && memory.snapshot()->reaches(fCurrentBank, fCurrentSubBank) ? 1.0f : 0.0f;
    }
    if (std::strcmp(name, "heldEvents") == 0)
        return static_cast<float>(fHandOff.waiting());
    if (std::strcmp(name, "silentCalls") == 0)
        return static_cast<float>(silencedCalls());
    if (std::strcmp(name, "deferredLoads") == 0)
        return static_cast<float>(fHandOff.loadsLeft());
    if (std::strcmp(name, "audioWaits") == 0)
        return static_cast<float>(fHandOff.audioWaits());
    if (std::strcmp(name, "droppedNotes") == 0)
        return static_cast<float>(fHandOff.droppedNotes());
    if (std::strcmp(name, "treeChanges") == 0)
        return ptree != nullptr ? static_cast<float>(ptree->GetChangeCount()) : 0.0f;
    return 0.0f;
}

bool CVyr7391v::setTestParameter(const char* name, float value)
{
    if (name != nullptr && std::strcmp(name, "presetsInMemory") == 0)
        PresetMemory::instance().holdBack(value < 0.5f);
    if (name != nullptr && std::strcmp(name, "readsHeld") == 0)
        fHandOff.holdReads(value >= 0.5f);
    return true;
}

float CVyr7391v::invokeFunction(const char* name, float)
{
    if (name != nullptr && std::strcmp(name, "savePreset") == 0)
        return WriteModularParameter() == 0 ? 1.0f : 0.0f;
    return 0.0f;
}

VstIntPtr CVyr7391v::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Mouse wheel forwarded by hosts that do not pass it to the editor window.
    // With the editor closed there is nothing to scroll: the event does nothing.
    if (index == vstFourCC('s', 't', 'C', 'A') && value == vstFourCC('W', 'h', 'e', 'e'))
        return editor != nullptr && editor->isOpen() && editor->onWheel(opt) ? 1 : 0;
    if (index != vstFourCC('T', 'e', 'm', 'X'))
        return 0;
    // The selector is a host float: only values that convert to an int are
    // converted (not-a-number and far-off values select nothing).
    const int selector = opt > -2.0f && opt < 26.0f ? static_cast<int>(opt) : 0x7FFF;
    switch (selector)
    {
    case 0:
        return kTemXVersion;
    case -1:
        return kTemXIdentification;
    case 25:
        if (ptr == nullptr)
            return 0;
        // Straight into the host's 32-byte buffer: the editor's text buffer
        // belongs to the GUI thread.
        vyr::copyBounded(static_cast<char*>(ptr), 32, vyr::parameterLongName(static_cast<int>(value)));
        return 1;
    default:
        return vendorSpecificTestAPI(selector, value, ptr);
    }
}

// ---- host detection

namespace {
bool hostVendorIs(CVyr7391v& plugin, const char* vendor)
{
    char text[256] = {};
    plugin.getHostVendorString(text);
    return std::strcmp(text, vendor) == 0;
}
}  // namespace

bool CVyr7391v::isRunningDXI()
{
    return hostVendorIs(*this, "FXpansion Audio");
}

bool CVyr7391v::isRunningRTAS()
{
    return hostVendorIs(*this, "ProTools");
}

bool CVyr7391v::isRunningMAS()
{
    return hostVendorIs(*this, "DigitalPerformer");
}

bool CVyr7391v::isRunningAudioUnit()
{
    return hostVendorIs(*this, "TembrixAudioUnit");
}

bool CVyr7391v::isRunningLogic()
{
    char text[256] = {};
    getHostProductString(text);
    return text[0] == '\0' || std::strncmp(text, "Logic", 5) == 0;
}

// ---- editor side

int CVyr7391v::GetEtatLed(int led)
{
    if (led == 0)
        return static_cast<int>(fEngine.GetEtatExterne());
    if (led >= 1 && led <= 3)
        return getParameter(vyr::kParamVp2Link - 1 + led) >= 0.5f ? 1 : 0;
    if (led >= 4 && led <= 19)
        return static_cast<int>(fEngine.GetPasSequenceur(led - 3));
    if (led == 20)
        return static_cast<int>(fEngine.GetClkSequenceur());
    return 0;
}

bool CVyr7391v::GetEtatMidi()
{
    return fMidiActivity.exchange(false);
}

bool CVyr7391v::setViewPosition(int64_t x, int64_t y)
{
    fViewX = x;
    fViewY = y;
    return true;
}

void CVyr7391v::getViewPosition(int64_t& x, int64_t& y) const
{
    x = fViewX;
    y = fViewY;
}

void CVyr7391v::IdleFunction()
{
    fEngine.IdleFonction();
}

void CVyr7391v::WaitControlMidi(int index)
{
    fControlManager.client.setLearntParameter(index);
}

// ---- tracking curves

namespace {
/// Curves 0..2 by number; any other number gives curve 3.
int curveNumber(long n)
{
    return n >= 0 && n < kTrackingCurveCount - 1 ? static_cast<int>(n) : kTrackingCurveCount - 1;
}
}  // namespace

float* CVyr7391v::GetCurve(int n)
{
    return getCurrentProgramme()->curves[curveNumber(n)];
}

void CVyr7391v::SetCurve(long n, const float* values)
{
    if (values == nullptr)
        return;
    const int curve = curveNumber(n);
    {
        // A reload on the audio thread copies these points; it holds the
        // flag for that copy only, so this thread waits at most that long.
        std::atomic<bool>& busy = fCurveBusy[curve];
        while (busy.exchange(true, std::memory_order_acquire))
            std::this_thread::yield();
        {
            const std::lock_guard<std::mutex> guard(fRecordLock);
            std::copy(values, values + kTrackingCurvePoints, getCurrentProgramme()->curves[curve]);
        }
        busy.store(false, std::memory_order_release);
    }
    // The reload comes after the write, so the engine ends on these points.
    setParameter(vyr::kParamReloadCurve0 + curve, 1.0f);
}

void CVyr7391v::handleControl(int index, float value)
{
    setParameter(index, value);
}
