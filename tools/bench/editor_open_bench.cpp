// Editor open benchmark: the instrument module loaded through its entry
// point, its editor opened into an X11 window and idled as a host does until
// the window shows the editor's picture. Times the first open of a process
// and the later ones, in process CPU (every thread of the process) and in
// wall time, from effEditOpen to the painted window. Each round is a fresh
// process (the first open's cost is once per process); prints the medians
// over the rounds. Needs a display (tools/with-display.sh gives one); every
// fixed folder goes to a temporary root. Run by hand; it is not a test.
//   build/tools/editor_open_bench [--rounds N] [--later N] [--plugin PATH]
#include "PluginHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kDefaultRounds = 5;
constexpr int kDefaultLater = 5;
constexpr int kHostWidth = 920;
constexpr int kHostHeight = 1120;
/// How long one open may take before the round counts as failed.
constexpr int kOpenDeadlineMs = 60000;
/// The pause between two idle calls while the window is not painted yet.
constexpr int kIdlePauseMs = 2;

struct Figures
{
    double cpuMs = 0.0;
    double wallMs = 0.0;
};

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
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

/// One process: the first open and `later` more, one line of figures.
int child(const std::string& pluginPath, int later)
{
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
        const double cpu0 = processCpuMs(), wall0 = wallMs();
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
        opens.push_back({processCpuMs() - cpu0, wallMs() - wall0});
        plugin->dispatch(effEditClose);
        XSync(dpy, False);
        if (!shown)
        {
            std::fprintf(stderr, "editor_open_bench: the editor never drew\n");
            return 1;
        }
    }
    std::vector<double> laterCpu, laterWall;
    for (std::size_t i = 1; i < opens.size(); ++i)
    {
        laterCpu.push_back(opens[i].cpuMs);
        laterWall.push_back(opens[i].wallMs);
    }
    std::printf("%.3f %.3f %.3f %.3f\n", opens[0].cpuMs, opens[0].wallMs, median(laterCpu), median(laterWall));
    plugin.reset();
    XDestroyWindow(dpy, host);
    XCloseDisplay(dpy);
    return 0;
}

/// Runs this program again as one round; its figures, or false.
bool runRound(const std::string& self, const std::string& pluginPath, int later, double out[4])
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        const std::string laterText = std::to_string(later);
        execl(self.c_str(), self.c_str(), "--child", "--later", laterText.c_str(), "--plugin", pluginPath.c_str(),
              static_cast<char*>(nullptr));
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
    return WIFEXITED(status) && WEXITSTATUS(status) == 0
        && std::sscanf(text.c_str(), "%lf %lf %lf %lf", &out[0], &out[1], &out[2], &out[3]) == 4;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = kDefaultRounds, later = kDefaultLater;
    bool isChild = false;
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
        else
        {
            std::fprintf(stderr, "usage: editor_open_bench [--rounds N] [--later N] [--plugin PATH]\n");
            return 2;
        }
    }
    if (isChild)
        return child(pluginPath, later);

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
    std::vector<double> figures[4];
    int failed = 0;
    for (int r = 0; r < rounds; ++r)
    {
        double f[4];
        if (!runRound(self, pluginPath, later, f))
        {
            ++failed;
            continue;
        }
        for (int k = 0; k < 4; ++k)
            figures[k].push_back(f[k]);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    if (figures[0].empty())
    {
        std::fprintf(stderr, "editor_open_bench: every round failed\n");
        return 1;
    }
    std::printf("editor open, effEditOpen to a painted window, medians of %zu processes (%d later opens each)\n",
                figures[0].size(), later);
    std::printf("  first open:  %7.1f ms process CPU  %7.1f ms wall\n", median(figures[0]), median(figures[1]));
    std::printf("  later open:  %7.1f ms process CPU  %7.1f ms wall\n", median(figures[2]), median(figures[3]));
    if (failed > 0)
        std::printf("  %d rounds failed\n", failed);
    return failed > 0 ? 1 : 0;
}
