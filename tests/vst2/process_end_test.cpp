// The plug-in at the end of its host's process, seen through the binary
// interface: every row runs a host in a child process of its own, on a data
// folder of its own, that loads the instrument (or the effect), opens
// instances and then forks a child of its own (which ends as it chooses,
// perhaps after an instance of its own) or ends itself with exit(), closing
// its last instance from an exit handler, from a static object's destructor
// or not at all; from a signal handler while it opens and closes its
// instance; on a display, with an instance's editor (and a message box of
// it) open, from another thread while the editor idles. Every process ends
// with the status it chose. Then exit() in the middle of the host's calls
// (a signal's handler, a host callback, another thread while the editor
// idles): the host's own exit handler and static destructor run too, and
// the preferences file is whole. A signal's handler that calls exit() on a
// thread caught inside the C library deadlocks there whatever the plug-in
// does: the hosts' handlers let such a signal come again a moment later. On
// a slow disk (SlowFiles.h): a fork while another thread makes the first
// instance; an exit() while the clock's look at the folders stalls.
#include "ChildStatus.h"
#include "ForkSettle.h"
#include "PluginHost.h"
#include "SlowFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <climits>
#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include "HostWindow.h"

namespace {
namespace fs = std::filesystem;
using vsthost::HostedPlugin;
using Clock = std::chrono::steady_clock;

/// A process that has not ended by then is taken for hung (a lock that a
/// thread of the parent held at the fork, a join of a thread that is not
/// there); both far above the longest seen under the sanitizers.
constexpr auto kChildLimit = std::chrono::seconds(60);
constexpr auto kHostLimit = std::chrono::seconds(180);
constexpr auto kPoll = std::chrono::milliseconds(1);
/// How long the host waits for its instances to do what the row says.
constexpr auto kSetUpLimit = std::chrono::seconds(60);
constexpr int kBlock = 512;
/// A forked child's own instance renders this many blocks.
constexpr int kChildBlocks = 64;
/// The moments of a fork after the first start, of a SIGTERM after the host
/// began its opens and closes, of an exit() from another thread after the
/// editor drew: spread over this many milliseconds.
constexpr unsigned kForkSpreadMs = 800;
constexpr unsigned kSignalSpreadMs = 400;
constexpr unsigned kExitSpreadMs = 100;
constexpr double kRate = 44100.0;
const char* const kRetryThreadName = "autoload retry";
const char* const kClockThreadName = "vyr clock";
/// Folders of the plug-in under the fixed root.
const char* const kDataFolder = "Library/Tembrix/VYR 7391 V2";
const char* const kAutoloadFolder = "Library/Preferences/vyr7391v2/autoload";
const char* const kFolderLockFile = "tree.lock";
/// The title of the editor's message box about a bank file it could not import.
const char* const kMessageTitle = "Import failed";

/// What the host's instances do when it ends or forks.
enum class Activity
{
    idle,       ///< switched on, nothing to render
    rendering,  ///< an audio thread renders all the while
    retrying,   ///< the autoload retry waits on the data folder another process holds
    told,       ///< a message about a damaged bank file waits for an editor
    editing,    ///< the first instance's editor is open and drawn in the host's window
    asking,     ///< that editor shows its message box about a damaged bank file
    starting,   ///< another thread makes the first instance from folders on a slow disk
    busyHost,   ///< another thread makes the first instance and calls back the host, which holds the lock it needs
};

/// How the host (or its forked child) ends.
enum class Ending
{
    childExits,        ///< a forked child calls exit(status)
    childQuickly,      ///< a forked child calls _exit(status)
    childExecs,        ///< a forked child runs a shell that exits with status
    childOwnInstance,  ///< a forked child makes, renders and closes an instance of its own, then exits
    atexitClose,       ///< the host's exit handler closes its instances
    staticClose,       ///< a static object's destructor closes them
    exitWithOpen,      ///< the host exits with its instances open
    signalled,         ///< the host opens and closes its one instance until a SIGTERM whose handler calls exit()
    exitElsewhere,     ///< another thread of the host calls exit() while the editor idles
};

/// What closes the host's instances at its exit, besides its ending.
enum class Closer
{
    none,
    exitHandler,   ///< the host's exit handler
    staticHolder,  ///< a static object's destructor
};

struct Row
{
    const char* label;
    int instances;
    Activity activity;
    Ending ending;
    int status;  ///< the status the forked child or the host chooses
    Closer closer = Closer::none;
    bool effect = false;  ///< the effect's module, else the instrument's
    int runs = 1;         ///< hosts run in turn, each on a fresh data folder
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.label;
}

bool onDisplay(Activity activity)
{
    return activity == Activity::editing || activity == Activity::asking;
}

bool forks(Ending ending)
{
    return ending == Ending::childExits || ending == Ending::childQuickly || ending == Ending::childExecs
        || ending == Ending::childOwnInstance;
}

const char* moduleOf(const Row& row)
{
    return row.effect ? VYR_EFFECT_SO : VYR_INSTRUMENT_SO;
}

/// What the host tells the test through its pipe before it ends.
struct Report
{
    bool ready = false;    ///< its instances were there, doing what the row says
    int childStatus = -1;  ///< the forked child's wait status; -1 when it hung
    char problem[160] = {};
};

/// Waits for a process until the limit; -1 (after killing it) when it hung.
int waitFor(pid_t pid, Clock::duration limit)
{
    return vyrtest::waitForChild(pid, limit, kPoll);
}

bool threadNamed(const std::string& name)
{
    for (const std::string& tid : vyrtest::threadIds())
    {
        std::string comm;
        std::getline(std::ifstream("/proc/self/task/" + tid + "/comm"), comm);
        if (comm == name)
            return true;
    }
    return false;
}

/// One record of a bank file: its tag, its length, its bytes.
std::string record(const std::string& tag, const std::string& payload)
{
    return tag + static_cast<char>((payload.size() >> 8) & 0xff) + static_cast<char>(payload.size() & 0xff) + payload;
}

/// A bank file that fails to import with a message for the user.
std::string damagedBankFileBytes()
{
    return record("VYR7", "0000") + record("JUNK", "x");
}

/// The user folder of presets under the data folder, and the name files
/// of its banks, sub-banks and presets.
const char* const kUserFolder = "save";
const char* const kBankNameFile = "NomPreset";
const char* const kSubBankNameFile = "NomBanque";
const char* const kPresetNameFile = "NomInstrument";
/// Banks, sub-banks in each and presets in each of those the hosts on a
/// slow disk read: a first start opens each folder and name file.
constexpr int kSlowBanks = 3;
constexpr int kSlowSubBanks = 2;
constexpr int kSlowPresets = 3;

void writeText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

/// Named banks of named sub-banks of named presets in the data folder under
/// `root`, as the plug-in lays them out.
void writeBanks(const fs::path& root)
{
    const fs::path user = root / kDataFolder / kUserFolder;
    for (int i = 0; i < kSlowBanks; ++i)
    {
        const fs::path bank = user / ("P" + std::to_string(i));
        writeText(bank / kBankNameFile, "Bank " + std::to_string(i));
        for (int j = 0; j < kSlowSubBanks; ++j)
        {
            const fs::path subBank = bank / ("B" + std::to_string(j));
            writeText(subBank / kSubBankNameFile, "Sub-bank " + std::to_string(j));
            for (int k = 0; k < kSlowPresets; ++k)
                writeText(subBank / ("I" + std::to_string(k)) / kPresetNameFile, "Preset " + std::to_string(k));
        }
    }
}

/// A bank file of one sub-bank of one preset, as the export writes it.
std::string bankFileBytes(const std::string& name)
{
    return record("VYR7", "0000") + record("BANK", name) + record("NBSB", "1") + record("SBNK", "S0")
        + record("NBPR", "1") + record("PRST", "p0") + record("NBPA", "1") + record("PARA", "WIDTH_OSC1")
        + record("PARV", "5.000000e-01");
}

// ---- the host process

/// Set in a child the host forked.
bool gForkedChild = false;
/// Set in a host whose other thread calls exit() while its main thread runs.
bool gExitElsewhere = false;
}  // namespace

