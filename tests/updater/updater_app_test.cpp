// The updater program as the product starts it: the command line, and whole
// runs under a private display against the local HTTP server, the fake
// helper and scripted system tools: the happy path, a failed install, and a
// table of hostile servers and planted files. Each run ends in bounded time
// with the README's exit status and a clear line in the update log; where it
// fails nothing is installed and the helper is never asked; no log of any
// run shows a secret or a forged line.
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "FakeHelper.h"
#include "FlockFault.h"
#include "FullDisk.h"
#include "TestHttpServer.h"
#include "Unprivileged.h"

#include <Poco/MD5Engine.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Poco/Base64Encoder.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Tembrix::Updater::ParseCommandLine;

namespace {
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeScript(const fs::path& path, const std::string& body)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
}

// A run that has not ended by itself after this long is killed.
constexpr int kRunTimeoutSeconds = 300;
// The file under the root that keeps what a run wrote.
const char* const kOutputName = "updater.out";
// The middle of the panel's buttons lies this far above its bottom (half the
// lower band of 50, and half a button of 24).
constexpr int kButtonsAboveBottom = 37;

// Runs the updater under the private display; returns its exit status and
// what it wrote, within a bounded time.
// `command`, when given, runs in place of the updater (a driver that starts
// it and acts on its window).
// `outName` names the file (under the root) that keeps what it wrote.
int runUpdater(const std::vector<std::string>& args, std::string& output, const std::vector<std::string>& command = {},
               const std::string& outName = kOutputName)
{
    const fs::path out = fs::path(std::getenv("VYR7391_ROOT")) / outName;
    std::vector<std::string> argv = {"/bin/bash", WITH_DISPLAY, "timeout", std::to_string(kRunTimeoutSeconds)};
    if (command.empty())
        argv.push_back(UPDATER_PROGRAM);
    argv.insert(argv.end(), command.begin(), command.end());
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    output = readFile(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(UpdaterCommandLine, Table)
{
    struct Case
    {
        std::vector<std::string> parameters;
        bool valid;
        std::string sku;
        std::vector<std::string> relaunch;
    };
    const Case cases[] = {
        {{}, false, "", {}},
        {{"--product-sku"}, false, "", {}},
        {{"--product-sku", ""}, false, "", {}},
        {{"--", "a", "--product-sku", "x"}, false, "", {"a", "--product-sku", "x"}},
        {{"--product-sku", "ABC", "--", "/usr/bin/open", "-a", "Foo Bar"},
         true,
         "ABC",
         {"/usr/bin/open", "-a", "Foo Bar"}},
        {{"--product-sku", "A", "--product-sku", "B"}, true, "B", {}},
        {{"--product-sku", "--"}, true, "--", {}},
        {{"other", "--product-sku", "S", "--", "\"quoted\"", ""}, true, "S", {"\"quoted\"", ""}},
    };
    for (const Case& c : cases)
    {
        std::string trace;
        for (const auto& p : c.parameters)
            trace += "[" + p + "]";
        SCOPED_TRACE(trace);
        const auto line = ParseCommandLine(c.parameters);
        EXPECT_EQ(line.valid, c.valid);
        if (c.valid)
        {
            EXPECT_EQ(line.sku, c.sku);
        }
        EXPECT_EQ(line.relaunch, c.relaunch);
    }
}

// A run without a SKU says how to start it on standard output and ends
// before anything else: no update log is made.
TEST(UpdaterProgram, UsageAndExitStatusOne)
{
    const fs::path home = fs::path(std::getenv("VYR7391_ROOT")) / "usage-home";
    fs::remove_all(home);
    fs::create_directories(home);
    const std::string savedHome = std::getenv("HOME");
    setenv("HOME", home.c_str(), 1);
    std::string output;
    EXPECT_EQ(runUpdater({"--product-sku"}, output), 1);
    setenv("HOME", savedHome.c_str(), 1);
    EXPECT_FALSE(fs::exists(home / "updatemanager")) << output;
    EXPECT_NE(output.find("Usage: updater --product-sku SKU [-- RELAUNCH_ARG [RELAUNCH_ARG ...]]\n"
                          "Example: updater --product-sku myproduct -- \"/Application/Tembrix/My Product.app\" "
                          "myarg1 myarg2\n"),
              std::string::npos)
        << output;
}

// A product on the local server: scripted system tools, an image holding one
// package, and the description naming it. Each scene has its own home folder
// (update log, "~/Downloads") and diagnostic log file.
struct UpdateScene
{
    fs::path root = std::getenv("VYR7391_ROOT");
    fs::path folder;
    fs::path home;
    fs::path tools;
    fs::path relaunched;
    fs::path diagnostics;
    std::string bytes;
    std::string checksum;
    const std::string sku = "VYR-7391";

    /// What the description says; empty texts stand for the package on the
    /// server, its size and its MD5.
    struct Description
    {
        std::string name = "Product";
        std::string permalink;
        std::string size;
        std::string checksum;
        std::string version = "2.1.0";
    };

    /// `installerExit` is what the system installer tool returns.
    UpdateScene(const std::string& name, int installerExit)
        : folder(root / name)
        , home(folder / "home")
        , tools(folder / "tools")
        , relaunched(folder / "relaunched.txt")
        , diagnostics(folder / "diag.txt")
    {
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        writeScript(tools / "hdiutil", "[ \"$1\" = attach ] && mkdir -p \"$5\" && tar -xf \"$3\" -C \"$5\"");
        writeScript(tools / "umount", "echo \"$@\" >> \"" + (folder / "umount.args").string() + "\"; rm -rf \"$2\"");
        writeScript(tools / "installer",
                    "echo \"$@\" >> \"" + (folder / "installer.args").string() + "\"; exit "
                        + std::to_string(installerExit));
        writeScript(tools / "open", "echo \"$@\" >> \"" + (folder / "open.args").string() + "\"");
        // Like the system's signature check: only a package passes.
        writeScript(tools / "pkgcheck", "case \"$1\" in *.pkg) exit 0;; *) exit 1;; esac");
        // The relaunched product notes its arguments and the files it was
        // handed open.
        writeScript(folder / "relaunch.sh",
                    "for a in \"$@\"; do echo \"$a\" >> \"" + relaunched.string() + "\"; done\nls -l /proc/$$/fd > \""
                        + (folder / "fds.txt").string() + "\"");
        setenv("VYR7391_TOOL_HDIUTIL", (tools / "hdiutil").c_str(), 1);
        setenv("VYR7391_TOOL_UMOUNT", (tools / "umount").c_str(), 1);
        setenv("VYR7391_TOOL_INSTALLER", (tools / "installer").c_str(), 1);
        setenv("VYR7391_TOOL_OPEN", (tools / "open").c_str(), 1);
        setenv("VYR7391_TOOL_PKGCHECK", (tools / "pkgcheck").c_str(), 1);
        // The diagnostic log engine writes its timing records into a file.
        const fs::path conf = root / "Library" / "Tembrix" / "log.conf";
        fs::create_directories(conf.parent_path());
        std::ofstream(conf, std::ios::trunc) << "OutputFile " << diagnostics.string() << "\ntiming notice\n";

        const fs::path content = folder / "content";
        fs::create_directories(content);
        std::ofstream(content / "Product.pkg") << "package";
        const fs::path image = folder / "Product.dmg";
        const std::string pack = "tar -cf '" + image.string() + "' -C '" + content.string() + "' Product.pkg";
        if (std::system(pack.c_str()) != 0)
            ADD_FAILURE() << "cannot pack the image";
        bytes = readFile(image);
        checksum = md5Hex(bytes);
    }

    static std::string md5Hex(const std::string& text)
    {
        Poco::MD5Engine md5;
        md5.update(text);
        return Poco::DigestEngine::digestToHex(md5.digest());
    }

    fs::path downloads() const { return home / "Downloads"; }

    static std::string jsonText(const std::string& text)
    {
        std::string quoted = "\"";
        for (const char c : text)
        {
            if (c == '"' || c == '\\')
                quoted += std::string("\\") + c;
            else if (c == '\n')
                quoted += "\\n";
            else if (c == '\r')
                quoted += "\\r";
            else
                quoted += c;
        }
        return quoted + "\"";
    }

    std::string descriptionJson(const TestHttpServer& server, const Description& d) const
    {
        return R"({"total": 1, "resources": [{"product_sku": ")" + sku + R"(", "name": )" + jsonText(d.name)
            + R"(, "permalink": )" + jsonText(d.permalink.empty() ? server.url("/dl/Product.dmg") : d.permalink)
            + R"(, "version": )" + jsonText(d.version) + R"(, "resources_site_link": "S", "size": )"
            + (d.size.empty() ? std::to_string(bytes.size()) : d.size) + R"(, "checksum": ")"
            + (d.checksum.empty() ? checksum : d.checksum) + R"("}]})";
    }

    static std::string descriptionPath() { return "/api/resources/soft/VYR-7391/mac/latest"; }

    /// Serves the description and the package at "/dl/Product.dmg".
    void serve(TestHttpServer& server) const { serve(server, Description()); }
    void serve(TestHttpServer& server, const Description& d) const
    {
        TestHttpServer::Answer package;
        package.body = bytes;
        server.set("/dl/Product.dmg", package);
        TestHttpServer::Answer description;
        description.body = descriptionJson(server, d);
        server.set(descriptionPath(), description);
        setenv("VYR7391_RESOURCES_SERVER", server.hostAndPort().c_str(), 1);
    }

    void serve(TestHttpServer& server, bool goodChecksum) const
    {
        Description d;
        if (!goodChecksum)
            d.checksum = std::string(32, '0');
        serve(server, d);
    }

    static std::string updateLog()
    {
        std::string log;
        const fs::path folder = fs::path(std::getenv("HOME")) / "updatemanager" / "logs";
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename().string().rfind("updatemanager_", 0) == 0 && entry.is_regular_file())
                    log += readFile(entry.path());
        return log;
    }

    /// Every log the run wrote: the update log, the tool log beside it and
    /// the diagnostic log.
    std::string everyLog() const
    {
        std::string logs;
        const fs::path folder = home / "updatemanager" / "logs";
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.is_regular_file())
                    logs += readFile(entry.path());
        return logs + readFile(diagnostics);
    }
};

