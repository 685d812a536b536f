// Updater close benchmark: the updater program started as the product starts
// it, against a local server whose package drips a byte at a time; once the
// download runs and the window shows, the window is asked to close as a
// window manager's close button does (WM_DELETE_WINDOW). Times the close to
// the program's end (its process reaped), ROUNDS times quiet and ROUNDS
// times beside BUSY busy loops (`yes` into /dev/null), and prints the
// minimum, median and maximum of each. A close the program lost would show
// as about two minutes (the download's deadline). Needs a display
// (tools/with-display.sh gives one); every fixed folder and the home folder
// go to a temporary root. Run by hand; it is not a test.
//   bash tools/with-display.sh build/tools/updater_close_bench [--rounds N] [--busy N]
#include "TestHttpServer.h"

#include <Poco/MD5Engine.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {
namespace fs = std::filesystem;

constexpr int kDefaultRounds = 20;
constexpr int kDefaultBusyLoops = 8;
const char* const kSku = "VYR-7391";
const char* const kWindowName = "Auto Update";
const char* const kDownloadStarted = "HttpDownload:";
/// The package's size; at kDripMs a byte it would take over half an hour.
constexpr std::size_t kPackageBytes = 10000;
constexpr int kDripMs = 200;
/// The download's deadline: what a lost close would wait for.
const char* const kDownloadDeadlineMs = "120000";
/// How long a round may take to show its window and start its download.
constexpr auto kStartDeadline = std::chrono::seconds(120);
constexpr auto kPollPause = std::chrono::milliseconds(10);

using Clock = std::chrono::steady_clock;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Spawns `argv` with standard output and error into /dev/null; -1 on failure.
pid_t spawnQuiet(const std::vector<std::string>& args)
{
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int result = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

// The viewable window of the given name under `window`, or 0.
::Window findWindow(Display* display, ::Window window, const char* name)
{
    XTextProperty text{};
    if (XGetWMName(display, window, &text) != 0 && text.value != nullptr)
    {
        const bool named =
            text.format == 8 && text.nitems == std::strlen(name) && std::memcmp(text.value, name, text.nitems) == 0;
        XFree(text.value);
        XWindowAttributes attributes;
        if (named && XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable)
            return window;
    }
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return 0;
    ::Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
        found = findWindow(display, children[i], name);
    if (children != nullptr)
        XFree(children);
    return found;
}

// A window may go between the query and the question: no error here.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

void askToClose(Display* display, ::Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

bool downloadStarted(const fs::path& logs)
{
    if (!fs::exists(logs))
        return false;
    for (const auto& entry : fs::directory_iterator(logs))
        if (entry.path().filename().string().rfind("updatemanager_", 0) == 0
            && readFile(entry.path()).find(kDownloadStarted) != std::string::npos)
            return true;
    return false;
}

// One run: starts the updater, closes its window once the download runs;
// the close-to-exit time in ms, or a negative value when the round failed.
double closeRound(Display* display, const fs::path& home, const std::string& updater)
{
    fs::remove_all(home / "updatemanager");
    fs::remove_all(home / "Downloads");
    const pid_t pid = spawnQuiet({updater, "--product-sku", kSku});
    if (pid < 0)
        return -1.0;
    const auto giveUp = Clock::now() + kStartDeadline;
    ::Window window = 0;
    int status = 0;
    while (window == 0)
    {
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            std::fprintf(stderr, "the updater ended before its window was closed (status %d)\n", status);
            return -1.0;
        }
        if (Clock::now() > giveUp)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            std::fprintf(stderr, "no window and download within the deadline\n");
            return -1.0;
        }
        if (downloadStarted(home / "updatemanager" / "logs"))
            window = findWindow(display, DefaultRootWindow(display), kWindowName);
        if (window == 0)
            std::this_thread::sleep_for(kPollPause);
    }
    const auto closed = Clock::now();
    askToClose(display, window);
    waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - closed).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "the updater ended with status %d\n", status);
    return ms;
}

// Runs `rounds` rounds; false when one failed.
bool measure(Display* display, const fs::path& home, const std::string& updater, int rounds, const char* label)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i)
    {
        const double ms = closeRound(display, home, updater);
        if (ms < 0.0)
            return false;
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("close to exit, %s: min %.0f ms, median %.0f ms, max %.0f ms (%d runs)\n", label, times.front(),
                times[times.size() / 2], times.back(), rounds);
    std::fflush(stdout);
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: updater_close_bench [--rounds N] [--busy N]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv)
{
    int rounds = kDefaultRounds;
    int busyLoops = kDefaultBusyLoops;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if ((arg == "--rounds" || arg == "--busy") && i + 1 < argc)
            (arg == "--rounds" ? rounds : busyLoops) = std::atoi(argv[++i]);
        else
            return usage();
    }
    if (rounds <= 0 || busyLoops < 0)
        return usage();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "no display: run it under tools/with-display.sh\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);

    std::string rootTemplate = (fs::temp_directory_path() / "vyr-close-bench-XXXXXX").string();
    if (mkdtemp(rootTemplate.data()) == nullptr)
        return 1;
    const fs::path root = rootTemplate;
    const fs::path home = root / "home";
    fs::create_directories(home);
    setenv("VYR7391_ROOT", root.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("VYR7391_REQUEST_DEADLINE_MS", kDownloadDeadlineMs, 1);

    int result = 0;
    {
        TestHttpServer server;
        std::string bytes(kPackageBytes, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7919 % 251);
        Poco::MD5Engine md5;
        md5.update(bytes);
        TestHttpServer::Answer package;
        package.body = bytes;
        package.dripMs = kDripMs;
        server.set("/dl/Product.dmg", package);
        TestHttpServer::Answer description;
        description.body = std::string(R"({"total": 1, "resources": [{"product_sku": ")") + kSku
            + R"(", "name": "Product", "permalink": ")" + server.url("/dl/Product.dmg")
            + R"(", "version": "2.1.0", "resources_site_link": "S", "size": )" + std::to_string(bytes.size())
            + R"(, "checksum": ")" + Poco::DigestEngine::digestToHex(md5.digest()) + R"("}]})";
        server.set(std::string("/api/resources/soft/") + kSku + "/mac/latest", description);
        setenv("VYR7391_RESOURCES_SERVER", server.hostAndPort().c_str(), 1);

        if (!measure(display, home, VYR_UPDATER, rounds, "quiet"))
            result = 1;
        if (result == 0 && busyLoops > 0)
        {
            std::vector<pid_t> loops;
            for (int i = 0; i < busyLoops; ++i)
                loops.push_back(spawnQuiet({"/usr/bin/yes"}));
            const std::string label = "beside " + std::to_string(busyLoops) + " busy loops";
            if (!measure(display, home, VYR_UPDATER, rounds, label.c_str()))
                result = 1;
            for (const pid_t loop : loops)
                if (loop > 0)
                {
                    kill(loop, SIGTERM);
                    waitpid(loop, nullptr, 0);
                }
        }
    }
    XCloseDisplay(display);
    fs::remove_all(root);
    return result;
}