#ifdef VYR_SANITIZED
// A child forked from a process with threads cannot reach what only those
// threads held (their stacks are not in it): the leak check at its exit
// would report that memory. Nor can it when another thread calls exit()
// while the main thread runs on with what it holds.
extern "C" int __lsan_is_turned_off()
{
    return gForkedChild || gExitElsewhere ? 1 : 0;
}
#endif

namespace {

/// The host's instances: reachable to the process's very end, whatever
/// ends it, as a host's own objects are.
std::vector<std::unique_ptr<HostedPlugin>>* gInstances = nullptr;
/// The first instance's editor is open in the host's window.
bool gEditorOpen = false;
/// The host's window, kept to the process's end as a host's own window is.
vyrtest::HostWindow* gHostWindow = nullptr;

void closeInstances()
{
    if (gInstances == nullptr)
        return;
    if (gEditorOpen)
    {
        gInstances->front()->dispatch(effEditClose);  // the host's window goes first, as hosts do
        gEditorOpen = false;
    }
    gInstances->clear();  // effClose, the last one last
}

/// The first mapped top-level window named title, 0 when none.
unsigned long windowNamed(const std::string& title)
{
    const std::string command = "xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr)
        return 0;
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    pclose(out);
    return read ? std::strtoul(line, nullptr, 10) : 0;
}

/// Opens the first instance's editor in a window of the host's and idles it
/// until it has drawn, or, when asked, until its message box has.
const char* openEditor(HostedPlugin& plugin, bool withMessage)
{
    ERect* rect = nullptr;
    plugin.dispatch(effEditGetRect, 0, 0, &rect);
    if (rect == nullptr)
        return "the editor has no size";
    auto* window = gHostWindow = new vyrtest::HostWindow(rect->right - rect->left, rect->bottom - rect->top);
    if (window->dpy == nullptr)
        return "no display";
    if (plugin.dispatch(effEditOpen, 0, 0, window->handle()) == 0)
        return "the editor did not open";
    gEditorOpen = true;
    const auto idle = [&plugin] { plugin.dispatch(effEditIdle); };
    // The box, shown by the editor's idle, may cover the editor before it
    // has drawn: then the box is what is waited for.
    if (withMessage)
        return vyrtest::pumpUntil(
                   [&] {
                       const unsigned long box = windowNamed(kMessageTitle);
                       return box != 0 && vyrtest::showsPicture(window->dpy, box);
                   },
                   idle)
            ? nullptr
            : "the editor's message box did not draw";
    if (!vyrtest::pumpUntil([&] { return window->child() != 0 && vyrtest::showsPicture(window->dpy, window->child()); },
                            idle))
        return "the editor did not draw";
    return nullptr;
}

/// A host's static object that closes the instances as the process ends.
struct ClosesAtTheEnd
{
    ~ClosesAtTheEnd() { closeInstances(); }
};

/// Renders on its own thread, as a host's audio thread does, until stopped.
class AudioThread
{
public:
    explicit AudioThread(HostedPlugin& plugin)
        : thread_([this, &plugin] { run(plugin); })
    {}
    ~AudioThread() { stop(); }
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    bool rendered() const { return calls_.load() > 0; }
    /// Its thread's id once it rendered.
    pid_t tid() const { return tid_.load(); }

private:
    void run(HostedPlugin& plugin)
    {
        tid_ = gettid();
        std::vector<std::vector<float>> buffers(4, std::vector<float>(kBlock));
        float* inputs[] = {buffers[0].data(), buffers[1].data()};
        float* outputs[] = {buffers[2].data(), buffers[3].data()};
        AEffect* effect = plugin.effect();
        while (!stop_)
        {
            effect->processReplacing(effect, inputs, outputs, kBlock);
            ++calls_;
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<long> calls_{0};
    std::atomic<pid_t> tid_{0};
    std::thread thread_;
};

void tell(int pipe, const Report& report)
{
    const bool written = write(pipe, &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    (void)written;  // a test that reads nothing fails on its own
}

/// A forked child's own instance: made, switched on, rendering a while,
/// closed; the row's status, or 92 when it did not load.
int ownInstance(const Row& row)
{
    std::string error;
    auto plugin = HostedPlugin::load(moduleOf(row), error);
    if (plugin == nullptr)
        return 92;
    plugin->start(kRate, kBlock);
    std::vector<std::vector<float>> buffers(4, std::vector<float>(kBlock));
    float* inputs[] = {buffers[0].data(), buffers[1].data()};
    float* outputs[] = {buffers[2].data(), buffers[3].data()};
    AEffect* effect = plugin->effect();
    for (int i = 0; i < kChildBlocks; ++i)
        effect->processReplacing(effect, inputs, outputs, kBlock);
    plugin.reset();
    return row.status;
}

/// Each open of the thread that makes the first instance on a slow disk
/// takes this much longer; the fork comes this long at most after its first.
constexpr auto kSlowOpen = std::chrono::milliseconds(4);
constexpr unsigned kStartForkSpreadMs = 150;

/// Another thread of the host makes its first instance from the folders of
/// a slow disk, and the main thread forks at a moment of that start (the
/// fork waits for nothing else); the child makes, renders and closes an
/// instance of its own.
int forkInAFirstStart(const Row& row, int pipe)
{
    Report report;
    writeBanks(std::getenv("VYR7391_ROOT"));
    gInstances = new std::vector<std::unique_ptr<HostedPlugin>>;
    std::unique_ptr<HostedPlugin> made;
    std::string error;
    std::thread maker([&] {
        slowfiles::slowThisThread(kSlowOpen);
        made = HostedPlugin::load(moduleOf(row), error);
        if (made != nullptr)
            made->start(kRate, kBlock);
        slowfiles::slowThisThread({});
    });
    // The module opens no file of its own before the instance's creation
    // (the dynamic loader's opens are not the C library's).
    const auto until = Clock::now() + kSetUpLimit;
    while (slowfiles::slowedCalls() == 0 && Clock::now() < until)
        std::this_thread::sleep_for(kPoll);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::random_device()() % kStartForkSpreadMs));
    vyrtest::settleAllocatorBeforeFork(0, kSetUpLimit);
    const pid_t child = fork();
    if (child == 0)
    {
        gForkedChild = true;
        std::exit(ownInstance(row));
    }
    report.childStatus = child > 0 ? waitFor(child, kChildLimit) : -1;
    maker.join();
    if (made == nullptr)
        std::snprintf(report.problem, sizeof report.problem, "the host's instance did not load: %s", error.c_str());
    report.ready = made != nullptr && child > 0;
    tell(pipe, report);
    gInstances->push_back(std::move(made));
    closeInstances();
    return 0;
}

/// The host's own lock, which its callback takes (a host's model of its
/// plug-ins, say); the main thread holds it while it forks.
std::mutex gHostBusy;
std::atomic<bool> gCallbackWaits{false};

void waitForTheHostsLock(VstInt32 opcode)
{
    // The entry point asks the version before any instance is being made.
    if (opcode == audioMasterVersion)
        return;
    gCallbackWaits = true;
    const std::lock_guard<std::mutex> busy(gHostBusy);
}

/// Another thread of the host makes its first instance, and its first call
/// back into the host waits for a lock the host's main thread holds while
/// it forks; the child makes, renders and closes an instance of its own.
int forkHoldingWhatACallbackWaitsFor(const Row& row, int pipe)
{
    Report report;
    writeBanks(std::getenv("VYR7391_ROOT"));
    gInstances = new std::vector<std::unique_ptr<HostedPlugin>>;
    std::unique_ptr<HostedPlugin> made;
    std::string error;
    std::unique_lock<std::mutex> busy(gHostBusy);
    vsthost::setCallbackHook(waitForTheHostsLock);
    std::thread maker([&] {
        made = HostedPlugin::load(moduleOf(row), error);
        if (made != nullptr)
            made->start(kRate, kBlock);
    });
    const auto until = Clock::now() + kSetUpLimit;
    while (!gCallbackWaits && Clock::now() < until)
        std::this_thread::sleep_for(kPoll);
    const pid_t child = fork();
    if (child == 0)
    {
        gForkedChild = true;
        vsthost::setCallbackHook(nullptr);
        busy.unlock();
        std::exit(ownInstance(row));
    }
    vsthost::setCallbackHook(nullptr);
    busy.unlock();
    report.childStatus = child > 0 ? waitFor(child, kChildLimit) : -1;
    maker.join();
    if (made == nullptr)
        std::snprintf(report.problem, sizeof report.problem, "the host's instance did not load: %s", error.c_str());
    else if (!gCallbackWaits)
        std::snprintf(report.problem, sizeof report.problem, "the making never called the host back");
    report.ready = made != nullptr && child > 0 && gCallbackWaits;
    tell(pipe, report);
    gInstances->push_back(std::move(made));
    closeInstances();
    return 0;
}

/// The status a SIGTERM ends the host with.
int gSignalledStatus = 0;

/// Has SIGTERM call exit(gSignalledStatus) (see exitOnSignal below).
void exitOnSignals();

/// A script host that opens and closes its one instance over and over (each
/// open the process's first, each close its last) until SIGTERM, whose
/// handler calls exit(), as such hosts end on Ctrl-C. The module stays
/// loaded, as a host keeps it.
int openAndCloseUntilSignalled(const Row& row, int pipe)
{
    Report report;
    if (dlopen(moduleOf(row), RTLD_NOW | RTLD_LOCAL) == nullptr)
    {
        std::snprintf(report.problem, sizeof report.problem, "the module did not load");
        tell(pipe, report);
        return 90;
    }
    gSignalledStatus = row.status;
    exitOnSignals();
    report.ready = true;
    tell(pipe, report);
    for (;;)
    {
        std::string error;
        auto plugin = HostedPlugin::load(moduleOf(row), error);
        if (plugin == nullptr)
            return 92;
        plugin->start(kRate, kBlock);
        plugin.reset();
    }
}

/// The host's main thread idles the editor while another thread of the
/// host calls exit(status) a moment later (a host's worker, a watchdog).
[[noreturn]] void idleUntilExitElsewhere(HostedPlugin& plugin, int status)
{
    gExitElsewhere = true;
    const auto delay = std::chrono::milliseconds(std::random_device()() % kExitSpreadMs);
    std::thread([delay, status] {
        std::this_thread::sleep_for(delay);
        std::exit(status);
    }).detach();
    // Only the editor's idle: the host's own X calls after the exit began
    // would meet the window system's library as its exit leaves it.
    for (;;)
        plugin.dispatch(effEditIdle);
}

/// The host: returns the status it ends with, or never returns (exit).
int host(const Row& row, int pipe)
{
    Report report;
    const auto fail = [&](const char* what) {
        std::snprintf(report.problem, sizeof report.problem, "%s", what);
        tell(pipe, report);
        return 90;
    };
    // What ends the process is in place before the plug-in is loaded, as a
    // host's exit handlers and static objects are.
    if ((row.ending == Ending::atexitClose || row.closer == Closer::exitHandler) && std::atexit(closeInstances) != 0)
        return fail("atexit refused");
    if (row.ending == Ending::staticClose || row.closer == Closer::staticHolder)
    {
        static ClosesAtTheEnd closer;
    }
    if (row.ending == Ending::signalled)
        return openAndCloseUntilSignalled(row, pipe);
    if (row.activity == Activity::starting)
        return forkInAFirstStart(row, pipe);
    if (row.activity == Activity::busyHost)
        return forkHoldingWhatACallbackWaitsFor(row, pipe);
    gInstances = new std::vector<std::unique_ptr<HostedPlugin>>;
    for (int i = 0; i < row.instances; ++i)
    {
        std::string error;
        auto plugin = HostedPlugin::load(moduleOf(row), error);
        if (plugin == nullptr)
            return fail(error.c_str());
        plugin->start(kRate, kBlock);
        gInstances->push_back(std::move(plugin));
    }
    std::unique_ptr<AudioThread> audio;
    if (row.activity == Activity::rendering)
    {
        audio = std::make_unique<AudioThread>(*gInstances->front());
        const auto until = Clock::now() + kSetUpLimit;
        while (!audio->rendered() && Clock::now() < until)
            std::this_thread::sleep_for(kPoll);
    }
    if (row.activity == Activity::retrying)
    {
        const auto until = Clock::now() + kSetUpLimit;
        while (!threadNamed(kRetryThreadName) && Clock::now() < until)
            std::this_thread::sleep_for(kPoll);
        if (!threadNamed(kRetryThreadName))
            return fail("no autoload retry waits");
    }
    if (onDisplay(row.activity))
    {
        if (const char* problem = openEditor(*gInstances->front(), row.activity == Activity::asking))
            return fail(problem);
    }
    report.ready = true;
    if (row.ending == Ending::exitElsewhere)
    {
        tell(pipe, report);
        idleUntilExitElsewhere(*gInstances->front(), row.status);
    }
    if (!forks(row.ending))
    {
        tell(pipe, report);
        std::exit(row.status);
    }
    if (row.ending == Ending::childOwnInstance)
    {
        // Right after the first start, while the parent's threads read the
        // folders, save the preferences and read the presets into memory.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::random_device()() % kForkSpreadMs));
    }

    vyrtest::settleAllocatorBeforeFork(audio != nullptr ? audio->tid() : 0, kSetUpLimit);
    const pid_t child = fork();
    if (child == 0)
    {
        gForkedChild = true;
        if (row.ending == Ending::childQuickly)
            _exit(row.status);
        if (row.ending == Ending::childOwnInstance)
            std::exit(ownInstance(row));
        if (row.ending == Ending::childExecs)
        {
            const std::string command = "exit " + std::to_string(row.status);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(91);
        }
        std::exit(row.status);
    }
    if (child < 0)
        return fail("fork failed");
    report.childStatus = waitFor(child, kChildLimit);
    tell(pipe, report);
    // The host goes on and ends as a host does.
    audio.reset();
    closeInstances();
    return 0;
}

// ---- the test

class ProcessEnd : public ::testing::TestWithParam<Row>
{};

/// One host of the row on a data folder of its own: empty when every
/// process ended with its status, else what went wrong.
std::string runHost(const Row& row, const fs::path& root)
{
    // Another process holds the data folder while a bank file waits in the
    // autoload folder: the start leaves the import to the process's retry.
    int heldFolder = -1;
    if (row.activity == Activity::told || row.activity == Activity::asking)
    {
        fs::create_directories(root / kAutoloadFolder);
        std::ofstream(root / kAutoloadFolder / "damaged.vyrbank2", std::ios::binary) << damagedBankFileBytes();
    }
    if (row.activity == Activity::retrying)
    {
        fs::create_directories(root / kDataFolder);
        fs::create_directories(root / kAutoloadFolder);
        std::ofstream(root / kAutoloadFolder / "late.vyrbank2", std::ios::binary) << bankFileBytes("Late");
        heldFolder = open((root / kDataFolder / kFolderLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (heldFolder < 0 || flock(heldFolder, LOCK_EX | LOCK_NB) != 0)
            return "the data folder could not be held";
    }

    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        if (heldFolder >= 0)
            close(heldFolder);  // the lock stays with the test's descriptor
        for (const char* name : {"VYR7391_ROOT", "HOME"})
            setenv(name, root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        std::exit(host(row, fds[1]));
    }
    close(fds[1]);
    if (pid < 0)
        return "fork failed";
    Report report;
    const bool told = read(fds[0], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    std::string signalled;
    if (row.ending == Ending::signalled && told && report.ready)
    {
        // At a random point of the host's opens and closes.
        const auto delay = std::chrono::milliseconds(std::random_device()() % kSignalSpreadMs);
        std::this_thread::sleep_for(delay);
        kill(pid, SIGTERM);
        signalled = " (SIGTERM " + std::to_string(delay.count()) + " ms after its start)";
    }
    const int hostStatus = waitFor(pid, row.ending == Ending::signalled ? kChildLimit : kHostLimit);
    close(fds[0]);
    if (heldFolder >= 0)
        close(heldFolder);

    if (!told)
        return "the host told nothing; it ended with " + vyrtest::describeStatus(hostStatus) + signalled;
    if (!report.ready)
        return report.problem;
    if (forks(row.ending))
    {
        if (!WIFEXITED(report.childStatus) || WEXITSTATUS(report.childStatus) != row.status)
            return "the forked child ended with " + vyrtest::describeStatus(report.childStatus) + ", not exit status "
                + std::to_string(row.status);
        if (!WIFEXITED(hostStatus) || WEXITSTATUS(hostStatus) != 0)
            return "the host ended with " + vyrtest::describeStatus(hostStatus);
    }
    else if (!WIFEXITED(hostStatus) || WEXITSTATUS(hostStatus) != row.status)
    {
        return "the host ended with " + vyrtest::describeStatus(hostStatus) + ", not exit status "
            + std::to_string(row.status) + signalled;
    }
    return {};
}

TEST_P(ProcessEnd, EveryProcessEndsWithItsOwnStatus)
{
    const Row& row = GetParam();
    if (onDisplay(row.activity))
    {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "no display: run under tools/with-display.sh";
        XCloseDisplay(display);
    }
    // The fork comes while the host's other thread works: that sanitizer's
    // allocator, which takes none of its locks at a fork, may leave the
    // child one held.
    if (row.activity == Activity::starting && vyrtest::kAllocatorLocksInheritedHeld)
        GTEST_SKIP() << "a fork beside a working thread, under the address sanitizer's allocator";
    const char* testRoot = std::getenv("VYR7391_ROOT");
    ASSERT_NE(testRoot, nullptr);
    int failed = 0;
    for (int run = 0; run < row.runs; ++run)
    {
        std::string rootName = std::string(testRoot) + "/host-XXXXXX";
        ASSERT_NE(mkdtemp(rootName.data()), nullptr);
        const fs::path root = rootName;
        const std::string problem = runHost(row, root);
        if (!problem.empty())
        {
            ++failed;
            ADD_FAILURE() << "run " << run + 1 << " of " << row.runs << ": " << problem;
        }
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    EXPECT_EQ(failed, 0) << "of " << row.runs << " runs";
}

std::string rowName(const ::testing::TestParamInfo<Row>& info)
{
    return info.param.label;
}

// A host holding instances forks a helper (a render worker, a watchdog, a
// crash reporter) that never loads anything itself.
const Row kForkedChildren[] = {
    {"OneIdle", 1, Activity::idle, Ending::childExits, 0},
    {"EightIdle", 8, Activity::idle, Ending::childExits, 0},
    {"OneRendering", 1, Activity::rendering, Ending::childExits, 0},
    {"EightRendering", 8, Activity::rendering, Ending::childExits, 0},
    {"OneWhileTheRetryWaits", 1, Activity::retrying, Ending::childExits, 0},
    {"EightWhileTheRetryWaits", 8, Activity::retrying, Ending::childExits, 0},
    {"ExitsWithItsOwnStatus", 8, Activity::rendering, Ending::childExits, 3},
    {"EndsWithoutExitHandlers", 8, Activity::rendering, Ending::childQuickly, 4},
    {"RunsAnotherProgram", 8, Activity::rendering, Ending::childExecs, 5},
};
INSTANTIATE_TEST_SUITE_P(ForkedChild, ProcessEnd, ::testing::ValuesIn(kForkedChildren), rowName);

// A host that closes its instances at its exit (its exit handler, a static
// holder of its plug-ins) forks a helper: the helper's exit runs the close it
// inherited, on the parent's copies, of both plug-ins.
const Row kChildrenOfClosingHosts[] = {
    {"ExitHandlerCloses", 1, Activity::idle, Ending::childExits, 0, Closer::exitHandler},
    {"ExitHandlerClosesEightRendering", 8, Activity::rendering, Ending::childExits, 0, Closer::exitHandler},
    {"StaticHolderCloses", 1, Activity::idle, Ending::childExits, 0, Closer::staticHolder},
    {"StaticHolderClosesEightRendering", 8, Activity::rendering, Ending::childExits, 0, Closer::staticHolder},
    {"EffectExitHandlerCloses", 1, Activity::idle, Ending::childExits, 0, Closer::exitHandler, true},
    {"EffectExitHandlerClosesEightRendering", 8, Activity::rendering, Ending::childExits, 0, Closer::exitHandler, true},
    {"EffectStaticHolderCloses", 1, Activity::idle, Ending::childExits, 0, Closer::staticHolder, true},
    {"EffectStaticHolderClosesEightRendering", 8, Activity::rendering, Ending::childExits, 0, Closer::staticHolder,
     true},
};
INSTANTIATE_TEST_SUITE_P(ChildOfAClosingHost, ProcessEnd, ::testing::ValuesIn(kChildrenOfClosingHosts), rowName);

// A child forked at a random moment of the second after the host's first
// start in a fresh data folder (its threads read the folders, save the
// preferences, read the presets) makes, renders and closes an instance of
// its own; one child a host, 50 hosts a row.
const Row kChildrensOwnInstances[] = {
    {"AfterAFirstStart", 1, Activity::idle, Ending::childOwnInstance, 0, Closer::none, false, 50},
    {"EffectAfterAFirstStart", 1, Activity::idle, Ending::childOwnInstance, 0, Closer::none, true, 50},
    {"BesideRenderingCopiesClosedAtItsExit", 1, Activity::rendering, Ending::childOwnInstance, 6, Closer::exitHandler,
     false, 10},
};
INSTANTIATE_TEST_SUITE_P(ChildsOwnInstance, ProcessEnd, ::testing::ValuesIn(kChildrensOwnInstances), rowName);

// The same while another thread of the host makes its first instance from
// the folders of a slow disk: the fork comes in the middle of that start.
const Row kChildrenOfAFirstStart[] = {
    {"DuringAFirstStart", 0, Activity::starting, Ending::childOwnInstance, 0, Closer::none, false, 4},
    {"EffectDuringAFirstStart", 0, Activity::starting, Ending::childOwnInstance, 0, Closer::none, true, 4},
    // The fork comes while that start waits in a call back into the host
    // for a lock the forking thread holds.
    {"WhileAFirstStartCallsABusyHost", 0, Activity::busyHost, Ending::childOwnInstance, 0, Closer::none, false, 2},
    {"EffectWhileAFirstStartCallsABusyHost", 0, Activity::busyHost, Ending::childOwnInstance, 0, Closer::none, true, 2},
};
INSTANTIATE_TEST_SUITE_P(ForkedChildOf, ProcessEnd, ::testing::ValuesIn(kChildrenOfAFirstStart), rowName);

// A script host opens and closes its instance (each open the process's
// first, each close its last) until a SIGTERM whose handler calls exit(),
// at a random point; 30 hosts a row.
const Row kSignalledHosts[] = {
    {"OpensAndCloses", 0, Activity::idle, Ending::signalled, 3, Closer::none, false, 30},
    {"EffectOpensAndCloses", 0, Activity::idle, Ending::signalled, 3, Closer::none, true, 30},
};
INSTANTIATE_TEST_SUITE_P(Signalled, ProcessEnd, ::testing::ValuesIn(kSignalledHosts), rowName);

// A host ends its process on a first start in a fresh data folder: its
// instances closed from its own exit handler or a static object's
// destructor (as script hosts do), or left open.
const Row kHostExits[] = {
    {"LastCloseFromAnExitHandler", 1, Activity::idle, Ending::atexitClose, 0},
    {"LastCloseFromAStaticDestructor", 1, Activity::idle, Ending::staticClose, 0},
    {"EightClosedFromAnExitHandler", 8, Activity::idle, Ending::atexitClose, 0},
    {"LastCloseWithAMessageWaiting", 1, Activity::told, Ending::atexitClose, 0},
    {"OneLeftOpen", 1, Activity::idle, Ending::exitWithOpen, 0},
    {"EightLeftOpen", 8, Activity::idle, Ending::exitWithOpen, 0},
    {"LeftOpenWithItsOwnStatus", 1, Activity::idle, Ending::exitWithOpen, 6},
};
INSTANTIATE_TEST_SUITE_P(HostExit, ProcessEnd, ::testing::ValuesIn(kHostExits), rowName);

// The same ends with the editor open in the host's window (hosts quit with
// editors open), or its message box up; on a display, else skipped.
const Row kEditorAtExit[] = {
    {"EditorLeftOpen", 1, Activity::editing, Ending::exitWithOpen, 0},
    {"EditorLeftOpenBesideOthers", 4, Activity::editing, Ending::exitWithOpen, 7},
    {"EditorClosedFromAnExitHandler", 1, Activity::editing, Ending::atexitClose, 0},
    {"EditorClosedFromAStaticDestructor", 1, Activity::editing, Ending::staticClose, 0},
    {"MessageBoxLeftOpen", 1, Activity::asking, Ending::exitWithOpen, 0},
    {"MessageBoxClosedFromAnExitHandler", 1, Activity::asking, Ending::atexitClose, 0},
    {"MessageBoxClosedFromAStaticDestructor", 1, Activity::asking, Ending::staticClose, 0},
    {"ForkedWhileEditing", 1, Activity::editing, Ending::childExits, 0},
    // Another thread of the host calls exit() while its main thread idles
    // the editor; 30 hosts a row.
    {"ExitFromAnotherThreadWhileItIdles", 1, Activity::editing, Ending::exitElsewhere, 0, Closer::none, false, 30},
    {"EffectExitFromAnotherThreadWhileItIdles", 1, Activity::editing, Ending::exitElsewhere, 0, Closer::none, true, 30},
};
INSTANTIATE_TEST_SUITE_P(EditorAtExit, ProcessEnd, ::testing::ValuesIn(kEditorAtExit), rowName);

// ---- exit() in the middle of the host's calls

/// What the host does when exit() comes.
enum class Busy
{
    names,          ///< loops over the parameters' names, displays and values; SIGTERM
    chunks,         ///< loads chunks; SIGTERM
    firstStart,     ///< makes its first instance and names its parameters; SIGTERM early in it
    editorAudio,    ///< idles the editor while an audio thread renders; SIGTERM
    idleExit,       ///< the same; another thread calls exit() once the main thread is inside an idle
    callback,       ///< its callback calls exit() inside a call of the main thread
    callbackForks,  ///< the same while another thread of the host forks again and again
    audioCallback,  ///< its callback calls exit() inside a render of its audio thread
    stalledLook,    ///< names as above while the clock's look at the folders stalls on the disk; SIGTERM
};

struct MidCallRow
{
    const char* label;
    Busy busy;
    bool effect = false;
    int runs = 20;
};

void PrintTo(const MidCallRow& row, std::ostream* os)
{
    *os << row.label;
}

/// The status every mid-call exit asks for.
constexpr int kMidCallStatus = 9;
/// Hosts run at once, each a process of its own.
constexpr int kHostsAtOnce = 6;
/// The SIGTERM comes this long after the host is busy, at random; early in
/// a first start, within this long of its beginning.
constexpr unsigned kBusySpreadMs = 300;
constexpr unsigned kFirstStartSpreadMs = 250;
/// Forks the forking thread makes before the callback may exit.
constexpr int kForksFirst = 20;
/// Files the host's exit handler and static destructor make in its root.
const char* const kAtExitMarker = "host-exit-handler-ran";
const char* const kStaticMarker = "host-static-destructor-ran";
/// The preferences file under the data folder.
const char* const kPreferencesFile = "VYR 7391 V2.prefs";
/// What the host that closes its instance under a stalled look writes in
/// its root: how many files and folders the clock opened after that close,
/// and on a second line whether the look stalled at the close.
const char* const kClockOpensFile = "clock-opens-after-the-last-close";
const char* const kStalledAtTheClose = "stalled";

char gAtExitPath[PATH_MAX] = {};
char gStaticPath[PATH_MAX] = {};
/// The host's callback calls exit() once armed, on the thread chosen.
std::atomic<bool> gCallbackExits{false};
std::atomic<bool> gCallbackExitsOnAudio{false};
thread_local bool tAudioThread = false;

void mark(const char* path)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
}

/// A host's static object, made before the plug-in is loaded.
struct HostStatic
{
    ~HostStatic() { mark(gStaticPath); }
};

/// The instance the host's exit handler closes under the stalled look.
HostedPlugin* gClosedAtExit = nullptr;
char gClockOpensPath[PATH_MAX] = {};

/// The host's exit handler: closes its instance (the last), then the
/// stalled file read of the clock's look goes on; what the clock opens from
/// then on until its thread ends is written down, and whether the look
/// still stalled at the close (an exit() that came outside the host's
/// calls waits for the clock instead).
void closeUnderTheStalledLook()
{
    if (gClosedAtExit == nullptr)
        return;
    const bool stalled = slowfiles::stalled();
    gClosedAtExit->close();
    slowfiles::startCounting();
    slowfiles::letGo();
    const auto until = Clock::now() + kSetUpLimit;
    while (threadNamed(kClockThreadName) && Clock::now() < until)
        std::this_thread::sleep_for(kPoll);
    std::ofstream(gClockOpensPath) << slowfiles::counted() << (threadNamed(kClockThreadName) ? "+ (still running)" : "")
                                   << "\n"
                                   << (stalled ? kStalledAtTheClose : "");
}

/// As another process's edit of the folders leaves it: a new stamp in the
/// folders' lock file.
void renewStamp(const fs::path& root)
{
    const fs::path lockFile = root / kDataFolder / kFolderLockFile;
    unsigned long long stamp = 0;
    std::ifstream(lockFile) >> stamp;
    char text[32] = {};
    std::snprintf(text, sizeof text, "%020llu\n", stamp + 1);
    std::ofstream(lockFile, std::ios::binary) << text;
}

/// The executable code of the C library, the dynamic loader and a
/// sanitizer's runtime. A signal's handler that calls exit() on a thread
/// interrupted there (in the allocator holding its lock, in the middle of a
/// module's load) deadlocks in the C library's own exit path,
/// whatever a plug-in does: such a signal comes again a moment later. But a
/// signal a mask held back is delivered as the call that lets it through
/// returns: that moment is its caller's.
struct CodeRange
{
    uintptr_t from = 0;
    uintptr_t to = 0;
};
constexpr int kMaxCodeRanges = 16;
CodeRange gLibraryCode[kMaxCodeRanges];
int gLibraryRanges = 0;
CodeRange gMaskCode[2];
constexpr suseconds_t kSignalAgainUs = 1000;

void findLibraryCode()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line) && gLibraryRanges < kMaxCodeRanges)
    {
        unsigned long from = 0;
        unsigned long to = 0;
        char permissions[8] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %7s", &from, &to, permissions) != 3 || permissions[2] != 'x')
            continue;
        for (const char* library : {"/libc.so", "/ld-linux", "/libasan.so", "/libtsan.so", "/libubsan.so"})
            if (line.find(library) != std::string::npos)
                gLibraryCode[gLibraryRanges++] = {from, to};
    }
    int n = 0;
    for (const char* function : {"pthread_sigmask", "sigprocmask"})
    {
        Dl_info info{};
        ElfW(Sym)* symbol = nullptr;
        void* address = dlsym(RTLD_DEFAULT, function);
        if (address != nullptr && dladdr1(address, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) != 0
            && symbol != nullptr)
            gMaskCode[n] = {reinterpret_cast<uintptr_t>(address),
                            reinterpret_cast<uintptr_t>(address) + symbol->st_size};
        ++n;
    }
}

bool interruptedInLibrary(void* context)
{
#if defined(__x86_64__)
    const auto pc = static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    const auto pc = static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    const uintptr_t pc = 0;
#endif
    for (const CodeRange& mask : gMaskCode)
        if (pc >= mask.from && pc < mask.to)
            return false;
    for (int i = 0; i < gLibraryRanges; ++i)
        if (pc >= gLibraryCode[i].from && pc < gLibraryCode[i].to)
            return true;
    return false;
}

/// The host's SIGTERM handler: exit() at once, unless the thread was in the
/// C library.
void exitOnSignal(int, siginfo_t*, void* context)
{
    static std::atomic<bool> exiting{false};
    if (exiting.load())
        return;
    if (interruptedInLibrary(context))
    {
        itimerval again{};
        again.it_value.tv_usec = kSignalAgainUs;
        setitimer(ITIMER_REAL, &again, nullptr);
        return;
    }
    exiting = true;
    std::exit(gSignalledStatus);
}

void exitOnSignals()
{
    findLibraryCode();
    struct sigaction action = {};
    action.sa_flags = SA_SIGINFO;
    action.sa_sigaction = exitOnSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGALRM);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGALRM, &action, nullptr);
}

