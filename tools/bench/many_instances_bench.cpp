// What many instances of the instrument in one process cost a host while
// they are idle, when they are created and when the host changes its rate.
// The instrument module is loaded through its entry point by the
// command-line host's library, N instances in one process, each scenario
// in a process of its own under a temporary root. For each N it prints:
//  - the creation of an instance (the entry point, then open, rate, block
//    size, switched on at 44.1 kHz): wall time, CPU time of the creating
//    thread and of the process, median and worst;
//  - idle (no audio, no calls): the process's threads, their wake-ups a
//    second (voluntary and involuntary context switches of every thread but
//    the measuring one, from /proc/self/task/*/status; those of the process
//    clock and of the presets' worker also on their own) and the process's
//    CPU time in % of a core, over S seconds;
//  - the same while another process holds the data folder's lock with a
//    bank waiting in the autoload folder (the instances created while it
//    holds it), then how long after the holder lets go the bank is in the
//    data folder, how many times it was imported, and the idle figures
//    once it is;
//  - a rate change of every instance in turn to 96 kHz and back to 44.1 kHz,
//    then to 192 kHz and back (stopped, rate set, started again, as a host
//    does): wall time and CPU time of the host's thread an instance, median
//    and worst, and the sum over the instances; the resident memory an
//    instance adds once started and once back at 44.1 kHz.
//
// Run by hand, on a machine as quiet as can be:
//   build/tools/many_instances_bench [--counts N...] [--seconds S] [--module PATH]
#include "CCPFileIO.h"
#include "FolderLock.h"
#include "PluginHost.h"
#include "PluginSpecific.h"
#include "PresetMemory.h"
#include "ProcessClock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
using vsthost::HostedPlugin;

constexpr double kRate = 44100.0;
constexpr double kChangedRates[] = {96000.0, 192000.0};
constexpr VstInt32 kBlock = 512;
constexpr double kDefaultIdleSeconds = 5.0;
constexpr auto kPollPeriod = std::chrono::milliseconds(5);
constexpr auto kImportDeadline = std::chrono::seconds(120);
const char* const kAutoloadFolder = "Library/Preferences/vyr7391v2/autoload";  // under the root

std::string gModule = VYR_INSTRUMENT_SO;
std::string gRoot;
double gIdleSeconds = kDefaultIdleSeconds;

