// Window first-text benchmark: how long a window of the system takes to show
// its first text, and the CPU its process spends until then, on the machine's
// own fonts and with a large font set added. Three windows, each in a fresh
// process per round (the framework would list the fonts once per process):
// - import: the instrument's editor in the command-line host; from the click
//   on the toolbar's Import button to the file chooser showing text;
// - soundmap: the same host; from the click on the toolbar's sound-map
//   button to the "Sound MAP" window showing text;
// - updater: the updater program started as the product starts it, against
//   a local server whose package drips (its window stays in the download);
//   from its start to its window showing text.
// CPU is the measured process's: its threads' from the click to the text, or
// all of it from its start to the text (it is ended there). Before the click a still cover is put over the editor
// (the window then opens above it), so what the editor draws meanwhile never
// passes for the window's text; the click is sent to the covered editor.
// The large set, a folder of fonts, is given to the process tree as
// installing it would: to the framework's font scan (JUCE_FONT_PATH, with the
// folders of the system's fontconfig file) and to fontconfig
// (FONTCONFIG_FILE). Rounds alternate the two sets, so both meet the same
// load. Needs a display (tools/with-display.sh gives one); every
// fixed folder and the home folder go to a temporary root. Run by hand; it is
// not a test.
//   build/tools/window_text_bench [--rounds N] [--fonts DIR] [--window import|soundmap|updater]...
//                                 [--plugin PATH] [--updater PATH]
// (--plugin and --updater run another build's instrument module or updater.)
#include "DrippingProduct.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include "WindowText.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultRounds = 5;
/// Longest wait for a host's editor, a click's window or the updater's text.
constexpr auto kDeadline = std::chrono::seconds(120);
constexpr auto kPollPause = std::chrono::milliseconds(5);
/// The host keeps its editor open this long at most; the round ends it sooner.
const char* const kHostSeconds = "600";
const char* const kEditorShown = "editor: shown ";
/// The host has settled (its start-up work done: the presets read, the
/// editor drawn) once its threads take less than kSettledCpuMs of CPU in
/// kSettleSpan; the click waits for that, so its CPU is the window's.
constexpr auto kSettleSpan = std::chrono::milliseconds(200);
constexpr double kSettledCpuMs = 20.0;

/// The toolbar's buttons in the editor window (their centres).
constexpr int kImportX = 428, kImportY = 12;
constexpr int kSoundMapX = 680, kSoundMapY = 12;
const char* const kImportTitle = "Please select the file you want to import...";
const char* const kSoundMapTitle = "Sound MAP";

const char* const kSku = "VYR-7391";
const char* const kUpdaterTitle = "Auto Update";

enum class Kind
{
    Import,
    SoundMap,
    Updater,
};
const char* const kWindowNames[] = {"import", "soundmap", "updater"};

struct Result
{
    double wallMs = -1.0;  ///< negative: the round failed
    double cpuMs = 0.0;
};

// A window may go between two requests: no error ends the program.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

/// CPU time of a live process's threads so far, to the nanosecond (the
/// first figure of each thread's schedstat; /proc/PID/stat counts in clock
/// ticks of 10 ms).
double threadsCpuMs(pid_t pid)
{
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    double ns = 0.0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error))
    {
        std::ifstream in(task.path() / "schedstat");
        double runNs = 0.0;
        if (in >> runNs)
            ns += runNs;
    }
    return ns / 1e6;
}

