// What a folder of damaged bank files costs the first start of the
// instrument, against files that are no bank file at all, and what the kept
// notices cost a later start without an editor. The instrument module is
// loaded through its entry point by the command-line host's library, each
// scenario in a process of its own under a fresh temporary root, with N files
// in the autoload folder:
//  - damaged: bank files whose second record is not the bank's (each has its
//    "Import failed" message, which the pass keeps until an editor shows it);
//  - no bank file: bytes that read as no bank file at all (no message).
// For each N it prints the first start's creation call (the entry point),
// the time until the pass recorded every file, and that time per file (also
// beyond the creation over an empty folder); then a
// second start over the same folders (nothing new, the notices kept): its
// creation call and the lines it wrote to the log (standard error).
//
// With --beside-dirty MB, it compares instead the first start over N
// damaged files alone with the same start beside another process that has
// written MB MiB to a file of the same file system without syncing them
// (the data stays unwritten in the system's cache) and then sleeps: the
// notices' syncs are to flush this start's own files only. --base DIR puts
// the temporary roots (and that file) under DIR, which is to be a real
// disk's folder, not a tmpfs.
//
// Run by hand, on a machine as quiet as can be:
//   build/tools/autoload_notices_bench [--counts N...] [--module PATH]
//       [--beside-dirty MB] [--runs R] [--base DIR]
#include "PluginHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
using vsthost::HostedPlugin;

const char* const kAutoloadFolder = "Library/Preferences/vyr7391v2/autoload";  // under the root
const char* const kRecordName = "autoload.dat";
constexpr auto kPassDeadline = std::chrono::minutes(20);
constexpr auto kPoll = std::chrono::milliseconds(5);

std::string gModule = VYR_INSTRUMENT_SO;

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string record(const std::string& tag, const std::string& text)
{
    return tag + char(0) + char(text.size()) + text;
}

enum class Kind
{
    damaged,
    noBankFile,
};

const char* kindName(Kind kind)
{
    return kind == Kind::damaged ? "damaged" : "no bank file";
}

void writeFiles(const fs::path& folder, Kind kind, int count)
{
    fs::create_directories(folder);
    for (int n = 0; n < count; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.vyrbank2", n);
        // Each file its own bytes: the record knows a file by its digest.
        const std::string bytes = kind == Kind::damaged ? record("VYR7", "0000") + record("JUNK", name)
                                                        : std::string("no bank file ") + name + "\n";
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
}

/// The data folder under the root (the instrument's, as the plug-in finds it).
fs::path findDataFolder(const fs::path& root)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename() == kRecordName)
            return it->path().parent_path();
    return {};
}

std::string hexOf(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text)
    {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

/// How many of the files the record names (the pass wrote it); the record
/// keeps each name as hex text.
int recordedFiles(const fs::path& root, int count)
{
    const fs::path data = findDataFolder(root);
    if (data.empty())
        return 0;
    std::set<std::string> names;
    for (int n = 0; n < count; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.vyrbank2", n);
        names.insert(hexOf(name));
    }
    std::ifstream in(data / kRecordName, std::ios::binary);
    std::set<std::string> found;
    for (std::string word; in >> word;)
        if (names.count(word) > 0)
            found.insert(word);
    return static_cast<int>(found.size());
}

/// Runs `scenario` in a child process with standard error in `errors`.
void inChild(const fs::path& errors, const std::function<void()>& scenario)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
    {
        const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0)
        {
            ::dup2(fd, 2);
            ::close(fd);
        }
        scenario();
        std::fflush(stdout);
        std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("  (scenario failed: status %d)\n", status);
}

