// The updater program as the product starts it: the command line, and whole
// runs under a private display against the local HTTP server, the fake
// helper and scripted system tools.
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "FakeHelper.h"
#include "TestHttpServer.h"

#include <Poco/MD5Engine.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Runs the updater under the private display; returns its exit status and
// what it wrote, within a bounded time.
// `command`, when given, runs in place of the updater (a driver that starts
// it and acts on its window).
int runUpdater(const std::vector<std::string>& args, std::string& output, const std::vector<std::string>& command = {})
{
    const fs::path out = fs::path(std::getenv("VYR7391_ROOT")) / "updater.out";
    std::vector<std::string> argv = {"/bin/bash", WITH_DISPLAY, "timeout", "120"};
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

TEST(UpdaterProgram, UsageAndExitStatusOne)
{
    std::string output;
    EXPECT_EQ(runUpdater({"--product-sku"}, output), 1);
    EXPECT_NE(output.find("Usage: updater --product-sku SKU [-- RELAUNCH_ARG [RELAUNCH_ARG ...]]\n"
                          "Example: updater --product-sku myproduct -- \"/Application/Tembrix/My Product.app\" "
                          "myarg1 myarg2\n"),
              std::string::npos)
        << output;
}

// A product on the local server: scripted system tools, an image holding one
// package, and the description naming it with a good or a wrong checksum.
struct UpdateScene
{
    fs::path root = std::getenv("VYR7391_ROOT");
    fs::path folder;
    fs::path tools;
    fs::path relaunched;
    std::string bytes;
    std::string checksum;
    const std::string sku = "VYR-7391";

    /// `installerExit` is what the system installer tool returns.
    UpdateScene(const std::string& name, int installerExit)
        : folder(root / name)
        , tools(folder / "tools")
        , relaunched(folder / "relaunched.txt")
    {
        writeScript(tools / "hdiutil", "[ \"$1\" = attach ] && mkdir -p \"$5\" && tar -xf \"$3\" -C \"$5\"");
        writeScript(tools / "umount", "echo \"$@\" >> \"" + (folder / "umount.args").string() + "\"; rm -rf \"$2\"");
        writeScript(tools / "installer",
                    "echo \"$@\" >> \"" + (folder / "installer.args").string() + "\"; exit "
                        + std::to_string(installerExit));
        writeScript(tools / "open", "echo \"$@\" >> \"" + (folder / "open.args").string() + "\"");
        writeScript(tools / "pkgcheck", "exit 0");
        writeScript(folder / "relaunch.sh", "for a in \"$@\"; do echo \"$a\" >> \"" + relaunched.string() + "\"; done");
        setenv("VYR7391_TOOL_HDIUTIL", (tools / "hdiutil").c_str(), 1);
        setenv("VYR7391_TOOL_UMOUNT", (tools / "umount").c_str(), 1);
        setenv("VYR7391_TOOL_INSTALLER", (tools / "installer").c_str(), 1);
        setenv("VYR7391_TOOL_OPEN", (tools / "open").c_str(), 1);
        setenv("VYR7391_TOOL_PKGCHECK", (tools / "pkgcheck").c_str(), 1);

        const fs::path content = folder / "content";
        fs::create_directories(content);
        std::ofstream(content / "Product.pkg") << "package";
        const fs::path image = folder / "Product.dmg";
        const std::string pack = "tar -cf '" + image.string() + "' -C '" + content.string() + "' Product.pkg";
        if (std::system(pack.c_str()) != 0)
            ADD_FAILURE() << "cannot pack the image";
        bytes = readFile(image);
        Poco::MD5Engine md5;
        md5.update(bytes);
        checksum = Poco::DigestEngine::digestToHex(md5.digest());
    }

    void serve(TestHttpServer& server, bool goodChecksum) const
    {
        TestHttpServer::Answer package;
        package.body = bytes;
        server.set("/dl/Product.dmg", package);
        TestHttpServer::Answer description;
        description.body = R"({"total": 1, "resources": [{"product_sku": ")" + sku
            + R"(", "name": "Product", "permalink": ")" + server.url("/dl/Product.dmg")
            + R"(", "version": "2.1.0", "resources_site_link": "S", "size": )" + std::to_string(bytes.size())
            + R"(, "checksum": ")" + (goodChecksum ? checksum : std::string(32, '0')) + R"("}]})";
        server.set("/api/resources/soft/" + sku + "/mac/latest", description);
        setenv("VYR7391_RESOURCES_SERVER", server.hostAndPort().c_str(), 1);
    }

    static std::string updateLog()
    {
        std::string log;
        for (const auto& entry : fs::directory_iterator(fs::path(std::getenv("HOME")) / "updatemanager" / "logs"))
            log += readFile(entry.path());
        return log;
    }
};