double secondsOf(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double worst(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

double sum(const std::vector<double>& v)
{
    double s = 0.0;
    for (double x : v)
        s += x;
    return s;
}

/// A thread's context switches and name.
struct ThreadSwitches
{
    long switches = 0;
    std::string name;
};

/// Context switches of every thread of the process but the calling one, by
/// thread id.
std::map<long, ThreadSwitches> switchesByThread()
{
    std::map<long, ThreadSwitches> counts;
    const long self = static_cast<long>(syscall(SYS_gettid));
    std::error_code ec;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", ec))
    {
        const long tid = std::atol(task.path().filename().c_str());
        if (tid == self)
            continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        long switches = 0;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                switches += std::atol(line.c_str() + line.find(':') + 1);
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        counts[tid] = {switches, name};
    }
    return counts;
}

long threadCount()
{
    long n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/self/task", ec); !ec && it != fs::directory_iterator(); ++it)
        ++n;
    return n;
}

/// Threads, wake-ups a second and CPU (% of a core) of the process over
/// gIdleSeconds while the calling thread sleeps; the wake-ups of the
/// process clock and of the presets' worker among them.
void printIdle(int count, const char* state)
{
    const std::map<long, ThreadSwitches> before = switchesByThread();
    const double cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(gIdleSeconds));
    const std::map<long, ThreadSwitches> after = switchesByThread();
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    const double wall = secondsOf(std::chrono::steady_clock::now() - t0);
    long wakeUps = 0, clock = 0, presets = 0;
    for (const auto& [tid, now] : after)
    {
        const auto was = before.find(tid);
        const long n = now.switches - (was == before.end() ? 0 : was->second.switches);
        wakeUps += n;
        clock += now.name == ProcessClock::kThreadName ? n : 0;
        presets += now.name == PresetMemory::kThreadName ? n : 0;
    }
    std::printf("N=%2d: idle, %-24s %4ld threads, %8.1f wake-ups/s (clock %4.1f/s, presets' worker %ld in all), "
                "CPU %6.2f %% of a core\n",
                count, state, threadCount(), static_cast<double>(wakeUps) / wall, static_cast<double>(clock) / wall,
                presets, 100.0 * cpu / wall);
}

/// Runs `scenario` in a child process, so that each one starts with no
/// instance, no thread and its own resident memory.
void inChild(const std::function<void()>& scenario)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
    {
        scenario();
        std::fflush(stdout);
        std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("  (scenario failed: status %d)\n", status);
}

std::vector<std::unique_ptr<HostedPlugin>> create(int count)
{
    std::vector<std::unique_ptr<HostedPlugin>> made;
    std::vector<double> wall, thread, process;
    for (int n = 0; n < count; ++n)
    {
        std::string error;
        const double thread0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto t0 = std::chrono::steady_clock::now();
        made.push_back(HostedPlugin::load(gModule, error));
        if (made.back() == nullptr)
        {
            std::fprintf(stderr, "cannot load %s: %s\n", gModule.c_str(), error.c_str());
            std::_Exit(2);
        }
        made.back()->start(kRate, kBlock);
        wall.push_back(secondsOf(std::chrono::steady_clock::now() - t0));
        thread.push_back(cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0);
        process.push_back(cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0);
    }
    std::printf("N=%2d: creation an instance: wall %6.1f ms (worst %6.1f), thread CPU %6.1f ms (worst %6.1f), "
                "process CPU %6.1f ms (worst %6.1f)\n",
                count, 1e3 * median(wall), 1e3 * worst(wall), 1e3 * median(thread), 1e3 * worst(thread),
                1e3 * median(process), 1e3 * worst(process));
    return made;
}

/// Every instance in turn to `rate`, timed one by one.
void changeRate(std::vector<std::unique_ptr<HostedPlugin>>& plugins, double from, double rate)
{
    std::vector<double> wall, thread;
    for (auto& p : plugins)
    {
        const double thread0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto t0 = std::chrono::steady_clock::now();
        p->start(rate, kBlock);
        wall.push_back(secondsOf(std::chrono::steady_clock::now() - t0));
        thread.push_back(cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0);
    }
    std::printf("N=%2d: rate %6.0f -> %6.0f Hz an instance: wall %7.2f ms (worst %7.2f), thread CPU %7.2f ms; "
                "all %8.1f ms\n",
                static_cast<int>(plugins.size()), from, rate, 1e3 * median(wall), 1e3 * worst(wall),
                1e3 * median(thread), 1e3 * sum(wall));
}

void idleAndRates(int count)
{
    const double before = residentMiB();
    std::vector<std::unique_ptr<HostedPlugin>> plugins = create(count);
    const double started = residentMiB();
    printIdle(count, "folders free:");
    for (double rate : kChangedRates)
    {
        changeRate(plugins, kRate, rate);
        changeRate(plugins, rate, kRate);
    }
    const double back = residentMiB();
    std::printf("N=%2d: resident memory an instance at 44.1 kHz: once started %6.2f MiB, after the rate "
                "changes %6.2f MiB\n",
                count, (started - before) / count, (back - before) / count);
}

fs::path dataFolder()
{
    return fs::path(PluginDataDirectory::getPath(PluginSpecific::kProductName).getFullPathName().toStdString());
}

/// The bank file of bank `name` (one sub-bank of one preset), as an export
/// writes it, put into the autoload folder.
void putAutoloadBank(const std::string& name)
{
    const auto record = [](const std::string& tag, const std::string& payload) {
        return tag + static_cast<char>((payload.size() >> 8) & 0xff) + static_cast<char>(payload.size() & 0xff)
            + payload;
    };
    const std::string bytes = record("VYR7", "0000") + record("BANK", name) + record("NBSB", "1") + record("SBNK", "S")
        + record("NBPR", "1") + record("PRST", "p") + record("NBPA", "0");
    const fs::path folder = fs::path(gRoot) / kAutoloadFolder;
    fs::create_directories(folder);
    std::ofstream(folder / (name + ".vyrbank2"), std::ios::binary | std::ios::trunc) << bytes;
}

/// Banks in the data folder named `name`, or `name` and a number (a second
/// import of the same file).
int banksNamed(const std::string& name)
{
    int found = 0;
    std::error_code ec;
    for (const fs::directory_entry& bank : fs::directory_iterator(dataFolder() / "save", ec))
    {
        std::ifstream file(bank.path() / "NomPreset", std::ios::binary);
        std::string text;
        std::getline(file, text, '\0');
        text = text.substr(0, text.find_first_of("\r\n"));
        if (text.rfind(name, 0) == 0 && text.find_first_not_of("0123456789", name.size()) == std::string::npos)
            ++found;
    }
    return found;
}

/// Another process that holds the data folder's lock until released.
class Holder
{
public:
    Holder()
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            std::_Exit(2);
        std::fflush(stdout);
        pid_ = fork();
        if (pid_ == 0)
        {
            close(ready[0]);
            close(release[1]);
            vyr::FolderLock lock(
                (dataFolder() / PluginSpecific(PluginSpecific::kProductName, PluginSpecific::kShortName).treeLockFile)
                    .string());
            const char held = lock.acquire(std::chrono::milliseconds(0)) ? 1 : 0;
            if (write(ready[1], &held, 1) != 1 || held == 0)
                std::_Exit(2);
            char c;
            while (read(release[0], &c, 1) > 0)
            {}
            lock.release();
            std::_Exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char held = 0;
        if (read(ready[0], &held, 1) != 1 || held == 0)
        {
            std::fprintf(stderr, "the other process could not take the data folder's lock\n");
            std::_Exit(2);
        }
        close(ready[0]);
    }
    ~Holder() { letGo(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    void letGo()
    {
        if (pid_ <= 0)
            return;
        close(release_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

void folderHeld(int count)
{
    const std::string bank = "N" + std::to_string(count) + "Held";
    putAutoloadBank(bank);
    Holder holder;
    std::vector<std::unique_ptr<HostedPlugin>> plugins = create(count);
    printIdle(count, "folders held, bank new:");
    const auto released = std::chrono::steady_clock::now();
    holder.letGo();
    const auto deadline = released + kImportDeadline;
    while (banksNamed(bank) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kPollPeriod);
    const double importSeconds = secondsOf(std::chrono::steady_clock::now() - released);
    if (banksNamed(bank) == 0)
        std::printf("N=%2d: the bank was not imported %.0f s after the release\n", count, importSeconds);
    else
        std::printf("N=%2d: the bank in the data folder %.3f s after the release\n", count, importSeconds);
    printIdle(count, "after the release:");
    std::printf("N=%2d: the bank imported %d time(s)\n", count, banksNamed(bank));
}

/// Lets one instance make the data folder, as a first start does.
void firstStart()
{
    std::string error;
    auto plugin = HostedPlugin::load(gModule, error);
    if (plugin == nullptr)
        std::_Exit(2);
}

void usage(FILE* out)
{
    std::fprintf(out,
                 "usage: many_instances_bench [--counts N...] [--seconds S] [--module PATH]\n"
                 "  --counts N...  instance counts, each in a process of its own (default 1 16 64)\n"
                 "  --seconds S    length of each idle measurement (default %.0f)\n"
                 "  --module PATH  the instrument module (default: this build's)\n",
                 kDefaultIdleSeconds);
}
}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h")
        {
            usage(stdout);
            return 0;
        }
        if (a == "--module" && i + 1 < argc)
            gModule = argv[++i];
        else if (a == "--seconds" && i + 1 < argc)
            gIdleSeconds = std::atof(argv[++i]);
        else if (a == "--counts")
            while (i + 1 < argc && argv[i + 1][0] != '-')
                counts.push_back(std::atoi(argv[++i]));
        else
        {
            std::fprintf(stderr, "many_instances_bench: unknown or incomplete argument '%s'\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    if (counts.empty())
        counts = {1, 16, 64};
    if (!(gIdleSeconds > 0.0) || std::any_of(counts.begin(), counts.end(), [](int n) { return n < 1; }))
    {
        usage(stderr);
        return 2;
    }

    gRoot = (fs::temp_directory_path() / "vyr-many-instances-XXXXXX").string();
    if (mkdtemp(gRoot.data()) == nullptr)
        return 2;
    setenv("VYR7391_ROOT", gRoot.c_str(), 1);
    setenv("HOME", gRoot.c_str(), 1);

    double load[3] = {};
    getloadavg(load, 3);
    std::printf("%ld cores, load average %.2f %.2f %.2f; idle measured over %.1f s\n\n", sysconf(_SC_NPROCESSORS_ONLN),
                load[0], load[1], load[2], gIdleSeconds);
    inChild(firstStart);
    for (int count : counts)
    {
        inChild([count] { idleAndRates(count); });
        inChild([count] { folderHeld(count); });
        std::printf("\n");
    }
    getloadavg(load, 3);
    std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    std::error_code ec;
    fs::remove_all(gRoot, ec);
    return 0;
}