long lineCount(const fs::path& file)
{
    std::ifstream in(file);
    long lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

std::unique_ptr<HostedPlugin> loadModule()
{
    std::string error;
    std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(gModule, error);
    if (plugin == nullptr)
    {
        std::fprintf(stdout, "cannot load %s: %s\n", gModule.c_str(), error.c_str());
        std::_Exit(2);
    }
    return plugin;
}

/// The first start over `count` files: the creation call, then the wait
/// until the record names every file.
void firstStart(const fs::path& root, Kind kind, int count, double& creation, double& pass)
{
    setenv("VYR7391_ROOT", root.c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<HostedPlugin> plugin = loadModule();
    creation = secondsSince(t0);
    const auto deadline = t0 + kPassDeadline;
    while (count > 0 && recordedFiles(root, count) < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kPoll);
    pass = secondsSince(t0);
    (void)kind;
}

void scenario(const fs::path& base, Kind kind, int count, double baseCreation)
{
    const fs::path root = base / (std::string(kind == Kind::damaged ? "damaged-" : "nobank-") + std::to_string(count));
    fs::create_directories(root);
    writeFiles(root / kAutoloadFolder, kind, count);
    const fs::path times = root / "times";
    const fs::path errors = root / "stderr-first";
    inChild(errors, [&] {
        double creation = 0, pass = 0;
        firstStart(root, kind, count, creation, pass);
        std::ofstream(times) << creation << " " << pass << "\n";
    });
    double creation = 0, pass = 0;
    std::ifstream(times) >> creation >> pass;
    const long firstLines = lineCount(errors);
    const fs::path laterErrors = root / "stderr-later";
    inChild(laterErrors, [&] {
        setenv("VYR7391_ROOT", root.c_str(), 1);
        setenv("HOME", root.c_str(), 1);
        const auto t0 = std::chrono::steady_clock::now();
        std::unique_ptr<HostedPlugin> plugin = loadModule();
        std::ofstream(times) << secondsSince(t0) << "\n";
    });
    double later = 0;
    std::ifstream(times) >> later;
    std::printf("%-12s N=%5d: first start: creation %8.3f s, pass done %8.3f s, %7.3f ms a file (%7.3f beyond an "
                "empty folder's start), %5ld log lines | later start: creation %7.3f s, %5ld log lines\n",
                kindName(kind), count, creation, pass, 1e3 * pass / count,
                1e3 * std::max(0.0, pass - baseCreation) / count, firstLines, later, lineCount(laterErrors));
    std::error_code ec;
    fs::remove_all(root, ec);
}

/// The system's unwritten data, in MiB (/proc/meminfo's "Dirty").
long dirtyMiB()
{
    std::ifstream in("/proc/meminfo");
    for (std::string key; in >> key;)
    {
        long kib = 0;
        in >> kib;
        if (key == "Dirty:")
            return kib / 1024;
        in.ignore(1 << 10, '\n');
    }
    return -1;
}

/// Another program: writes `mib` MiB to `file` without syncing, says so on
/// `ready` and sleeps until killed.
pid_t startDirtyWriter(const fs::path& file, long mib)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
    {
        ::close(ready[0]);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::vector<char> chunk(std::size_t{1} << 20, 'd');
        for (long n = 0; fd >= 0 && n < mib; ++n)
            if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                break;
        const char done = 1;
        (void)!::write(ready[1], &done, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char done = 0;
    (void)!::read(ready[0], &done, 1);
    ::close(ready[0]);
    return child;
}

/// The first start over `count` damaged files in a process of its own: its
/// creation call and the time until the pass recorded every file.
void timedFirstStart(const fs::path& base, const std::string& label, int count, double& creation, double& pass)
{
    const fs::path root = base / label;
    fs::create_directories(root);
    writeFiles(root / kAutoloadFolder, Kind::damaged, count);
    const fs::path times = root / "times";
    inChild(root / "stderr", [&] {
        double c = 0, p = 0;
        firstStart(root, Kind::damaged, count, c, p);
        std::ofstream(times) << c << " " << p << "\n";
    });
    std::ifstream(times) >> creation >> pass;
    std::error_code ec;
    fs::remove_all(root, ec);
}

/// Alone, then beside `mib` MiB of another program's unwritten data, `runs`
/// times each, taken in turn.
void besideDirty(const fs::path& base, int count, long mib, int runs)
{
    std::vector<double> alone, beside;
    for (int run = 0; run < runs; ++run)
    {
        double creation = 0, pass = 0;
        timedFirstStart(base, "alone-" + std::to_string(run), count, creation, pass);
        std::printf("alone        N=%5d: creation %7.3f s, pass done %7.3f s (system's unwritten data %ld MiB)\n",
                    count, creation, pass, dirtyMiB());
        alone.push_back(creation);
        const fs::path file = base / "unwritten";
        const pid_t writer = startDirtyWriter(file, mib);
        const long dirty = dirtyMiB();
        timedFirstStart(base, "beside-" + std::to_string(run), count, creation, pass);
        std::printf("beside %5ld MiB N=%5d: creation %7.3f s, pass done %7.3f s (unwritten data %ld MiB before, %ld "
                    "after)\n",
                    mib, count, creation, pass, dirty, dirtyMiB());
        beside.push_back(creation);
        if (writer > 0)
        {
            ::kill(writer, SIGKILL);
            waitpid(writer, nullptr, 0);
        }
        std::error_code ec;
        fs::remove(file, ec);
    }
    std::sort(alone.begin(), alone.end());
    std::sort(beside.begin(), beside.end());
    std::printf("creation, median: alone %.3f s, beside %.3f s: %.2fx\n", alone[alone.size() / 2],
                beside[beside.size() / 2], beside[beside.size() / 2] / alone[alone.size() / 2]);
}

void usage(FILE* out)
{
    std::fprintf(out,
                 "usage: autoload_notices_bench [--counts N...] [--module PATH] [--beside-dirty MB] [--runs R]\n"
                 "                              [--base DIR]\n"
                 "  --counts N...      files in the autoload folder (default 100 1000 4096; 300 beside dirty data)\n"
                 "  --module PATH      the instrument module (default: this build's)\n"
                 "  --beside-dirty MB  first starts over damaged files alone and beside MB MiB of another\n"
                 "                     program's unwritten data on the same file system\n"
                 "  --runs R           runs of each of those (default 3)\n"
                 "  --base DIR         where the temporary roots go (default: the temporary folder)\n");
}
}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> counts;
    long dirty = 0;
    int runs = 3;
    fs::path baseDir = fs::temp_directory_path();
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
        else if (a == "--beside-dirty" && i + 1 < argc)
            dirty = std::atol(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (a == "--base" && i + 1 < argc)
            baseDir = argv[++i];
        else if (a == "--counts")
            while (i + 1 < argc && argv[i + 1][0] != '-')
                counts.push_back(std::atoi(argv[++i]));
        else
        {
            std::fprintf(stderr, "autoload_notices_bench: unknown or incomplete argument '%s'\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    if (counts.empty())
        counts = dirty > 0 ? std::vector<int>{300} : std::vector<int>{100, 1000, 4096};
    if (std::any_of(counts.begin(), counts.end(), [](int n) { return n < 1; }) || dirty < 0 || runs < 1)
    {
        usage(stderr);
        return 2;
    }
    std::string base = (baseDir / "vyr-autoload-bench-XXXXXX").string();
    if (mkdtemp(base.data()) == nullptr)
        return 2;

    double load[3] = {};
    getloadavg(load, 3);
    std::printf("%ld cores, load average %.2f %.2f %.2f\n", sysconf(_SC_NPROCESSORS_ONLN), load[0], load[1], load[2]);
    if (dirty > 0)
    {
        for (int count : counts)
            besideDirty(base, count, dirty, runs);
        getloadavg(load, 3);
        std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
        std::error_code ec;
        fs::remove_all(base, ec);
        return 0;
    }
    // The creation over an empty autoload folder, which the per-file figures leave out.
    const fs::path empty = fs::path(base) / "empty";
    fs::create_directories(empty / kAutoloadFolder);
    const fs::path times = empty / "times";
    inChild(empty / "stderr", [&] {
        double creation = 0, pass = 0;
        firstStart(empty, Kind::noBankFile, 0, creation, pass);
        std::ofstream(times) << creation << "\n";
    });
    double baseCreation = 0;
    std::ifstream(times) >> baseCreation;
    std::printf("empty autoload folder: creation %.3f s\n", baseCreation);
    for (int count : counts)
        for (Kind kind : {Kind::noBankFile, Kind::damaged})
            scenario(base, kind, count, baseCreation);
    getloadavg(load, 3);
    std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    std::error_code ec;
    fs::remove_all(base, ec);
    return 0;
}