// From the command line to the relaunch: download, check, mount, one helper
// request, unmount, clean-up, and the relaunch script gets its argument as
// given. A wrong checksum ends in failure without any helper request.
TEST(UpdaterProgram, EndToEnd)
{
    UpdateScene scene("e2e", 0);
    const fs::path& folder = scene.folder;
    for (const bool good : {true, false})
    {
        SCOPED_TRACE(good ? "good checksum" : "wrong checksum");
        fs::remove(scene.relaunched);
        fs::remove(folder / "installer.args");
        const fs::path record = folder / (good ? "good.record" : "bad.record");
        FakeHelper helper({"--mode", "run", "--record", record.string()});
        ASSERT_TRUE(helper.Ready());
        TestHttpServer server;
        scene.serve(server, good);

        std::string output;
        const int status =
            runUpdater({"--product-sku", scene.sku, "--", (folder / "relaunch.sh").string(), "my arg"}, output);
        const fs::path downloads = fs::path(std::getenv("HOME")) / "Downloads";
        if (good)
        {
            EXPECT_EQ(status, 0) << output;
            EXPECT_EQ(readFile(scene.relaunched), "my arg\n");
            const std::string requests = readFile(record);
            EXPECT_EQ(requests.find("updater\trun "), 0u) << requests;
            EXPECT_EQ(std::count(requests.begin(), requests.end(), '\n'), 1) << requests;
            EXPECT_NE(readFile(folder / "installer.args").find("-verboseR -target / -pkg "), std::string::npos);
            EXPECT_FALSE(fs::exists(downloads / "Product.dmg"));
            EXPECT_FALSE(fs::exists(downloads / "Product.dmg.confirm"));
            EXPECT_FALSE(fs::exists(scene.root / "Volumes" / "updatemanager"));
        }
        else
        {
            EXPECT_EQ(status, 1) << output;
            EXPECT_FALSE(fs::exists(scene.relaunched));
            EXPECT_FALSE(fs::exists(record));
            EXPECT_NE(UpdateScene::updateLog().find("The checksum of "), std::string::npos);
        }
    }
}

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
    scene.serve(server, true);

    // Waits for the failed silent install, then clicks where the panel lays
    // out "Launch Installer" (a quarter across, three quarters down less half
    // a button) until the system installer has been opened.
    const fs::path driver = folder / "click.sh";
    writeScript(driver,
                "\"$@\" & pid=$!\n"
                "for i in $(seq 600); do [ -e '"
                    + (folder / "installer.args").string()
                    + "' ] && break; sleep 0.05; done\n"
                      "for i in $(seq 150); do\n"
                      "  [ -e '"
                    + (folder / "open.args").string()
                    + "' ] && break\n"
                      "  w=$(xdotool search --onlyvisible --name '^Auto Update$' | head -1)\n"
                      "  if [ -n \"$w\" ]; then\n"
                      "    eval $(xdotool getwindowgeometry --shell \"$w\")\n"
                      "    if [ -n \"$VYR_UPDATER_SCREENSHOT\" ]; then sleep 0.5; import -window \"$w\" "
                      "\"$VYR_UPDATER_SCREENSHOT\";"
                      " VYR_UPDATER_SCREENSHOT=; fi\n"
                      "    xdotool mousemove --window \"$w\" $((WIDTH / 4)) $((3 * HEIGHT / 4 - 12)) click 1\n"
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
