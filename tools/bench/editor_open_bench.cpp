// Editor open benchmark: the instrument module loaded through its entry
// point, its editor opened into an X11 window and idled as a host does until
// the window shows the editor's picture, then closed and opened again. Times
// each open of a process (the first, the second, ...) in process CPU (every
// thread of the process), wall time and page faults, from effEditOpen to the
// painted window, in two patterns: opens back to back, and opens with small
// file reads between them (as a host that reads a preset or its settings
// between two opens). Each round is a fresh process (the first open's cost is
// once per process); prints the medians over the rounds, beside the number of
// fonts installed on the machine (as fontconfig lists them) and the load
// average before and after. Needs a display (tools/with-display.sh gives one);
// every fixed folder goes to a temporary root. Run by hand; it is not a test.
//   build/tools/editor_open_bench [--rounds N] [--later N] [--plugin PATH]
#include "PluginHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fontconfig/fontconfig.h>

namespace {

constexpr int kDefaultRounds = 5;
constexpr int kDefaultLater = 5;
constexpr int kHostWidth = 920;
constexpr int kHostHeight = 1120;
/// How long one open may take before the round counts as failed.
constexpr int kOpenDeadlineMs = 60000;
/// The pause between two idle calls while the window is not painted yet.
constexpr int kIdlePauseMs = 2;

/// The small files a host reads between two opens in the second pattern,
/// and their sizes.
const char* const kReadFiles[] = {"settings.txt", "preset.fxp"};
constexpr std::size_t kReadSizes[] = {1500, 6000};

/// Figures of one open; a child prints one line of them per open.
struct Figures
{
    double cpuMs = 0.0;
    double wallMs = 0.0;
    double pageFaults = 0.0;  ///< pages the process touched for the first time
};
constexpr int kFigureCount = 3;

enum class Pattern
{
    BackToBack,
    FileReads,
};

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

/// Minor page faults of the process so far: pages it touched for the first
/// time (fresh memory, which costs far more than memory it reuses).
double pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

double wallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

/// How many fonts the machine has installed, as fontconfig lists them (what
/// `fc-list` prints, one line each); -1 when fontconfig cannot say.
int systemFontCount()
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr)
        return -1;
    FcPattern* all = FcPatternCreate();
    FcObjectSet* fields = FcObjectSetBuild(FC_FILE, FC_INDEX, static_cast<char*>(nullptr));
    FcFontSet* fonts = FcFontList(config, all, fields);
    const int count = fonts != nullptr ? fonts->nfont : -1;
    if (fonts != nullptr)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(fields);
    FcPatternDestroy(all);
    FcConfigDestroy(config);
    return count;
}

/// The one-minute load average, or -1.
double loadAverage()
{
    double load[1];
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

/// The newest child of window (the editor's own window inside the host's).
::Window newestChild(Display* dpy, ::Window window)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    XQueryTree(dpy, window, &root, &parent, &children, &n);
    const ::Window child = n > 0 ? children[n - 1] : 0;
    if (children != nullptr)
        XFree(children);
    return child;
}

/// Whether window is on the screen with its last pixel drawn (the editor
/// presents its whole first picture at once; its window is black before).
bool painted(Display* dpy, ::Window window)
{
    XWindowAttributes a;
    if (window == 0 || !XGetWindowAttributes(dpy, window, &a) || a.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(dpy, window, a.width - 1, a.height - 1, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    const bool drawn = (XGetPixel(image, 0, 0) & 0xffffffu) != 0;
    XDestroyImage(image);
    return drawn;
}

/// What the host read between opens; it keeps it, as a host keeps a preset
/// or its settings once read.
std::vector<std::string> gKeptReads;

/// Reads the small files under folder as a host reads its settings or a
/// preset: each through a stream into a string it keeps. False when one is
/// missing.
bool readSmallFiles(const std::string& folder)
{
    for (const char* name : kReadFiles)
    {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        gKeptReads.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (gKeptReads.back().empty())
            return false;
    }
    return true;
}

/// One process: the first open and `later` more, one line of figures each.
int child(const std::string& pluginPath, int later, Pattern pattern)
{
    const char* root = std::getenv("VYR7391_ROOT");
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr)
    {
        std::fprintf(stderr, "editor_open_bench: no X display (run it under tools/with-display.sh)\n");
        return 2;
    }
    std::string error;
    auto plugin = vsthost::HostedPlugin::load(pluginPath, error);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "editor_open_bench: %s\n", error.c_str());
        return 2;
    }
    plugin->start(44100.0, 512);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const ::Window host = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, kHostWidth, kHostHeight, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapWindow(dpy, host);
    XSync(dpy, False);

    std::vector<Figures> opens;
    for (int i = 0; i <= later; ++i)
    {
        if (i > 0 && pattern == Pattern::FileReads && !readSmallFiles(root))
        {
            std::fprintf(stderr, "editor_open_bench: the small files are missing\n");
            return 1;
        }
        const double cpu0 = processCpuMs(), wall0 = wallMs(), faults0 = pageFaults();
        if (plugin->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(host)) == 0)
        {
            std::fprintf(stderr, "editor_open_bench: effEditOpen failed\n");
            return 1;
        }
        const ::Window editor = newestChild(dpy, host);
        bool shown = false;
        while (!(shown = painted(dpy, editor)) && wallMs() - wall0 < kOpenDeadlineMs)
        {
            plugin->dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdlePauseMs));
        }
        opens.push_back({processCpuMs() - cpu0, wallMs() - wall0, pageFaults() - faults0});
        plugin->dispatch(effEditClose);
        XSync(dpy, False);
        if (!shown)
        {
            std::fprintf(stderr, "editor_open_bench: the editor never drew\n");
            return 1;
        }
    }
    for (const Figures& f : opens)
        std::printf("%.3f %.3f %.0f\n", f.cpuMs, f.wallMs, f.pageFaults);
    plugin.reset();
    XDestroyWindow(dpy, host);
    XCloseDisplay(dpy);
    return 0;
}