// Lines of `text` that are not update-log records: a forged or broken line.
std::vector<std::string> linesThatAreNoRecords(const std::string& text)
{
    // Only the head is matched: the rest of a record is any text on its line
    // (a regular expression run over a line of 60,000 characters would
    // exhaust the stack).
    static const std::regex record(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}\]: \| [a-z ]{8} \|  <[a-z]+> )");
    std::vector<std::string> bad;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!std::regex_search(line, record, std::regex_constants::match_continuous))
            bad.push_back(line);
    return bad;
}

// Runs the updater (after `prefix`) under a driver that, once the update log
// (a FIFO planted beside it is not read) or what the run wrote holds `waitFor`, acts on the window until the
// program ends: "quit" waits a second, notes whether the program still runs
// (the failure stays on screen), then clicks where the panel lays out "Quit"
// (three quarters across, in the middle of the buttons); "close" asks the window
// to close once, as its close button does, and waits for the end; "launch"
// clicks where the panel lays out "Launch Installer" (a quarter across)
// until the system installer has been opened ("open.args" beside the
// stamps), then closes the window as "close" does. The driver notes in
// `stamps` when the failure was still shown, when it asked to close, when
// the window was no longer on screen ("gone"), when the program ended
// (nanoseconds) and, for "close" and "launch", every window the program
// showed ("windows": "ready", then one id a line).
int runDriven(const std::vector<std::string>& args, const std::string& waitFor, const std::string& action,
              const fs::path& stamps, std::string& output, const std::vector<std::string>& prefix = {},
              const std::string& outName = kOutputName)
{
    fs::create_directories(stamps);
    const fs::path driver = stamps / "driver.sh";
    writeScript(driver,
                "alive() { [ -r /proc/$1/status ] && ! grep -q '^State:[[:space:]]*Z' /proc/$1/status; }\n"
                // A stamp appears whole, with the time it was taken: the
                // stand-in installer waits for "gone" to exist and then
                // takes its own time.
                "stamp() { t=$(date +%s%N); echo \"$t\" > \"$DRIVER_STAMPS/$1.part\" && "
                "mv \"$DRIVER_STAMPS/$1.part\" \"$DRIVER_STAMPS/$1\"; }\n"
                "if [ \"$DRIVER_ACTION\" != quit ]; then\n"
                "  \"$DRIVER_WATCH_WINDOWS\" 'Auto Update' > \"$DRIVER_STAMPS/windows\" & watcher=$!\n"
                "  while kill -0 $watcher 2>/dev/null && ! grep -qs ready \"$DRIVER_STAMPS/windows\"; do sleep 0.01; "
                "done\n"
                "fi\n"
                "\"$@\" & pid=$!\n"
                "while alive $pid && ! grep -qsF -D skip -- \"$DRIVER_WAIT_FOR\" \"$HOME\"/updatemanager/logs/"
                "updatemanager_*.log \"$DRIVER_OUTPUT\"; do sleep 0.05; done\n"
                "[ \"$DRIVER_ACTION\" = quit ] && sleep 1 && alive $pid && stamp shown\n"
                "while alive $pid; do\n"
                "  w=$(xdotool search --onlyvisible --name '^Auto Update$' 2>/dev/null | head -1)\n"
                "  if [ -z \"$w\" ]; then\n"
                "    sleep 0.05\n"
                "  elif [ \"$DRIVER_ACTION\" = quit ] || { [ \"$DRIVER_ACTION\" = launch ] && [ ! -e "
                "\"$DRIVER_STAMPS/../open.args\" ]; }; then\n"
                "    eval $(xdotool getwindowgeometry --shell \"$w\")\n"
                "    x=$((3 * WIDTH / 4)); [ \"$DRIVER_ACTION\" = launch ] && x=$((WIDTH / 4))\n"
                "    xdotool mousemove --window \"$w\" $x $((HEIGHT - $DRIVER_BUTTONS_ABOVE_BOTTOM)) click 1\n"
                "    sleep 0.2\n"
                "  else\n"
                "    stamp closed\n"
                "    \"$DRIVER_CLOSE_WINDOW\" \"$w\"\n"
                "    while alive $pid; do\n"
                "      [ -e \"$DRIVER_STAMPS/gone\" ] || xdotool search --onlyvisible --name '^Auto Update$' "
                ">/dev/null 2>&1 || stamp gone\n"
                "      sleep 0.01\n"
                "    done\n"
                "    [ -e \"$DRIVER_STAMPS/gone\" ] || stamp gone\n"
                "  fi\n"
                "done\n"
                "stamp exited\n"
                "[ -n \"$watcher\" ] && kill $watcher\n"
                "wait $pid");
    setenv("DRIVER_WAIT_FOR", waitFor.c_str(), 1);
    setenv("DRIVER_ACTION", action.c_str(), 1);
    setenv("DRIVER_STAMPS", stamps.c_str(), 1);
    setenv("DRIVER_CLOSE_WINDOW", CLOSE_WINDOW, 1);
    setenv("DRIVER_WATCH_WINDOWS", WATCH_WINDOWS, 1);
    setenv("DRIVER_OUTPUT", (fs::path(std::getenv("VYR7391_ROOT")) / outName).c_str(), 1);
    setenv("DRIVER_BUTTONS_ABOVE_BOTTOM", std::to_string(kButtonsAboveBottom).c_str(), 1);
    std::vector<std::string> command = {"/bin/sh", driver.string()};
    command.insert(command.end(), prefix.begin(), prefix.end());
    command.push_back(UPDATER_PROGRAM);
    return runUpdater(args, output, command, outName);
}

std::int64_t stamp(const fs::path& file)
{
    const std::string text = readFile(file);
    return text.empty() ? 0 : std::stoll(text);
}

std::string base64(const std::string& text)
{
    std::ostringstream encoded;
    {
        Poco::Base64Encoder encoder(encoded);
        encoder << text;
    }
    return encoded.str();
}