VstIntPtr exitingCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (gCallbackExits.load() && tAudioThread == gCallbackExitsOnAudio.load())
        std::exit(kMidCallStatus);
    return 0;
}

/// The module loaded through its entry point with the callback above.
AEffect* loadWithExitingCallback(const char* module)
{
    void* handle = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return nullptr;
    using Entry = AEffect* (*)(audioMasterCallback);
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "VSTPluginMain"));
    AEffect* effect = entry != nullptr ? entry(exitingCallback) : nullptr;
    if (effect == nullptr)
        return nullptr;
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    effect->dispatcher(effect, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    effect->dispatcher(effect, effStartProcess, 0, 0, nullptr, 0.0f);
    return effect;
}

/// Renders forever on a thread of the host's, marked as its audio thread.
void renderForever(AEffect* effect)
{
    std::thread([effect] {
        tAudioThread = true;
        std::vector<std::vector<float>> buffers(4, std::vector<float>(kBlock));
        float* inputs[] = {buffers[0].data(), buffers[1].data()};
        float* outputs[] = {buffers[2].data(), buffers[3].data()};
        for (;;)
            effect->processReplacing(effect, inputs, outputs, kBlock);
    }).detach();
}

/// Forks again and again from a thread of its own, each child ending at
/// once, and returns once kForksFirst were made.
void forkForever()
{
    static std::atomic<int> forks{0};
    std::thread([] {
        for (;;)
        {
            const pid_t child = fork();
            if (child == 0)
                _exit(0);
            if (child > 0 && waitpid(child, nullptr, 0) == child)
                forks.fetch_add(1);
        }
    }).detach();
    const auto until = std::chrono::steady_clock::now() + kSetUpLimit;
    while (forks.load() < kForksFirst && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(kPoll);
}

/// The host: never returns. What ends it (a SIGTERM's handler, its
/// callback, another thread) calls exit(kMidCallStatus).
[[noreturn]] void midCallHost(const MidCallRow& row, int pipe)
{
    Report report;
    const auto fail = [&](const char* what) {
        std::snprintf(report.problem, sizeof report.problem, "%s", what);
        tell(pipe, report);
        _exit(90);
    };
    const char* root = std::getenv("VYR7391_ROOT");
    std::snprintf(gAtExitPath, sizeof gAtExitPath, "%s/%s", root, kAtExitMarker);
    std::snprintf(gStaticPath, sizeof gStaticPath, "%s/%s", root, kStaticMarker);
    // The host's exit handler and static object, before the plug-in is loaded.
    if (std::atexit([] { mark(gAtExitPath); }) != 0)
        fail("atexit refused");
    if (row.busy == Busy::stalledLook)
    {
        writeBanks(root);
        std::snprintf(gClockOpensPath, sizeof gClockOpensPath, "%s/%s", root, kClockOpensFile);
        if (std::atexit(closeUnderTheStalledLook) != 0)
            fail("atexit refused");
    }
    static HostStatic holder;
    gSignalledStatus = kMidCallStatus;
    exitOnSignals();
    const char* module = row.effect ? VYR_EFFECT_SO : VYR_INSTRUMENT_SO;

    if (row.busy == Busy::callback || row.busy == Busy::callbackForks || row.busy == Busy::audioCallback)
    {
        AEffect* effect = loadWithExitingCallback(module);
        if (effect == nullptr)
            fail("the module did not load");
        report.ready = true;
        tell(pipe, report);
        if (row.busy == Busy::audioCallback)
        {
            gCallbackExitsOnAudio = true;
            gCallbackExits = true;
            renderForever(effect);
            for (;;)
                pause();
        }
        // Calls that call the host back: programme changes and chunk loads.
        void* data = nullptr;
        const VstIntPtr size = effect->dispatcher(effect, effGetChunk, 0, 0, &data, 0.0f);
        const std::vector<uint8_t> chunk(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        if (row.busy == Busy::callbackForks)
            forkForever();
        gCallbackExits = true;
        for (int n = 0;; ++n)
        {
            std::vector<uint8_t> copy = chunk;
            effect->dispatcher(effect, effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data(), 0.0f);
            effect->dispatcher(effect, effSetProgram, 0, n % 2, nullptr, 0.0f);
            effect->setParameter(effect, n % effect->numParams, 0.5f);
        }
    }
    if (row.busy == Busy::firstStart)
    {
        // The module's own static objects are made before the signal may
        // come: a signal inside the loader's initialisers is not the
        // plug-in's first start. The handle stays open, as the host's.
        if (dlopen(module, RTLD_NOW | RTLD_LOCAL) == nullptr)
            fail(dlerror());
        report.ready = true;
        tell(pipe, report);
    }
    std::string error;
    auto plugin = HostedPlugin::load(module, error);
    if (plugin == nullptr)
        fail(error.c_str());
    plugin->start(kRate, kBlock);
    AEffect* effect = plugin->effect();
    if (row.busy == Busy::stalledLook)
    {
        // Another process changed the folders: the clock's next look reads
        // them, and its first name file stalls on the disk.
        gClosedAtExit = plugin.get();
        slowfiles::stallNextOpen(kClockThreadName, kBankNameFile);
        renewStamp(root);
        const auto until = Clock::now() + kSetUpLimit;
        while (!slowfiles::stalled() && Clock::now() < until)
            std::this_thread::sleep_for(kPoll);
        if (!slowfiles::stalled())
            fail("the clock's look did not read the folders");
    }
    switch (row.busy)
    {
    case Busy::firstStart:
    case Busy::names:
    case Busy::stalledLook:
        if (row.busy != Busy::firstStart)
        {
            report.ready = true;
            tell(pipe, report);
        }
        for (;;)
        {
            for (int i = 0; i < effect->numParams; ++i)
            {
                char text[256] = {};
                effect->dispatcher(effect, effGetParamName, i, 0, text, 0.0f);
                effect->dispatcher(effect, effGetParamDisplay, i, 0, text, 0.0f);
                (void)effect->getParameter(effect, i);
            }
        }
    case Busy::chunks:
    {
        const std::vector<uint8_t> chunk = plugin->getChunk();
        if (chunk.empty())
            fail("no chunk");
        report.ready = true;
        tell(pipe, report);
        for (;;)
            plugin->setChunk(chunk);
    }
    case Busy::editorAudio:
    case Busy::idleExit:
    {
        // The audio keeps the editor's lights changing: every idle redraws.
        renderForever(effect);
        if (const char* problem = openEditor(*plugin, false))
            fail(problem);
        report.ready = true;
        tell(pipe, report);
        static std::atomic<bool> inIdle{false};
        if (row.busy == Busy::idleExit)
        {
            gExitElsewhere = true;
            std::thread([] {
                while (!inIdle.load())
                {}
                std::exit(kMidCallStatus);
            }).detach();
        }
        for (;;)
        {
            inIdle = true;
            plugin->dispatch(effEditIdle);
            inIdle = false;
        }
    }
    default:
        break;
    }
    fail("no such row");
    _exit(90);
}

/// One host under way.
struct MidCallRun
{
    fs::path root;
    pid_t pid = -1;
    int pipe = -1;
    std::string problem;
    bool closedUnderAStall = false;  ///< the last close came while the clock's look stalled
};

MidCallRun startMidCallHost(const MidCallRow& row, const fs::path& root)
{
    MidCallRun run;
    run.root = root;
    int fds[2];
    if (pipe(fds) != 0)
    {
        run.problem = "no pipe";
        return run;
    }
    std::fflush(nullptr);
    run.pid = fork();
    if (run.pid == 0)
    {
        close(fds[0]);
        for (const char* name : {"VYR7391_ROOT", "HOME"})
            setenv(name, root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        midCallHost(row, fds[1]);
    }
    close(fds[1]);
    run.pipe = fds[0];
    if (run.pid < 0)
        run.problem = "fork failed";
    return run;
}

/// Ends the host as the row says and tells what went wrong, if anything.
std::string finishMidCallHost(const MidCallRow& row, MidCallRun& run)
{
    Report report;
    const bool told = read(run.pipe, &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    close(run.pipe);
    std::string when;
    const bool signalled = row.busy == Busy::names || row.busy == Busy::chunks || row.busy == Busy::firstStart
        || row.busy == Busy::editorAudio || row.busy == Busy::stalledLook;
    if (signalled && told && report.ready)
    {
        const unsigned spread = row.busy == Busy::firstStart ? kFirstStartSpreadMs : kBusySpreadMs;
        const auto delay = std::chrono::milliseconds(std::random_device()() % spread);
        std::this_thread::sleep_for(delay);
        kill(run.pid, SIGTERM);
        when = " (SIGTERM " + std::to_string(delay.count()) + " ms after it was busy)";
    }
    const int status = waitFor(run.pid, kChildLimit);
    if (!told)
        return "the host told nothing; it ended with " + vyrtest::describeStatus(status);
    if (!report.ready)
        return report.problem;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != kMidCallStatus)
        return "the host ended with " + vyrtest::describeStatus(status) + ", not exit status "
            + std::to_string(kMidCallStatus) + when;
    std::error_code error;
    const fs::path preferences = run.root / kDataFolder / kPreferencesFile;
    if (fs::exists(preferences, error))
    {
        std::string bytes;
        std::getline(std::ifstream(preferences, std::ios::binary), bytes, '\0');
        if (bytes.empty() || bytes.back() != '\n')
            return "the preferences file was left with " + std::to_string(bytes.size()) + " bytes, cut short" + when;
    }
    // Only an exit() on the thread in the middle of the first start may
    // end before the host's exit handlers.
    if (row.busy == Busy::firstStart)
        return {};
    for (const char* marker : {kAtExitMarker, kStaticMarker})
        if (!fs::exists(run.root / marker, error))
            return std::string("the host's ") + (marker == kAtExitMarker ? "exit handler" : "static destructor")
                + " did not run" + when;
    if (row.busy == Busy::stalledLook)
    {
        std::ifstream written(run.root / kClockOpensFile);
        std::string opens;
        std::string stalled;
        std::getline(written, opens);
        std::getline(written, stalled);
        run.closedUnderAStall = stalled == kStalledAtTheClose;
        if (opens != "0")
            return "the clock opened " + (opens.empty() ? std::string("?") : opens)
                + " files and folders after the last close" + when;
    }
    return {};
}

class ExitMidCall : public ::testing::TestWithParam<MidCallRow>
{};

TEST_P(ExitMidCall, EndsWithItsStatusAndTheHostsExitHandlers)
{
    const MidCallRow& row = GetParam();
    if (row.busy == Busy::editorAudio || row.busy == Busy::idleExit)
    {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "no display: run under tools/with-display.sh";
        XCloseDisplay(display);
    }
    const char* testRoot = std::getenv("VYR7391_ROOT");
    ASSERT_NE(testRoot, nullptr);
    int failed = 0;
    int closesUnderAStall = 0;
    for (int first = 0; first < row.runs; first += kHostsAtOnce)
    {
        // The hosts are forked from this thread alone; each is then ended
        // from a thread of its own.
        std::vector<MidCallRun> runs;
        for (int n = first; n < std::min(row.runs, first + kHostsAtOnce); ++n)
        {
            std::string rootName = std::string(testRoot) + "/host-XXXXXX";
            ASSERT_NE(mkdtemp(rootName.data()), nullptr);
            runs.push_back(startMidCallHost(row, rootName));
        }
        std::vector<std::string> problems(runs.size());
        std::vector<std::thread> enders;
        for (std::size_t i = 0; i < runs.size(); ++i)
            enders.emplace_back(
                [&, i] { problems[i] = runs[i].problem.empty() ? finishMidCallHost(row, runs[i]) : runs[i].problem; });
        for (std::thread& ender : enders)
            ender.join();
        for (std::size_t i = 0; i < runs.size(); ++i)
        {
            if (!problems[i].empty())
            {
                ++failed;
                ADD_FAILURE() << "run " << first + static_cast<int>(i) + 1 << " of " << row.runs << ": " << problems[i];
            }
            closesUnderAStall += runs[i].closedUnderAStall ? 1 : 0;
            std::error_code ignored;
            fs::remove_all(runs[i].root, ignored);
        }
    }
    EXPECT_EQ(failed, 0) << "of " << row.runs << " runs";
    // A signal outside the host's calls has the clock stopped in order,
    // before the close: some closes at least must come under the stall.
    if (row.busy == Busy::stalledLook)
    {
        EXPECT_GT(closesUnderAStall, 0) << "no last close came while the clock's look stalled";
    }
}

std::string midCallRowName(const ::testing::TestParamInfo<MidCallRow>& info)
{
    return info.param.label;
}

// A SIGTERM whose handler calls exit() at a random moment of the host's
// calls; the host's callback calling exit() inside a call. 20 hosts a row.
const MidCallRow kMidCallExits[] = {
    {"SignalWhileNaming", Busy::names},
    {"EffectSignalWhileNaming", Busy::names, true},
    {"SignalWhileLoadingChunks", Busy::chunks},
    {"EffectSignalWhileLoadingChunks", Busy::chunks, true},
    {"SignalEarlyInAFirstStart", Busy::firstStart},
    {"EffectSignalEarlyInAFirstStart", Busy::firstStart, true},
    {"CallbackExitsInACall", Busy::callback},
    {"EffectCallbackExitsInACall", Busy::callback, true},
    // A fork on another thread waits for what the exiting call holds: the
    // exit ends all the same.
    {"CallbackExitsInACallBesideForks", Busy::callbackForks},
    {"EffectCallbackExitsInACallBesideForks", Busy::callbackForks, true},
    {"CallbackExitsInARender", Busy::audioCallback},
    {"EffectCallbackExitsInARender", Busy::audioCallback, true},
    // The host's exit handler closes its instance while the clock's look at
    // the folders another process changed stalls on the disk.
    {"SignalWhileTheClocksLookStalls", Busy::stalledLook, false, 6},
    {"EffectSignalWhileTheClocksLookStalls", Busy::stalledLook, true, 6},
};
INSTANTIATE_TEST_SUITE_P(ExitMidCall, ExitMidCall, ::testing::ValuesIn(kMidCallExits), midCallRowName);

// The same with an editor open (on a display, else skipped): a SIGTERM while
// the main thread idles it and an audio thread renders; exit() from another
// thread once the main thread is inside an idle.
const MidCallRow kEditorMidCallExits[] = {
    {"SignalWhileIdlingBesideAudio", Busy::editorAudio},
    {"EffectSignalWhileIdlingBesideAudio", Busy::editorAudio, true},
    {"ExitFromAnotherThreadInsideAnIdle", Busy::idleExit},
    {"EffectExitFromAnotherThreadInsideAnIdle", Busy::idleExit, true},
};
INSTANTIATE_TEST_SUITE_P(EditorExitMidCall, ExitMidCall, ::testing::ValuesIn(kEditorMidCallExits), midCallRowName);
}  // namespace