/// Runs this program again as one round; the figures of each of its opens,
/// or an empty list when it failed.
std::vector<Figures> runRound(const std::string& self, const std::string& pluginPath, int later, Pattern pattern)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        const std::string laterText = std::to_string(later);
        execl(self.c_str(), self.c_str(), "--child", "--later", laterText.c_str(), "--plugin", pluginPath.c_str(),
              pattern == Pattern::FileReads ? "--reads" : "--back-to-back", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::vector<Figures> opens;
    std::istringstream lines(text);
    for (Figures f; lines >> f.cpuMs >> f.wallMs >> f.pageFaults;)
        opens.push_back(f);
    if (opens.size() != static_cast<std::size_t>(later) + 1)
        return {};
    return opens;
}

/// Runs `rounds` processes of one pattern and prints the medians of each
/// open; false when every round failed.
bool measure(const std::string& self, const std::string& pluginPath, int rounds, int later, Pattern pattern)
{
    std::vector<std::vector<Figures>> byOpen(static_cast<std::size_t>(later) + 1);
    int failed = 0;
    for (int r = 0; r < rounds; ++r)
    {
        const std::vector<Figures> opens = runRound(self, pluginPath, later, pattern);
        if (opens.empty())
            ++failed;
        for (std::size_t i = 0; i < opens.size(); ++i)
            byOpen[i].push_back(opens[i]);
    }
    if (byOpen[0].empty())
        return false;
    std::printf("%s, medians (min to max) of %zu processes:\n",
                pattern == Pattern::FileReads ? "small file reads between opens" : "opens back to back",
                byOpen[0].size());
    for (std::size_t i = 0; i < byOpen.size(); ++i)
    {
        std::vector<double> figure[kFigureCount];
        for (const Figures& f : byOpen[i])
        {
            figure[0].push_back(f.cpuMs);
            figure[1].push_back(f.wallMs);
            figure[2].push_back(f.pageFaults);
        }
        auto range = [](const std::vector<double>& v) { return std::minmax_element(v.begin(), v.end()); };
        const auto cpu = range(figure[0]), faults = range(figure[2]);
        std::printf(
            "  open %zu: %7.1f ms process CPU (%.1f to %.1f)  %7.1f ms wall  %6.0f page faults (%.0f to %.0f)\n", i + 1,
            median(figure[0]), *cpu.first, *cpu.second, median(figure[1]), median(figure[2]), *faults.first,
            *faults.second);
    }
    if (failed > 0)
        std::printf("  %d rounds failed\n", failed);
    std::fflush(stdout);
    return failed == 0;
}

/// Writes the small files of the second pattern under folder.
bool writeSmallFiles(const std::string& folder)
{
    for (std::size_t k = 0; k < std::size(kReadFiles); ++k)
    {
        std::ofstream out(folder + "/" + kReadFiles[k], std::ios::binary);
        out << std::string(kReadSizes[k], 'x');
        if (!out)
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = kDefaultRounds, later = kDefaultLater;
    bool isChild = false;
    Pattern pattern = Pattern::BackToBack;
    std::string pluginPath = VYR_INSTRUMENT_SO;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--later" && i + 1 < argc)
            later = std::max(1, std::atoi(argv[++i]));
        else if (a == "--plugin" && i + 1 < argc)
            pluginPath = argv[++i];
        else if (a == "--child")
            isChild = true;
        else if (a == "--reads" || a == "--back-to-back")
            pattern = a == "--reads" ? Pattern::FileReads : Pattern::BackToBack;
        else
        {
            std::fprintf(stderr, "usage: editor_open_bench [--rounds N] [--later N] [--plugin PATH]\n");
            return 2;
        }
    }
    if (isChild)
        return child(pluginPath, later, pattern);

    std::string rootTemplate = (std::filesystem::temp_directory_path() / "editor-open-bench-XXXXXX").string();
    if (mkdtemp(rootTemplate.data()) == nullptr)
    {
        std::fprintf(stderr, "editor_open_bench: no temporary folder\n");
        return 1;
    }
    const std::string root = rootTemplate;
    setenv("VYR7391_ROOT", root.c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const int fonts = systemFontCount();
    const double loadBefore = loadAverage();
    std::printf("editor open, effEditOpen to a painted window; %d later opens a process\n", later);
    std::fflush(stdout);
    bool ok = writeSmallFiles(root);
    bool anyRan = false;
    for (const Pattern p : {Pattern::BackToBack, Pattern::FileReads})
    {
        const bool ran = ok && measure(self, pluginPath, rounds, later, p);
        anyRan = anyRan || ran;
        ok = ok && ran;
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    if (!anyRan)
    {
        std::fprintf(stderr, "editor_open_bench: every round failed\n");
        return 1;
    }
    std::printf("system fonts: %d (fontconfig); load average %.2f before, %.2f after; %ld cores\n", fonts, loadBefore,
                loadAverage(), sysconf(_SC_NPROCESSORS_ONLN));
    return ok ? 0 : 1;
}