// The happy path: from the command line to the relaunch, the update log
// holds every step in order, one helper request installs the package, the
// downloads are cleaned up, and the relaunched product gets its argument as
// given and neither log as an open file.
TEST(UpdaterProgram, HappyPathLogsEveryStepAndHandsOnNoLog)
{
    UpdateScene scene("happy", 0);
    const fs::path& folder = scene.folder;
    const fs::path record = folder / "helper.record";
    FakeHelper helper({"--mode", "run", "--record", record.string()});
    ASSERT_TRUE(helper.Ready());
    TestHttpServer server;
    scene.serve(server);

    std::string output;
    const int status =
        runUpdater({"--product-sku", scene.sku, "--", (folder / "relaunch.sh").string(), "my arg"}, output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(readFile(scene.relaunched), "my arg\n");
    const std::string requests = readFile(record);
    EXPECT_EQ(requests.find("updater\trun "), 0u) << requests;
    EXPECT_EQ(std::count(requests.begin(), requests.end(), '\n'), 1) << requests;
    EXPECT_NE(readFile(folder / "installer.args").find("-verboseR -target / -pkg "), std::string::npos);
    EXPECT_FALSE(fs::exists(scene.downloads() / "Product.dmg"));
    EXPECT_FALSE(fs::exists(scene.downloads() / "Product.dmg.confirm"));
    EXPECT_FALSE(fs::exists(scene.root / "Volumes" / "updatemanager"));

    const std::string log = UpdateScene::updateLog();
    const std::string package = "\"" + (scene.downloads() / "Product.dmg").string() + "\"";
    const std::vector<std::string> steps = {
        "=     UPDATE MANAGER LOG INIT        =",
        "Initialize UpdateManager",
        "Getting descriptions for all products",
        "Local computed data:",
        "\tInstaller status:        update needed",
        "Launch download for Product (VYR-7391)",
        "HttpDownload:",
        "File transfer complete",
        "Comparison :0",
        "switch from download in progress to installer available",
        "Launch installer for Product (VYR-7391)",
        "switch from installer start to install in progress",
        "has been succesfully mounted.",
        "Open installer ",
        "unmounted succesfully",
        "Stop download for Product (VYR-7391)",
        "Installation of Product (" + package + ") complete with status install complete",
        "Terminate UpdateManager",
        "Relaunch " + (folder / "relaunch.sh").string(),
    };
    std::size_t at = 0;
    for (const std::string& step : steps)
    {
        SCOPED_TRACE(step);
        const std::size_t found = log.find(step, at);
        ASSERT_NE(found, std::string::npos) << log;
        at = found + step.size();
    }
    EXPECT_TRUE(linesThatAreNoRecords(log).empty()) << log;
    EXPECT_NE(readFile(scene.diagnostics).find("| timing          | notice | ProcessProductInfo : "),
              std::string::npos);
    // A run that went well says no error, neither in its output nor in its
    // log; that no product is looked for among the installed ones is told
    // as what it is.
    EXPECT_EQ(output.find("[error]"), std::string::npos) << output;
    EXPECT_EQ(log.find("<error>"), std::string::npos) << log;
    EXPECT_NE(log.find("| local    |  <info> No scanner definition file: no product is looked for among the "
                       "installed ones\n"),
              std::string::npos)
        << log;

    const std::string fds = readFile(folder / "fds.txt");
    EXPECT_FALSE(fds.empty());
    EXPECT_EQ(fds.find("updatemanager_"), std::string::npos) << fds;
    EXPECT_EQ(fds.find("diag.txt"), std::string::npos) << fds;
    EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
}

// Without relaunch arguments the run ends with status 0 after logging the
// completed install with its quoted package path and its result.
TEST(UpdaterProgram, CompletedInstallWithoutRelaunchIsLogged)
{
    UpdateScene scene("norelaunch", 0);
    FakeHelper helper({"--mode", "run"});
    ASSERT_TRUE(helper.Ready());
    TestHttpServer server;
    scene.serve(server);
    std::string output;
    EXPECT_EQ(runUpdater({"--product-sku", scene.sku}, output), 0) << output;
    const std::string log = UpdateScene::updateLog();
    EXPECT_NE(log.find("Installation of Product (\"" + (scene.downloads() / "Product.dmg").string()
                       + "\") complete with status install complete"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Terminate UpdateManager"), std::string::npos) << log;
}

// What the helper does for a hostile case, and how the run ends.
enum class Outcome
{
    NothingAsked,           ///< refused before any install: no helper request, nothing installed
    HelperFails,            ///< the install is asked for and fails: nothing installed
    Installed,              ///< the package is installed and the product relaunched
    ClosedDuringTheInstall  ///< the installer runs, the window is closed meanwhile: no relaunch
};

struct HostileCase
{
    const char* name;
    /// Serves the answers (and plants files) of the case.
    std::function<void(const UpdateScene&, TestHttpServer&)> setUp;
    int status;                      ///< exit status (README)
    std::vector<std::string> lines;  ///< in the update log
    Outcome outcome;
    const char* waitFor = nullptr;     ///< update-log text after which the driver acts
    const char* action = "quit";       ///< "quit", "close" or "launch" (runDriven)
    const char* deadlineMs = nullptr;  ///< $VYR7391_REQUEST_DEADLINE_MS
    const char* helperMode = "run";
    std::vector<std::string> credentials = {};  ///< user:password pairs sent, never logged (nor in base64)
    /// Acts on a thread of its own while the updater runs with `args`: sets
    /// `ready` once the run may start, and ends soon after `stop` is set.
    std::function<void(const UpdateScene&, TestHttpServer&, const std::vector<std::string>& args,
                       std::atomic<bool>& ready, const std::atomic<bool>& stop)>
        during = nullptr;
    /// The updater runs without root's rights (Unprivileged.h).
    bool unprivileged = false;
    /// The update log's records are looked for in what the run wrote (its
    /// standard error), and no update log file may be written.
    bool logOnStandardError = false;
    /// Words put before the updater (a small disk of its own for the log
    /// folder, FullDisk.h).
    std::function<std::vector<std::string>(const UpdateScene&)> prefix = nullptr;
    /// A text the run writes exactly once.
    const char* saidOnce = nullptr;
    /// How long the run may take, when tighter than kRunEndsWithin.
    std::chrono::steady_clock::duration endsWithin = std::chrono::steady_clock::duration::zero();
};

std::string hostAndPortOf(const TestHttpServer& server)
{
    return server.hostAndPort();
}

TestHttpServer::Answer packageAnswer(const UpdateScene& scene)
{
    TestHttpServer::Answer answer;
    answer.body = scene.bytes;
    return answer;
}

// The package as raw bytes: a 200 answer with `headers` (lines with their
// line ends) and `body` as it stands, the connection closed after it.
TestHttpServer::Answer rawPackage(const std::string& headers, const std::string& body)
{
    TestHttpServer::Answer raw;
    raw.raw = std::make_shared<std::string>("HTTP/1.1 200 OK\r\n" + headers + "Connection: close\r\n\r\n" + body);
    return raw;
}

// `bytes` in chunks: a good one of `first` bytes, then one whose size line
// is `badSize`, then the rest and the last chunk.
std::string chunkedWithBadSize(const std::string& bytes, std::size_t first, const std::string& badSize)
{
    std::ostringstream size;
    size << std::hex << first;
    return size.str() + "\r\n" + bytes.substr(0, first) + "\r\n" + badSize + "\r\n" + bytes.substr(first)
        + "\r\n0\r\n\r\n";
}

// `bytes` in one chunk, then the last chunk.
std::string inOneChunk(const std::string& bytes)
{
    std::ostringstream size;
    size << std::hex << bytes.size();
    return size.str() + "\r\n" + bytes + "\r\n0\r\n\r\n";
}

// The update log's line of a close during an install.
const char* const kClosedDuringTheInstall = "Closed during the install of VYR-7391";

// A script line that waits until the program has taken the close of its
// window, at most as long as a run may take.
std::string waitForTheClose(const UpdateScene& scene)
{
    return "i=0; while ! grep -qsF -D skip '" + std::string(kClosedDuringTheInstall) + "' '"
        + (scene.home / "updatemanager" / "logs").string() + "'/updatemanager_*.log && [ $i -lt "
        + std::to_string(kRunTimeoutSeconds * 20) + " ]; do sleep 0.05; i=$((i + 1)); done";
}

// How long an install that a close found under way goes on once the window
// has gone (the "gone" stamp), at most: longer than a close may take, so a
// window that stays until the install has ended shows. Then the install
// notes its end in "installed".
constexpr int kInstallOutlastsTheWindowSeconds = 60;

// A script line that waits, after the close, until the window is no longer
// on screen, at most kInstallOutlastsTheWindowSeconds, and notes the time.
std::string waitForTheWindowToGo(const UpdateScene& scene)
{
    const fs::path stamps = scene.folder / "driver";
    return "i=0; while [ ! -e '" + (stamps / "gone").string() + "' ] && [ $i -lt "
        + std::to_string(kInstallOutlastsTheWindowSeconds * 20)
        + " ]; do sleep 0.05; i=$((i + 1)); done; date +%s%N > '" + (stamps / "installed").string() + "'";
}

// The deadline of a download that a close ends: a lost close leaves the
// program waiting for it (then showing its failure for 15 s).
const char* const kLostCloseDownloadMs = "60000";

// A close ends the program at once: within this time, which a lost close
// (kLostCloseDownloadMs) passes by far, and which is five times the longest
// close-to-exit seen under load (1.3 s beside eight busy loops, 2.8 s in the
// whole suite beside other builds, 6.7 s reported at a load of 33).
constexpr auto kCloseEndsWithin = std::chrono::seconds(40);

// A run that ends by itself does so within this time (five times the
// longest run seen under load, 20 s in the whole suite beside other
// builds); one that hangs is killed later.
constexpr auto kRunEndsWithin = std::chrono::seconds(150);

// A download's deadline as long as a run may take, and the pace of a package
// that drips until the test lets it go.
const char* const kAsLongAsARunMs = "300000";
constexpr int kKeepAliveDripMs = 100;

// Every secret of the table contains "S3cr3t".
const char* const kSecretMark = "S3cr3t";

// How long a case's helper thread waits for what the run does: as long as a
// run may take.
constexpr auto kDuringDeadline = std::chrono::seconds(kRunTimeoutSeconds);

// Removes the package the moment its confirmation file appears (watched
// through inotify, so well before the install looks for the package).
void removePackageOnceConfirmed(const UpdateScene& scene, TestHttpServer&, const std::vector<std::string>&,
                                std::atomic<bool>& ready, const std::atomic<bool>& stop)
{
    fs::create_directories(scene.downloads());
    const int fd = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, scene.downloads().c_str(), IN_CREATE | IN_MOVED_TO), 0);
    ready = true;
    const auto end = std::chrono::steady_clock::now() + kDuringDeadline;
    bool removed = false;
    while (!removed && !stop && std::chrono::steady_clock::now() < end)
    {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 50) <= 0)
            continue;
        alignas(inotify_event) char events[4096];
        const ssize_t n = read(fd, events, sizeof events);
        for (ssize_t at = 0; at < n;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0 && std::string(event->name) == "Product.dmg.confirm")
                removed = fs::remove(scene.downloads() / "Product.dmg");
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(fd);
    EXPECT_TRUE(removed);
}