/// Ends a process and answers the CPU time all its threads took (every
/// thread, ended ones too, to the microsecond), or -1.
double endAndCpuMs(pid_t pid)
{
    kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return -1.0;
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

/// Starts args with standard output into outFile (/dev/null when empty).
pid_t spawn(const std::vector<std::string>& args, const std::string& outFile)
{
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int result = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

void end(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

/// Polls until found() answers true; false at the deadline or when the
/// process ended.
template<typename Found> bool waitFor(pid_t pid, Found found)
{
    const auto giveUp = Clock::now() + kDeadline;
    while (!found())
    {
        if (Clock::now() > giveUp || waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(kPollPause);
    }
    return true;
}

/// Waits until the process has settled; false at the deadline or when it
/// ended.
bool settle(pid_t pid)
{
    const auto giveUp = Clock::now() + kDeadline;
    double last = threadsCpuMs(pid);
    for (;;)
    {
        std::this_thread::sleep_for(kSettleSpan);
        const double now = threadsCpuMs(pid);
        if (now - last < kSettledCpuMs)
            return true;
        if (Clock::now() > giveUp || waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        last = now;
    }
}

/// One round of a window the editor's toolbar opens.
Result toolbarRound(Display* dpy, const fs::path& root, const std::string& plugin, Kind which)
{
    const fs::path out = root / "host.out";
    const pid_t host = spawn({VYR_VSTHOST, plugin, "--editor", kHostSeconds}, out.string());
    if (host < 0)
        return {};
    ::Window editor = 0;
    const bool shown = waitFor(host, [&] {
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(kEditorShown, 0) == 0)
                editor =
                    windowtext::newestChild(dpy, std::strtoul(line.c_str() + std::strlen(kEditorShown), nullptr, 10));
        return editor != 0;
    });
    if (!shown || !settle(host))
    {
        end(host);
        return {};
    }
    const bool import = which == Kind::Import;
    const char* title = import ? kImportTitle : kSoundMapTitle;
    const windowtext::ScreenCover cover(dpy);
    const double cpu0 = threadsCpuMs(host);
    const auto t0 = Clock::now();
    windowtext::click(dpy, editor, import ? kImportX : kSoundMapX, import ? kImportY : kSoundMapY);
    const bool text = waitFor(host, [&] { return windowtext::windowWithText(dpy, title) != 0; });
    Result r;
    if (text)
        r = {std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), threadsCpuMs(host) - cpu0};
    end(host);
    return r;
}

/// One round of the updater's window.
Result updaterRound(Display* dpy, const fs::path& home, const std::string& program)
{
    fs::remove_all(home / "updatemanager");
    fs::remove_all(home / "Downloads");
    const auto t0 = Clock::now();
    const pid_t updater = spawn({program, "--product-sku", kSku}, {});
    if (updater < 0)
        return {};
    Result r;
    if (waitFor(updater, [&] { return windowtext::windowWithText(dpy, kUpdaterTitle) != 0; }))
        r.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    r.cpuMs = endAndCpuMs(updater);
    if (r.cpuMs < 0.0)
        r.wallMs = -1.0;
    return r;
}

/// The folders of the system's fontconfig file (what the framework scans
/// when no JUCE_FONT_PATH is given), then folder.
std::string fontPathWith(const std::string& folder)
{
    std::ifstream in("/etc/fonts/fonts.conf");
    const std::string conf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex dir(R"(<dir>([^<]+)</dir>)");
    std::string path;
    for (auto it = std::sregex_iterator(conf.begin(), conf.end(), dir); it != std::sregex_iterator(); ++it)
        path += (*it)[1].str() + ";";
    return path + folder;
}

/// Gives the large font set to the process tree (or takes it back).
void useFonts(const std::string& folder, const fs::path& root)
{
    if (folder.empty())
    {
        unsetenv("JUCE_FONT_PATH");
        unsetenv("FONTCONFIG_FILE");
        return;
    }
    const fs::path conf = root / "fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                        << "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                        << "  <dir>" << folder << "</dir>\n  <cachedir>" << (root / "fontcache").string()
                        << "</cachedir>\n</fontconfig>\n";
    setenv("JUCE_FONT_PATH", fontPathWith(folder).c_str(), 1);
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double loadAverage()
{
    double load[1];
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: window_text_bench [--rounds N] [--fonts DIR] [--window import|soundmap|updater]... "
                 "[--plugin PATH] [--updater PATH]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv)
{
    int rounds = kDefaultRounds;
    std::string fonts, plugin = VYR_INSTRUMENT_SO, updater = VYR_UPDATER;
    std::vector<Kind> windows;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (a == "--fonts" && i + 1 < argc)
            fonts = fs::absolute(argv[++i]).string();
        else if (a == "--plugin" && i + 1 < argc)
            plugin = fs::absolute(argv[++i]).string();
        else if (a == "--updater" && i + 1 < argc)
            updater = fs::absolute(argv[++i]).string();
        else if (a == "--window" && i + 1 < argc)
        {
            const std::string name = argv[++i];
            const auto at = std::find(std::begin(kWindowNames), std::end(kWindowNames), name);
            if (at == std::end(kWindowNames))
                return usage();
            windows.push_back(static_cast<Kind>(at - std::begin(kWindowNames)));
        }
        else
            return usage();
    }
    if (rounds <= 0 || (!fonts.empty() && !fs::is_directory(fonts)))
        return usage();
    if (windows.empty())
        windows = {Kind::Import, Kind::SoundMap, Kind::Updater};
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr)
    {
        std::fprintf(stderr, "window_text_bench: no display (run it under tools/with-display.sh)\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    std::string rootTemplate = (fs::temp_directory_path() / "window-text-bench-XXXXXX").string();
    if (mkdtemp(rootTemplate.data()) == nullptr)
        return 1;
    const fs::path root = rootTemplate;
    const fs::path home = root / "home";
    fs::create_directories(home);
    setenv("VYR7391_ROOT", root.c_str(), 1);
    setenv("HOME", home.c_str(), 1);

    std::vector<std::string> sets = {""};
    if (!fonts.empty())
        sets.push_back(fonts);
    const double loadBefore = loadAverage();
    int result = 0;
    {
        TestHttpServer server;
        dripping::serveProduct(server, kSku);
        std::printf("first text of a window, medians (min to max) of %d fresh processes\n", rounds);
        for (const Kind w : windows)
        {
            std::vector<std::vector<Result>> bySet(sets.size());
            for (int r = 0; r < rounds; ++r)
                for (std::size_t s = 0; s < sets.size(); ++s)
                {
                    useFonts(sets[s], root);
                    bySet[s].push_back(w == Kind::Updater ? updaterRound(dpy, home, updater)
                                                          : toolbarRound(dpy, root, plugin, w));
                }
            useFonts({}, root);
            double bareMs = 0.0, bareCpu = 0.0;
            for (std::size_t s = 0; s < sets.size(); ++s)
            {
                std::vector<double> wall, cpu;
                for (const Result& r : bySet[s])
                    if (r.wallMs >= 0.0)
                    {
                        wall.push_back(r.wallMs);
                        cpu.push_back(r.cpuMs);
                    }
                const char* label = s == 0 ? "machine's fonts" : "with the large set";
                if (wall.empty())
                {
                    std::printf("  %-8s %-18s every round failed\n", kWindowNames[static_cast<int>(w)], label);
                    result = 1;
                    continue;
                }
                const auto [wMin, wMax] = std::minmax_element(wall.begin(), wall.end());
                const auto [cMin, cMax] = std::minmax_element(cpu.begin(), cpu.end());
                std::printf("  %-8s %-18s first text %6.0f ms (%.0f to %.0f)  CPU %6.0f ms (%.0f to %.0f)",
                            kWindowNames[static_cast<int>(w)], label, median(wall), *wMin, *wMax, median(cpu), *cMin,
                            *cMax);
                if (s == 0)
                {
                    bareMs = median(wall);
                    bareCpu = median(cpu);
                }
                else if (bareMs > 0.0 && bareCpu > 0.0)
                    std::printf("  (%+.0f %% time, %+.0f %% CPU)", 100.0 * (median(wall) / bareMs - 1.0),
                                100.0 * (median(cpu) / bareCpu - 1.0));
                if (wall.size() < bySet[s].size())
                {
                    std::printf("  %zu rounds failed", bySet[s].size() - wall.size());
                    result = 1;
                }
                std::printf("\n");
                std::fflush(stdout);
            }
        }
    }
    std::printf("load average %.2f before, %.2f after; %ld cores\n", loadBefore, loadAverage(),
                sysconf(_SC_NPROCESSORS_ONLN));
    XCloseDisplay(dpy);
    fs::remove_all(root);
    return result;
}