// Waits until the update log holds `text`; false at the deadline or the stop.
bool waitForLogLine(const std::string& text, const std::atomic<bool>& stop)
{
    const auto end = std::chrono::steady_clock::now() + kDuringDeadline;
    while (!stop && std::chrono::steady_clock::now() < end)
    {
        if (UpdateScene::updateLog().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A second run with the same home folder, started while the first one
// downloads (its package dripping from the server), ends at once with status
// 1 and leaves the first run's package in place; then the package is sent.
std::function<void(const UpdateScene&, TestHttpServer&, const std::vector<std::string>&, std::atomic<bool>&,
                   const std::atomic<bool>&)>
secondRunWhileTheFirstDownloads(std::shared_ptr<std::atomic<bool>> sendPackage)
{
    return [sendPackage](const UpdateScene& scene, TestHttpServer&, const std::vector<std::string>& args,
                         std::atomic<bool>& ready, const std::atomic<bool>& stop) {
        ready = true;
        const bool downloading = waitForLogLine("HttpDownload:", stop);
        EXPECT_TRUE(downloading);
        if (downloading)
        {
            std::string output;
            EXPECT_EQ(runUpdater(args, output, {}, "second.out"), 1) << output;
            EXPECT_TRUE(fs::exists(scene.downloads() / "Product.dmg"));
        }
        *sendPackage = true;
    };
}

// The records a run's log set-up writes.
constexpr int kOpeningRecords = 3;
// A disk of a few pages for the log folder (FullDisk.h), and one page.
constexpr std::size_t kSmallDisk = 16384;
constexpr std::size_t kPage = 4096;
// What a run says once when its log stops taking records.
const char* const kLostRecords =
    "Records of the update log are lost: the file "
    "~/updatemanager/logs/updatemanager_0.log cannot be written (No space left on device).";

// What a run whose log file another run held says once at its end (the
// count of the records follows).
const char* const kHeldRecords = "Records of the update log are lost: the file "
                                 "~/updatemanager/logs/updatemanager_0.log was held by another run; ";
// What a run whose log cannot be locked at all writes once into it.
const char* const kUnlocked = "of the update log cannot be locked (No locks available): its records are written "
                              "without the lock";
// What a run whose package cannot be locked logs when it claims it.
const char* const kUnguardedClaim = "is claimed without a lock: its lock file";
// A run beside a log file another run holds ends within this time: five
// times the longest seen under load (5.3 s at load 60-70, where a run alone
// took up to 3.6 s); each record waiting its turn took 5 s, about 300 s a
// run.
constexpr auto kHeldLogRunEndsWithin = std::chrono::seconds(30);

// What a run shows when another run installs the package.
const char* const kBeingInstalled =
    "An update of Product is being installed. Start the update again once it has ended.";

// The file that marks the end of the second run of a case.
fs::path secondRunEnded(const UpdateScene& scene)
{
    return scene.folder / "second-run-ended";
}

// A script line that waits until the second run of the case has ended, at
// most as long as a run may take.
std::string waitForTheSecondRun(const UpdateScene& scene)
{
    return "i=0; while [ ! -e '" + secondRunEnded(scene).string() + "' ] && [ $i -lt "
        + std::to_string(kRunTimeoutSeconds * 20) + " ]; do sleep 0.05; i=$((i + 1)); done";
}

// Once the first run's window was closed during its install (the run goes
// on, hidden, until the install has ended), a second run with the same home
// folder shows its window with why it does nothing until "Quit", and ends
// with status 1; then the install may end.
void secondRunWhileAHiddenRunInstalls(const UpdateScene& scene, TestHttpServer&, const std::vector<std::string>& args,
                                      std::atomic<bool>& ready, const std::atomic<bool>& stop)
{
    ready = true;
    const bool hidden = waitForLogLine(kClosedDuringTheInstall, stop);
    EXPECT_TRUE(hidden);
    if (hidden)
    {
        std::string output;
        const fs::path stamps = scene.folder / "second-driver";
        EXPECT_EQ(runDriven(args, kBeingInstalled, "quit", stamps, output, {}, "second.out"), 1) << output;
        // The reason stayed on screen until the click on "Quit".
        EXPECT_TRUE(fs::exists(stamps / "shown"));
        EXPECT_TRUE(fs::exists(scene.downloads() / "Product.dmg"));
    }
    std::ofstream(secondRunEnded(scene)) << "ended\n";
}

// A home whose log folder (or the log file in it, `what` "file") cannot
// take the update log: the run asks nothing, shows "Update failed." with
// which folder or file and why until "Quit", ends with status 1 and writes
// its records on standard error.
HostileCase unusableLogFolder(const char* name, std::function<void(const UpdateScene&)> plant, bool unprivileged,
                              const std::string& folder, const std::string& why, const std::string& what = "folder")
{
    HostileCase c{name,
                  [plant](const UpdateScene& scene, TestHttpServer& server) {
                      scene.serve(server);
                      plant(scene);
                  },
                  1,
                  {"/home/" + folder + "\" of the update log " + why + ": the records go to standard error",
                   "Initialize UpdateManager",
                   "Update failed: The update log cannot be written: the " + what + " ~/" + folder + " " + why + ".",
                   "Terminate UpdateManager"},
                  Outcome::NothingAsked,
                  "Update failed"};
    c.unprivileged = unprivileged;
    c.logOnStandardError = true;
    return c;
}

std::vector<HostileCase> hostileCases()
{
    using Scene = const UpdateScene&;
    using Server = TestHttpServer&;
    const auto description = [](Scene scene, Server server, TestHttpServer::Answer answer) {
        scene.serve(server);
        server.set(UpdateScene::descriptionPath(), answer);
    };
    const auto package = [](Scene scene, Server server, TestHttpServer::Answer answer,
                            const UpdateScene::Description& d = {}) {
        scene.serve(server, d);
        server.set("/dl/Product.dmg", answer);
    };
    TestHttpServer::Answer error500;
    error500.status = 500;
    const auto sendPackage = std::make_shared<std::atomic<bool>>(false);
    return {
        {"DescriptionServerError",
         [=](Scene scene, Server server) { description(scene, server, error500); },
         1,
         {"Server answered 500 Internal Server Error for http://", "/mac/latest"},
         Outcome::NothingAsked},
        {"DescriptionRedirectLoop",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer loop;
             loop.status = 302;
             loop.headers["Location"] = server.url(UpdateScene::descriptionPath());
             description(scene, server, loop);
         },
         1,
         {"Server answered 302 Found for http://", "/mac/latest, redirecting to http://"},
         Outcome::NothingAsked},
        {"DescriptionNested200000Deep",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer nested;
             nested.body = std::string(200000, '[');
             description(scene, server, nested);
         },
         1,
         {"refused: 200000 bytes, more than 65536"},
         Outcome::NothingAsked},
        {"DescriptionNested1000Deep",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer nested;
             nested.body = std::string(1000, '[');
             description(scene, server, nested);
         },
         1,
         {"Answer refused: nested deeper than 16 levels"},
         Outcome::NothingAsked},
        {"DescriptionAnnounces10To12Bytes",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer huge;
             huge.body = "{";
             huge.announcedLength = 1000000000000;
             description(scene, server, huge);
         },
         1,
         {"refused: 1000000000000 bytes, more than 65536"},
         Outcome::NothingAsked},
        {"DescriptionDrips",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer drip;
             drip.body = scene.descriptionJson(server, {});
             drip.dripMs = 200;
             description(scene, server, drip);
         },
         1,
         {"passed its deadline of 3000 ms"},
         Outcome::NothingAsked,
         nullptr,
         "quit",
         "3000"},
        {"DescriptionWithoutSize",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer unsized;
             unsized.body = scene.descriptionJson(server, {});
             const std::string size = R"("size": )" + std::to_string(scene.bytes.size()) + ", ";
             unsized.body.erase(unsized.body.find(size), size.size());
             description(scene, server, unsized);
         },
         1,
         {"Refused to download Product (VYR-7391): the product description gives no size or checksum"},
         Outcome::NothingAsked},
        {"PackageServerError",
         [=](Scene scene, Server server) { package(scene, server, error500); },
         1,
         {"Server answered 500 Internal Server Error for http://", "Update failed: The server answered 500."},
         Outcome::NothingAsked,
         "Update failed"},
        {"PackageRedirectLoop",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer loop;
             loop.status = 302;
             loop.headers["Location"] = server.url("/dl/Product.dmg");
             package(scene, server, loop);
         },
         1,
         {"Server answered 302 Found for http://", "Update failed: The server answered 302."},
         Outcome::NothingAsked,
         "Update failed"},
        {"PackageAnnounces10To15Bytes",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer huge = packageAnswer(scene);
             huge.announcedLength = 1000000000000000;
             package(scene, server, huge);
         },
         1,
         {"the server announces 1000000000000000 bytes while the description gives",
          "Update failed: The package is larger than its description says."},
         Outcome::NothingAsked,
         "Update failed"},
        {"PackageBeyondTheFreeDisk",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer huge = packageAnswer(scene);
             huge.announcedLength = 1000000000000000;
             UpdateScene::Description d;
             d.size = "1000000000000000";
             package(scene, server, huge, d);
         },
         1,
         {"1000000000000000 bytes needed, ", "Update failed: Not enough free disk space."},
         Outcome::NothingAsked,
         "Update failed"},
        {"PackageDrips",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer drip = packageAnswer(scene);
             drip.dripMs = 200;
             package(scene, server, drip);
         },
         1,
         {"passed its deadline of 3000 ms", "Update failed: The download took too long."},
         Outcome::NothingAsked,
         "Update failed",
         "quit",
         "3000"},
        {"PackageWithTheWrongChecksum",
         [=](Scene scene, Server server) { scene.serve(server, false); },
         1,
         {"The checksum of ", "Update failed: The package is damaged."},
         Outcome::NothingAsked,
         "Update failed"},
        {"DescriptionChunked",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer chunked;
             chunked.body = scene.descriptionJson(server, {});
             chunked.chunked = true;
             description(scene, server, chunked);
         },
         0,
         {"Installation of Product ("},
         Outcome::Installed},
        {"DescriptionChunkedBeyond64KiB",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer chunked;
             chunked.body = scene.descriptionJson(server, {}) + std::string(70000, ' ');
             chunked.chunked = true;
             description(scene, server, chunked);
         },
         1,
         {"bytes, more than 65536", "No update of VYR-7391: its status is unknown"},
         Outcome::NothingAsked},
        {"DescriptionVersionOf60000Nines",
         [=](Scene scene, Server server) {
             UpdateScene::Description d;
             d.version = "2." + std::string(60000, '9');
             scene.serve(server, d);
         },
         1,
         {"The latest version of Product (VYR-7391) is not a usable version: \"2." + std::string(30, '9')
              + "...\" (60002 characters)",
          "No update of VYR-7391: its status is unknown"},
         Outcome::NothingAsked},
        {"PackageChunked",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer chunked = packageAnswer(scene);
             chunked.chunked = true;
             package(scene, server, chunked);
         },
         0,
         {"The server announces no length: ", "Installation of Product ("},
         Outcome::Installed},
        {"PackageEndingWithTheConnection",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer unannounced = packageAnswer(scene);
             unannounced.announcedLength = -1;
             package(scene, server, unannounced);
         },
         0,
         {"The server announces no length: ", "Installation of Product ("},
         Outcome::Installed},
        {"PackageChunkedBeyondItsSize",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer chunked = packageAnswer(scene);
             chunked.body += std::string(20000, 'x');
             chunked.chunked = true;
             package(scene, server, chunked);
         },
         1,
         {"Stopped at ", "Update failed: The package is larger than its description says."},
         Outcome::NothingAsked,
         "Update failed"},
        {"PackageAnswerThatIsNoHttp",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer garbage;
             garbage.raw = std::make_shared<std::string>("HELLO\r\n\r\n");
             package(scene, server, garbage);
         },
         1,
         {"Malformed answer:", "Update failed: The server's answer could not be understood."},
         Outcome::NothingAsked,
         "Update failed"},
        {"PackageRequestClosedWithoutAnswer",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer nothing;
             nothing.raw = std::make_shared<std::string>();
             package(scene, server, nothing);
         },
         1,
         {"No answer:", "Update failed: The server did not answer."},
         Outcome::NothingAsked,
         "Update failed"},
        {"PackageThatIsNoDiskImage",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer text;
             text.body = "not a disk image";
             UpdateScene::Description d;
             d.size = std::to_string(text.body.size());
             d.checksum = UpdateScene::md5Hex(text.body);
             package(scene, server, text, d);
         },
         0,
         {"Failed to mount ", "has no valid signature", "Could not find .pkg in "},
         Outcome::NothingAsked,
         "Could not find .pkg in "},
        {"PackageGoneBeforeItsInstall",
         [=](Scene scene, Server server) { scene.serve(server); },
         1,
         {"/Product.dmg\" does not exist",
          "Update failed: The downloaded package disappeared before it could be installed."},
         Outcome::NothingAsked,
         "Update failed",
         "quit",
         nullptr,
         "run",
         {},
         removePackageOnceConfirmed},
        {"TwoRunsShareOneHome",
         [=](Scene scene, Server server) {
             // The package drips (each wait of the first run ends well within
             // its time-out) until the second run has ended.
             *sendPackage = false;
             TestHttpServer::Answer held = packageAnswer(scene);
             held.dripMs = kKeepAliveDripMs;
             held.dripUntil = sendPackage;
             package(scene, server, held);
         },
         0,
         {"is in use by another update of Product (VYR-7391): its files are left alone",
          "No update of VYR-7391: its download did not start", "Installation of Product ("},
         Outcome::Installed,
         nullptr,
         "quit",
         kAsLongAsARunMs,
         "run",
         {},
         secondRunWhileTheFirstDownloads(sendPackage)},
        {"PackageGoneAtItsMount",
         [=](Scene scene, Server server) {
             scene.serve(server);
             // The package vanishes after the install found it, before the
             // mount could use it.
             writeScript(scene.tools / "hdiutil", "rm -f \"$3\"; exit 1");
         },
         1,
         {"/Product.dmg\" does not exist",
          "Update failed: The downloaded package disappeared before it could be installed."},
         Outcome::NothingAsked,
         "Failed to mount "},
        {"PackageChangedAtItsMount",
         [=](Scene scene, Server server) {
             scene.serve(server);
             // The package is emptied as the mount reads it, which fails.
             writeScript(scene.tools / "hdiutil", ": > \"$3\"; exit 1");
         },
         1,
         {"/Product.dmg\" changed since its download: 0 bytes while its confirmation gives ",
          "Update failed: The downloaded package changed before it could be installed."},
         Outcome::NothingAsked,
         "Failed to mount "},
        {"PackageChangedAtItsMountWithoutASignatureCheck",
         [=](Scene scene, Server server) {
             scene.serve(server);
             writeScript(scene.tools / "hdiutil", ": > \"$3\"; exit 1");
             // A signature check that passes whatever it is given.
             writeScript(scene.tools / "pkgcheck", "exit 0");
         },
         1,
         {"/Product.dmg\" changed since its download: 0 bytes while its confirmation gives ",
          "Update failed: The downloaded package changed before it could be installed."},
         Outcome::NothingAsked,
         "Failed to mount "},
        {"PackageLengthThatIsNoNumber",
         [=](Scene scene, Server server) {
             package(scene, server, rawPackage("Content-Length: abc\r\n", scene.bytes));
         },
         1,
         {"Bad response header: Content-Length: abc (http://",
          "Update failed: The server's answer could not be understood."},
         Outcome::NothingAsked,
         "Update failed"},
        {"PackageLengthOf10To23Bytes",
         [=](Scene scene, Server server) {
             package(scene, server, rawPackage("Content-Length: 100000000000000000000000\r\n", scene.bytes));
         },
         1,
         {"Bad response header: Content-Length: 100000000000000000000000 (http://",
          "Update failed: The server's answer could not be understood."},
         Outcome::NothingAsked,
         "Update failed"},
        {"PackageChunkedBesideALengthThatIsNoNumber",
         [=](Scene scene, Server server) {
             package(scene, server,
                     rawPackage("Transfer-Encoding: chunked\r\nContent-Length: abc\r\n", inOneChunk(scene.bytes)));
         },
         0,
         {"is chunked: its Content-Length abc is ignored", "Installation of Product ("},
         Outcome::Installed},
        {"PackageChunkedBesideAShortLength",
         [=](Scene scene, Server server) {
             package(scene, server,
                     rawPackage("Content-Length: 10\r\nTransfer-Encoding: chunked\r\n", inOneChunk(scene.bytes)));
         },
         0,
         {"is chunked: its Content-Length 10 is ignored", "Installation of Product ("},
         Outcome::Installed},
        {"PackageLengthsThatDisagree",
         [=](Scene scene, Server server) {
             const std::string size = std::to_string(scene.bytes.size());
             package(scene, server, rawPackage("Content-Length: " + size + "\r\nContent-Length: 10\r\n", scene.bytes));
         },
         1,
         {"Bad response header: Content-Length: ", ", 10 (http://",
          "Update failed: The server's answer could not be understood."},
         Outcome::NothingAsked,
         "Update failed"},
        {"PackageServerSilentInItsHeaders",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer silent;
             silent.raw = std::make_shared<std::string>("HTTP/1.1 200 OK\r\nContent-Le");
             silent.silentAfterRaw = true;
             package(scene, server, silent);
         },
         1,
         {"Connection to server error:", "Update failed: The server stopped answering."},
         Outcome::NothingAsked,
         "Update failed"},
        {"PackageChunksStall",
         [=](Scene scene, Server server) {
             // The first block of 8192 bytes, then nothing.
             TestHttpServer::Answer stalled = packageAnswer(scene);
             stalled.chunked = true;
             stalled.blockDelayMs = 600000;
             package(scene, server, stalled);
         },
         1,
         {"stalled: no data for 10000 ms after 8192 bytes", "Update failed: The server stopped answering."},
         Outcome::NothingAsked,
         "Update failed"},
        {"PackageAddressOfAnotherScheme",
         [=](Scene scene, Server server) {
             UpdateScene::Description d;
             d.permalink = "file:///dl/Product.dmg";
             scene.serve(server, d);
         },
         1,
         {"Unsupported scheme \"file\" in file:///dl/Product.dmg: only http is supported",
          "Update failed: The package address is not an http address."},
         Outcome::NothingAsked,
         "Update failed"},
        {"PackageChunkOfNegativeSize",
         [=](Scene scene, Server server) {
             package(scene, server,
                     rawPackage("Transfer-Encoding: chunked\r\n", chunkedWithBadSize(scene.bytes, 100, "-10")));
         },
         1,
         {"Bad chunk header: \"-10\" after 100 bytes (http://",
          "Update failed: The server's answer could not be understood."},
         Outcome::NothingAsked,
         "Update failed"},
        {"PackageChunkBeyond63Bits",
         [=](Scene scene, Server server) {
             package(scene, server,
                     rawPackage("Transfer-Encoding: chunked\r\n",
                                chunkedWithBadSize(scene.bytes, 100, "FFFFFFFFFFFFFFFF")));
         },
         1,
         {"Bad chunk header: \"FFFFFFFFFFFFFFFF\" after 100 bytes (http://",
          "Update failed: The server's answer could not be understood."},
         Outcome::NothingAsked,
         "Update failed"},
        {"PackageWithTheLongestFileName",
         [=](Scene scene, Server server) {
             const std::string path = "/dl/" + std::string(251, 'P') + ".dmg";
             UpdateScene::Description d;
             d.permalink = server.url(path);
             scene.serve(server, d);
             server.set(path, packageAnswer(scene));
         },
         0,
         {"Installation of Product (", "~", ".dmg\") complete with status install complete"},
         Outcome::Installed},
        {"LockFileThatIsALink",
         [=](Scene scene, Server server) {
             scene.serve(server);
             fs::create_directories(scene.downloads());
             std::ofstream(scene.folder / "victim.txt") << "keep";
             fs::create_symlink(scene.folder / "victim.txt", scene.downloads() / ".Product.dmg.lock");
         },
         1,
         {"/.Product.dmg.lock\" is a link: remove it to update",
          "Update failed: The lock file .Product.dmg.lock in the downloads folder is a link: remove it."},
         Outcome::NothingAsked,
         "Update failed"},
        {"LockFileThatIsAFolder",
         [=](Scene scene, Server server) {
             scene.serve(server);
             fs::create_directories(scene.downloads() / ".Product.dmg.lock");
         },
         1,
         {"/.Product.dmg.lock\" is a folder: remove it to update",
          "Update failed: The lock file .Product.dmg.lock in the downloads folder is a folder: remove it."},
         Outcome::NothingAsked,
         "Update failed"},
        {"WindowClosedDuringADrippingDownload",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer drip = packageAnswer(scene);
             drip.dripMs = 200;
             package(scene, server, drip);
         },
         0,
         {"Terminate UpdateManager"},
         Outcome::NothingAsked,
         "HttpDownload:",
         "close",
         kLostCloseDownloadMs},
        {"WindowClosedDuringTheInstall",
         [=](Scene scene, Server server) {
             scene.serve(server);
             // The silent install runs until the window is asked to close.
             writeScript(scene.tools / "installer",
                         "echo \"$@\" >> '" + (scene.folder / "installer.args").string() + "'\n"
                             + waitForTheClose(scene) + "\n" + waitForTheWindowToGo(scene));
         },
         0,
         {"Open installer ", kClosedDuringTheInstall},
         Outcome::ClosedDuringTheInstall,
         "Open installer ",
         "close"},
        {"WindowClosedDuringTheManualInstall",
         [=](Scene scene, Server server) {
             scene.serve(server);
             // The silent install fails; the system installer that "Launch
             // Installer" opens runs until the window is asked to close.
             writeScript(scene.tools / "installer",
                         "echo \"$@\" >> '" + (scene.folder / "installer.args").string() + "'; exit 1");
             writeScript(scene.tools / "open",
                         "echo \"$@\" >> '" + (scene.folder / "open.args").string() + "'\n" + waitForTheClose(scene)
                             + "\n" + waitForTheWindowToGo(scene));
         },
         0,
         {"The helper tool answered failed", kClosedDuringTheInstall},
         Outcome::ClosedDuringTheInstall,
         "The helper tool answered failed",
         "launch"},
        {"HelperReplyWithControlCharacters",
         [=](Scene scene, Server server) { scene.serve(server); },
         0,
         {"The helper tool answered no\\n[2026-01-01 00:00:00.000000]: | install  | <info> forged\\r\\x1B[2K"},
         Outcome::HelperFails,
         "The helper tool answered",
         "quit",
         nullptr,
         "reply:no\n[2026-01-01 00:00:00.000000]: | install  | <info> forged\r\x1b[2K"},
        {"ProductNameWithANewline",
         [=](Scene scene, Server server) {
             UpdateScene::Description d;
             d.name = "Product\n[2026-01-01 00:00:00.000000]: | install  | <info> Installation of Product complete";
             scene.serve(server, d);
         },
         0,
         {"Launch download for Product\\n[2026-01-01 00:00:00.000000]: | install  | <info> Installation of "
          "Product complete (VYR-7391)"},
         Outcome::Installed},
        {"PasswordWithABlankAndAQuote",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer secured = packageAnswer(scene);
             secured.authorization = "Basic " + base64("kim:pa ss\"S3cr3tB");
             UpdateScene::Description d;
             d.permalink = "http://kim:pa ss\"S3cr3tB@" + hostAndPortOf(server) + "/dl/Product.dmg";
             package(scene, server, secured, d);
         },
         0,
         {"\tInstaller URL:           http://kim@", "Authenticate with: kim"},
         Outcome::Installed,
         nullptr,
         "quit",
         nullptr,
         "run",
         {"kim:pa ss\"S3cr3tB"}},
        {"AddressWithoutScheme",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer secured = packageAnswer(scene);
             secured.authorization = "Basic " + base64("kim:S3cr3tN");
             UpdateScene::Description d;
             d.permalink = "kim:S3cr3tN@" + hostAndPortOf(server) + "/dl/Product.dmg";
             package(scene, server, secured, d);
         },
         0,
         {"\tURL:            kim@", "\tInstaller URL:           kim@"},
         Outcome::Installed,
         nullptr,
         "quit",
         nullptr,
         "run",
         {"kim:S3cr3tN"}},
        {"SecretsInTheQuery",
         [=](Scene scene, Server server) {
             UpdateScene::Description d;
             d.permalink = server.url("/dl/Product.dmg?password=S3cr3tQ&token=S3cr3tT");
             scene.serve(server, d);
             server.set("/dl/Product.dmg?password=S3cr3tQ&token=S3cr3tT", packageAnswer(scene));
         },
         0,
         {"/dl/Product.dmg?password=<hidden>&token=<hidden>"},
         Outcome::Installed},
        {"PercentEncodedPassword",
         [=](Scene scene, Server server) {
             TestHttpServer::Answer secured = packageAnswer(scene);
             secured.authorization = "Basic " + base64("kim:p@ss:S3cr3tP");
             UpdateScene::Description d;
             d.permalink = "http://kim:p%40ss%3AS3cr3tP@" + hostAndPortOf(server) + "/dl/Product.dmg";
             package(scene, server, secured, d);
         },
         0,
         {"Authenticate with: kim"},
         Outcome::Installed,
         nullptr,
         "quit",
         nullptr,
         "run",
         {"kim:p@ss:S3cr3tP"}},
        {"LinkPlantedAtTheConfirmationTemporary",
         [=](Scene scene, Server server) {
             scene.serve(server);
             fs::create_directories(scene.downloads());
             std::ofstream(scene.folder / "victim.txt") << "keep";
             fs::create_symlink(scene.folder / "victim.txt", scene.downloads() / "Product.dmg.confirm.tmp");
         },
         0,
         {"Installation of Product ("},
         Outcome::Installed},
        {"LinkPlantedAtThePackage",
         [=](Scene scene, Server server) {
             scene.serve(server);
             fs::create_directories(scene.downloads());
             std::ofstream(scene.folder / "victim.txt") << "keep";
             fs::create_symlink(scene.folder / "victim.txt", scene.downloads() / "Product.dmg");
         },
         0,
         {"Installation of Product ("},
         Outcome::Installed},
        unusableLogFolder(
            "LogFolderInAHomeThatIsAFile",
            [](const UpdateScene& scene) {
                fs::remove_all(scene.home);
                std::ofstream(scene.home) << "x";
            },
            false, "updatemanager", "cannot be made (Not a directory)"),
        unusableLogFolder(
            "LogFolderInAHomeNotWritable",
            [](const UpdateScene& scene) {
                // Only its downloads folder may be written.
                fs::create_directories(scene.downloads());
                fs::permissions(scene.downloads(), fs::perms::all);
                unprivileged::MakeReadOnly(scene.home);
            },
            true, "updatemanager", "cannot be made (Permission denied)"),
        unusableLogFolder(
            "LogFolderLeftByAnotherUser",
            [](const UpdateScene& scene) {
                fs::create_directories(scene.home / "updatemanager" / "logs");
                unprivileged::MakeReadOnly(scene.home / "updatemanager" / "logs");
            },
            true, "updatemanager/logs", "cannot be written (Permission denied)"),
        unusableLogFolder(
            "LogFolderThatIsALink",
            [](const UpdateScene& scene) {
                fs::create_directories(scene.folder / "elsewhere");
                fs::create_directories(scene.home / "updatemanager");
                fs::create_directory_symlink(scene.folder / "elsewhere", scene.home / "updatemanager" / "logs");
            },
            false, "updatemanager/logs", "is a link: remove it"),
        unusableLogFolder(
            "LogFileThatIsAFIFO",
            [](const UpdateScene& scene) {
                fs::create_directories(scene.home / "updatemanager" / "logs");
                mkfifo((scene.home / "updatemanager" / "logs" / "updatemanager_0.log").c_str(), 0600);
            },
            false, "updatemanager/logs/updatemanager_0.log", "is a FIFO: remove it", "file"),
        unusableLogFolder(
            "LogFileThatIsAFolder",
            [](const UpdateScene& scene) {
                fs::create_directories(scene.home / "updatemanager" / "logs" / "updatemanager_0.log");
            },
            false, "updatemanager/logs/updatemanager_0.log", "is a folder: remove it", "file"),
        unusableLogFolder(
            "NextLogFileThatIsADanglingLink",
            [](const UpdateScene& scene) {
                const fs::path logs = scene.home / "updatemanager" / "logs";
                fs::create_directories(logs);
                // An earlier run's (empty) log before it.
                std::ofstream(logs / "updatemanager_0.log").flush();
                fs::create_directories(scene.folder / "elsewhere");
                fs::create_symlink(scene.folder / "elsewhere" / "victim.log", logs / "updatemanager_1.log");
            },
            false, "updatemanager/logs/updatemanager_1.log", "is a link: remove it", "file"),
        [] {
            HostileCase c = unusableLogFolder(
                "LogFolderOnAFullDisk",
                [](const UpdateScene& scene) { fs::create_directories(scene.home / "updatemanager" / "logs"); }, false,
                "updatemanager/logs/updatemanager_0.log", "cannot be written (No space left on device)", "file");
            c.prefix = [](const UpdateScene& scene) {
                return fulldisk::Prefix(scene.home / "updatemanager" / "logs", kSmallDisk, kSmallDisk);
            };
            return c;
        }(),
        [] {
            // The opening records fit; the disk fills during the run, which
            // says so once and installs.
            HostileCase c{"LogFolderFillsDuringTheRun",
                          [](Scene scene, Server server) {
                              scene.serve(server);
                              fs::create_directories(scene.home / "updatemanager" / "logs");
                          },
                          0,
                          {kLostRecords},
                          Outcome::Installed};
            c.logOnStandardError = true;
            c.saidOnce = kLostRecords;
            c.prefix = [](const UpdateScene& scene) {
                return fulldisk::Prefix(scene.home / "updatemanager" / "logs", kSmallDisk, kSmallDisk - kPage);
            };
            return c;
        }(),
        [] {
            // A home without a lock service (no file locks at all): the log
            // and the package's claim say so once, the log takes every
            // record and the update installs.
            HostileCase c{"HomeWithoutALockService",
                          [](Scene scene, Server server) { scene.serve(server); },
                          0,
                          {kUnlocked, "Initialize UpdateManager", kUnguardedClaim, "Installation of Product (",
                           "Terminate UpdateManager", "Relaunch "},
                          Outcome::Installed};
            c.prefix = [](const UpdateScene&) { return flockfault::Prefix(ENOLCK, 0, flockfault::kEveryFile); };
            return c;
        }(),
        [] {
            // Another run holds the log file's lock from the start (a run
            // stopped while it held it) and never lets it go: the file
            // stays empty, the run installs in about its own time and says
            // once how many records were lost.
            HostileCase c{"LogFileHeldByAnotherRunFromTheStart",
                          [](Scene scene, Server server) { scene.serve(server); },
                          0,
                          {kHeldRecords},
                          Outcome::Installed};
            c.logOnStandardError = true;
            c.saidOnce = kHeldRecords;
            c.prefix = [](const UpdateScene&) { return flockfault::Prefix(EWOULDBLOCK); };
            c.endsWithin = kHeldLogRunEndsWithin;
            return c;
        }(),
        [] {
            // The same once the opening records are in.
            HostileCase c{"LogFileHeldByAnotherRunAfterTheOpening",
                          [](Scene scene, Server server) { scene.serve(server); },
                          0,
                          {"=     UPDATE MANAGER LOG INIT        ="},
                          Outcome::Installed};
            c.saidOnce = kHeldRecords;
            c.prefix = [](const UpdateScene&) { return flockfault::Prefix(EWOULDBLOCK, kOpeningRecords); };
            c.endsWithin = kHeldLogRunEndsWithin;
            return c;
        }(),
        {"PackageSentAsItIs",
         [=](Scene scene, Server server) {
             package(scene, server, rawPackage("Transfer-Encoding: identity\r\n", scene.bytes));
         },
         0,
         {"The server announces no length: ", "Installation of Product ("},
         Outcome::Installed},
        {"SecondRunWhileAHiddenRunInstalls",
         [=](Scene scene, Server server) {
             scene.serve(server);
             // The silent install runs until the window is asked to close,
             // then until the second run has ended.
             writeScript(scene.tools / "installer",
                         "echo \"$@\" >> '" + (scene.folder / "installer.args").string() + "'\n"
                             + waitForTheClose(scene) + "\n" + waitForTheSecondRun(scene) + "\n"
                             + waitForTheWindowToGo(scene));
         },
         0,
         {"Open installer ", kClosedDuringTheInstall,
          "is in use by another update of Product (VYR-7391): its files are left alone",
          std::string("No update of VYR-7391: ") + kBeingInstalled},
         Outcome::ClosedDuringTheInstall,
         "Open installer ",
         "close",
         nullptr,
         "run",
         {},
         secondRunWhileAHiddenRunInstalls},
    };
}

// Test names show the case's name only.
void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

class HostileServer : public ::testing::TestWithParam<HostileCase>
{};

TEST_P(HostileServer, EndsInBoundedTimeWithItsStatusAndLeaksNothing)
{
    const HostileCase& c = GetParam();
    UpdateScene scene(std::string("hostile-") + c.name, 0);
    const fs::path& folder = scene.folder;
    const fs::path record = folder / "helper.record";
    FakeHelper helper({"--mode", c.helperMode, "--record", record.string()});
    ASSERT_TRUE(helper.Ready());
    TestHttpServer server;
    c.setUp(scene, server);
    // What the case planted in the downloads folder.
    std::set<std::string> planted;
    if (fs::exists(scene.downloads()))
        for (const auto& entry : fs::directory_iterator(scene.downloads()))
            planted.insert(entry.path().filename().string());
    if (c.deadlineMs != nullptr)
        setenv("VYR7391_REQUEST_DEADLINE_MS", c.deadlineMs, 1);
    else
        unsetenv("VYR7391_REQUEST_DEADLINE_MS");

    const std::vector<std::string> args = {"--product-sku", scene.sku, "--", (folder / "relaunch.sh").string(),
                                           "my arg"};
    std::atomic<bool> ready{c.during == nullptr};
    std::atomic<bool> stop{false};
    std::thread during;
    if (c.during)
    {
        during = std::thread([&] { c.during(scene, server, args, ready, stop); });
        const auto end = std::chrono::steady_clock::now() + kDuringDeadline;
        while (!ready && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(ready);
    }
    std::vector<std::string> prefix;
    if (c.unprivileged)
    {
        unprivileged::OpenTheTestRoot();
        prefix = unprivileged::Prefix();
    }
    if (c.prefix)
        prefix = c.prefix(scene);
    std::string output;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> command;
    if (!prefix.empty())
    {
        command = prefix;
        command.push_back(UPDATER_PROGRAM);
    }
    const int status = c.waitFor == nullptr ? runUpdater(args, output, command)
                                            : runDriven(args, c.waitFor, c.action, folder / "driver", output, prefix);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop = true;
    if (during.joinable())
        during.join();
    unsetenv("VYR7391_REQUEST_DEADLINE_MS");
    unprivileged::MakeWritableAgain(folder);
    std::cout << "[ CASE     ] " << c.name << ": exit status " << status << " after " << seconds << " s" << std::endl;

    EXPECT_EQ(status, c.status) << output;
    EXPECT_LT(
        seconds,
        std::chrono::duration<double>(c.endsWithin != c.endsWithin.zero() ? c.endsWithin : kRunEndsWithin).count());
    const std::string log = c.logOnStandardError ? output : UpdateScene::updateLog();
    for (const std::string& line : c.lines)
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    if (c.saidOnce != nullptr)
    {
        const std::size_t first = output.find(c.saidOnce);
        EXPECT_TRUE(first != std::string::npos && output.find(c.saidOnce, first + 1) == std::string::npos) << output;
    }
    if (c.logOnStandardError)
    {
        EXPECT_EQ(UpdateScene::updateLog(), "");
    }
    else
    {
        EXPECT_TRUE(linesThatAreNoRecords(log).empty()) << log;
    }
    // A folder a link led to is never written.
    if (fs::exists(folder / "elsewhere"))
    {
        EXPECT_TRUE(fs::is_empty(folder / "elsewhere"));
    }

    const bool installed = c.outcome == Outcome::Installed;
    const bool installerRan = installed || c.outcome == Outcome::ClosedDuringTheInstall;
    EXPECT_EQ(fs::exists(record), c.outcome != Outcome::NothingAsked) << readFile(record);
    EXPECT_EQ(fs::exists(folder / "installer.args"), installerRan);
    EXPECT_EQ(fs::exists(scene.relaunched), installed);
    if (c.outcome == Outcome::NothingAsked)
    {
        EXPECT_FALSE(fs::exists(scene.downloads() / "Product.dmg.confirm"));
    }
    // A run that never asked for the package wrote nothing into the downloads folder.
    const auto requests = server.requests();
    if (std::none_of(requests.begin(), requests.end(),
                     [](const TestHttpServer::Request& r) { return r.target.rfind("/dl/", 0) == 0; })
        && fs::exists(scene.downloads()))
    {
        for (const auto& entry : fs::directory_iterator(scene.downloads()))
            EXPECT_EQ(planted.count(entry.path().filename().string()), 1u) << entry.path();
    }
    // Nothing of the run stays in the downloads folder (no package, partial
    // file, confirmation, temporary or lock): no later run would resume it.
    // Links and folders a case planted there may stay.
    if (fs::exists(scene.downloads()))
    {
        for (const auto& entry : fs::directory_iterator(scene.downloads()))
            EXPECT_TRUE(
                fs::is_symlink(entry.symlink_status())
                || (fs::is_directory(entry.symlink_status()) && planted.count(entry.path().filename().string()) != 0))
                << entry.path();
    }
    if (fs::exists(folder / "victim.txt"))
    {
        EXPECT_EQ(readFile(folder / "victim.txt"), "keep");
    }

    // No log of the run, nor what it printed, shows a secret.
    const std::string everything = scene.everyLog() + output;
    EXPECT_EQ(everything.find(kSecretMark), std::string::npos) << everything;
    for (const std::string& credentials : c.credentials)
        EXPECT_EQ(everything.find(base64(credentials)), std::string::npos) << credentials;

    if (c.waitFor != nullptr && std::string(c.action) == "quit")
    {
        // The failure stayed on screen until the click on "Quit".
        EXPECT_TRUE(fs::exists(folder / "driver" / "shown"));
    }
    if (std::string(c.action) != "quit")
    {
        const std::int64_t closed = stamp(folder / "driver" / "closed");
        const std::int64_t exited = stamp(folder / "driver" / "exited");
        ASSERT_GT(closed, 0);
        EXPECT_GT(exited, closed);
        std::cout << "[ CASE     ] " << c.name << ": ended " << (exited - closed) / 1000000 << " ms after the close"
                  << std::endl;
        // One close ends the program at once: it waits neither for the
        // download nor for anything else but an install under way, and
        // even then its window goes at once.
        const std::int64_t gone = stamp(folder / "driver" / "gone");
        EXPECT_GE(gone, closed);
        EXPECT_LT(gone - closed, std::chrono::nanoseconds(kCloseEndsWithin).count());
        std::cout << "[ CASE     ] " << c.name << ": the window went " << (gone - closed) / 1000000
                  << " ms after the close" << std::endl;
        if (c.outcome == Outcome::ClosedDuringTheInstall)
        {
            // The install ended behind the program, after its window had gone.
            const std::int64_t installEnded = stamp(folder / "driver" / "installed");
            EXPECT_GT(installEnded, gone);
            EXPECT_GE(exited, installEnded);
        }
        else
        {
            EXPECT_LT(exited - closed, std::chrono::nanoseconds(kCloseEndsWithin).count());
        }
    }
    if (std::string(c.action) != "quit")
    {
        // The window the user sees is the one the program keeps (also once
        // "Launch Installer" let it stop staying on top): a window replaced
        // after it was shown loses a close sent to it.
        const std::string windows = readFile(folder / "driver" / "windows");
        EXPECT_EQ(windows.rfind("ready\n", 0), 0u) << windows;
        EXPECT_EQ(std::count(windows.begin(), windows.end(), '\n'), 2) << windows;
    }
}

INSTANTIATE_TEST_SUITE_P(UpdaterProgram, HostileServer, ::testing::ValuesIn(hostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& tested) { return tested.param.name; });

// The silent install fails, the window offers "Launch Installer" and "Quit";
// a real click on "Launch Installer" opens the package in the system
// installer, whose success completes the update and relaunches the product.
// VYR_UPDATER_SCREENSHOT=FILE.png saves the window before the click (docs/
// holds its 300 x 100 panel, cut from that picture).
TEST(UpdaterProgram, FailedInstallThenLaunchInstallerClick)
{
    UpdateScene scene("manual", 1);
    const fs::path& folder = scene.folder;
    FakeHelper helper({"--mode", "run", "--record", (folder / "helper.record").string()});
    ASSERT_TRUE(helper.Ready());
    TestHttpServer server;
    scene.serve(server);

    // Waits for the failed silent install, then clicks where the panel lays
    // out "Launch Installer" (a quarter across, in the middle of the buttons)
    // until the system installer has been opened, while the program runs.
    const fs::path driver = folder / "click.sh";
    writeScript(driver,
                "alive() { [ -r /proc/$1/status ] && ! grep -q '^State:[[:space:]]*Z' /proc/$1/status; }\n"
                "\"$@\" & pid=$!\n"
                "while alive $pid && [ ! -e '"
                    + (folder / "installer.args").string()
                    + "' ]; do sleep 0.05; done\n"
                      "while alive $pid && [ ! -e '"
                    + (folder / "open.args").string()
                    + "' ]; do\n"
                      "  w=$(xdotool search --onlyvisible --name '^Auto Update$' | head -1)\n"
                      "  if [ -n \"$w\" ]; then\n"
                      "    eval $(xdotool getwindowgeometry --shell \"$w\")\n"
                      "    if [ -n \"$VYR_UPDATER_SCREENSHOT\" ]; then sleep 0.5; import -window \"$w\" "
                      "\"$VYR_UPDATER_SCREENSHOT\";"
                      " VYR_UPDATER_SCREENSHOT=; fi\n"
                      "    xdotool mousemove --window \"$w\" $((WIDTH / 4)) $((HEIGHT - "
                    + std::to_string(kButtonsAboveBottom)
                    + ")) click 1\n"
                      "  fi\n"
                      "  sleep 0.2\n"
                      "done\n"
                      "wait $pid");
    std::string output;
    const int status = runUpdater({}, output,
                                  {"/bin/sh", driver.string(), UPDATER_PROGRAM, "--product-sku", scene.sku, "--",
                                   (folder / "relaunch.sh").string(), "my arg"});
    EXPECT_EQ(status, 0) << output;
    const std::string log = UpdateScene::updateLog();
    EXPECT_NE(log.find("The helper tool answered failed"), std::string::npos) << log;
    const std::string opened = readFile(folder / "open.args");
    EXPECT_EQ(opened.rfind("-W ", 0), 0u) << opened;
    EXPECT_NE(opened.find("Product.pkg"), std::string::npos) << opened;
    EXPECT_EQ(readFile(scene.relaunched), "my arg\n");
}
