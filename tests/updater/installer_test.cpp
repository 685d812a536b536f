// The installer: status computation, mount points, package discovery, the
// path check, the helper's retry rules and the whole install step with the
// system tools replaced by small scripts and the fake helper on its socket.
#include <gtest/gtest.h>

#include "Eventually.h"
#include "FakeHelper.h"
#include "FixedPaths.h"
#include "InstallThread.h"
#include "InstallTools.h"
#include "Installer.h"
#include "LogCapture.h"
#include "LogEngine.h"
#include "PackageClaim.h"
#include "SpscRing.h"
#include "Check.h"
#include "TestHttpServer.h"
#include "UpdateManager.h"

#include <algorithm>

#include <boost/filesystem/operations.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
namespace um = Tembrix::UpdateManager;
using um::Installer;

namespace {
// How long a cancel that waits for a held download job is given to answer
// wrongly: one that does not wait answers at once.
constexpr auto kCancelGrace = std::chrono::seconds(1);

// Reads the whole file as bytes; a missing file gives an empty string, which the line counters
// below read as zero lines, so "never ran" and "no request" need no separate existence check.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes any missing parent folders first and truncates, so a later call with the same path
// replaces the earlier text rather than appending to it.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Each test gets its own folder under the VYR7391_ROOT folder, named after the running test, e.g.
// "inst-SilentAndManualInstalls"; it is wiped first so nothing from an earlier run is found.
fs::path testFolder()
{
    const fs::path folder = fs::path(std::getenv("VYR7391_ROOT"))
        / ("inst-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Replaces the system tools by scripts that record their arguments (one line
// per run) and succeed or fail as the test says; restores them afterwards.
class ScriptedTools
{
public:
    // mSaved is built from the current tools before the body changes them, so the destructor can
    // put back the exact earlier set.
    explicit ScriptedTools(const fs::path& folder)
        : mFolder(folder)
        , mSaved(um::InstallTools::Get())
    {
        um::InstallTools& tools = um::InstallTools::Get();
        // The installer runs this as "attach -verbose IMAGE -mountpoint MOUNT", so $3 is the image
        // and $5 the mount point; "mounting" means unpacking the tar archive there, and any other
        // first argument makes the script fail.
        tools.diskImageTool = script("hdiutil", "[ \"$1\" = attach ] && mkdir -p \"$5\" && tar -xf \"$3\" -C \"$5\"");
        // Called as "-f MOUNT", so $2 is the mount point; removing it lets the tests check that
        // every run unmounted what it mounted.
        tools.unmountTool = script("umount", "rm -rf \"$2\"");
        tools.installerTool = script("installer", "exit 0");
        tools.openTool = script("open", "exit 0");
        tools.signatureCheckTool = script("pkgcheck", "exit 0");
        tools.expectedSigner = "Signer";
        // A helper that never answers is no case here: the reply may take
        // as long as a busy machine makes it.
        tools.helperReplyTimeoutMs =
            static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(kEffectDeadline).count());
    }
    // Restores the whole tools set, including fields a test changed after construction, such as
    // privilegedSetup or a reassigned diskImageTool, so no later test sees them.
    ~ScriptedTools() { um::InstallTools::Get() = mSaved; }

    /// Writes a tool script that records "$@" in NAME.args, then runs `body`.
    std::string script(const std::string& name, const std::string& body) const
    {
        // Writing a script under a name already used overwrites the same path, so the tool field
        // already pointing there runs the new body without being reassigned, while its args file
        // keeps collecting lines.
        const fs::path path = mFolder / name;
        writeFile(path, "#!/bin/sh\necho \"$@\" >> \"" + args(name).string() + "\"\n" + body + "\n");
        // Only the owner may read, write and run it; the execute bit is what lets the installer
        // start the script directly.
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }
    // One line per run of the tool, holding its arguments, so an expected argument text ends in
    // "\n" and a line count gives the number of runs.
    fs::path args(const std::string& name) const { return mFolder / (name + ".args"); }

private:
    // Folder holding the scripts and their args files.
    fs::path mFolder;
    // Tools as they were before this object replaced them.
    um::InstallTools mSaved;
};

// A disk image stand-in: a tar archive holding the given files.
fs::path makeImage(const fs::path& folder, const std::vector<std::string>& files)
{
    // The content folder is reused by later calls in the same test, so a caller that wants only
    // new files must remove it first; each file holds "package NAME".
    const fs::path content = folder / "image-content";
    fs::create_directories(content);
    std::string list;
    for (const std::string& f : files)
    {
        writeFile(content / f, "package " + f);
        list += " " + f;
    }
    // Every call writes the same Product.dmg path, so a second call replaces the earlier archive.
    const fs::path image = folder / "Product.dmg";
    // Only the listed names go into the archive, each after a space, with the paths single-quoted;
    // files already in the content folder but not listed are left out.
    const std::string command = "tar -cf '" + image.string() + "' -C '" + content.string() + "'" + list;
    // The tests go on after a failed tar, but this check marks the test as failed.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return image;
}
}  // namespace

// The status from versions and files on disk.
TEST(InstallerStatus, ComputeStatusTable)
{
    const fs::path folder = testFolder();
    const fs::path package = folder / "p.dmg";
    const fs::path confirm = folder / "p.dmg.confirm";
    // One row per situation: the versions given to the installer, what lies on disk, the status it
    // starts from, and the status, resume offset and fate of the confirmation file expected after
    // construction.
    struct Case
    {
        const char* name;
        const char* installed;
        const char* latest;
        int packageSize;      // -1: no package file
        const char* confirm;  // nullptr: no confirmation file
        um::UpdateStatus initial;
        um::UpdateStatus expected;
        std::int64_t resume;
        bool confirmKept;
    };
    // One million opening brackets as the confirmation text: reading it must end in DownloadPaused
    // like any other unreadable confirmation.
    const std::string deeplyNested(1000000, '[');
    // A package with no valid confirmation resumes from its size (1000 bytes gives offset 1000); a
    // confirmation whose size differs from the file, is unreadable, or is for an empty file is
    // removed; an initial status of DownloadInProgress, InstallerStart or InstallInProgress comes
    // back unchanged with offset 0.
    const Case cases[] = {
        {"same version", "1.0.0", "1.0.0", 1000, nullptr, um::Unknown, um::UpToDate, 0, false},
        {"no latest", "1.0.0", "", -1, nullptr, um::Unknown, um::Unknown, 0, false},
        {"not installed, nothing on disk", "not_installed", "2.0", -1, nullptr, um::Unknown, um::UpdateNeeded, 0,
         false},
        {"partial package", "not_installed", "2.0", 1000, nullptr, um::Unknown, um::DownloadPaused, 1000, false},
        {"confirmed package", "not_installed", "2.0", 1000, "{\"size\": \"1000\"}", um::Unknown, um::InstallerAvailable,
         0, true},
        {"confirmation of another size", "not_installed", "2.0", 1000, "{\"size\": \"999\"}", um::Unknown,
         um::DownloadPaused, 1000, false},
        {"unreadable confirmation", "not_installed", "2.0", 1000, "{", um::Unknown, um::DownloadPaused, 1000, false},
        {"deeply nested confirmation", "not_installed", "2.0", 1000, deeplyNested.c_str(), um::Unknown,
         um::DownloadPaused, 1000, false},
        {"empty package never confirmed", "not_installed", "2.0", 0, "{\"size\": \"0\"}", um::Unknown,
         um::DownloadPaused, 0, false},
        {"older installed", "1.0", "2.0", -1, nullptr, um::Unknown, um::UpdateNeeded, 0, false},
        {"unknown installed text", "unknown", "2.0", -1, nullptr, um::Unknown, um::Unknown, 0, false},
        {"download under way", "not_installed", "2.0", 1000, nullptr, um::DownloadInProgress, um::DownloadInProgress, 0,
         false},
        {"install requested", "not_installed", "2.0", 1000, nullptr, um::InstallerStart, um::InstallerStart, 0, false},
        {"install under way", "not_installed", "2.0", 1000, nullptr, um::InstallInProgress, um::InstallInProgress, 0,
         false},
    };
    // Both files are removed at the start of each row, so one row's package or confirmation never
    // shows up in the next.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(package);
        fs::remove(confirm);
        // A size of -1 leaves no package at all, while 0 writes an empty file; the two rows differ
        // only in this.
        if (c.packageSize >= 0)
            writeFile(package, std::string(static_cast<std::size_t>(c.packageSize), 'x'));
        if (c.confirm != nullptr)
            writeFile(confirm, c.confirm);
        // The status is read straight after construction, so the constructor has to work it out
        // from the two version texts and the files.
        Installer installer("http://h/p.dmg", package.string(), c.initial, c.installed, c.latest);
        EXPECT_EQ(installer.GetStatus(), c.expected);
        EXPECT_EQ(installer.GetStartingPosition(), c.resume);
        // The confirmation's fate is only checked for rows that wrote one.
        if (c.confirm != nullptr)
        {
            EXPECT_EQ(fs::exists(confirm), c.confirmKept);
        }
    }
}

// A confirmed download counts as complete, also beyond 4 GiB (sparse file).
TEST(InstallerStatus, ConfirmDownloadMakesTheInstallerAvailable)
{
    const fs::path folder = testFolder();
    const fs::path package = folder / "big.dmg";
    {
        // Seeking to byte 5 GiB minus one and writing one byte gives a 5368709120-byte sparse
        // file, too large for 32 bits, without using that much disk.
        std::ofstream out(package, std::ios::binary);
        out.seekp((std::int64_t{5} << 30) - 1);
        out.put('x');
    }
    Installer installer("http://h/big.dmg", package.string(), um::Unknown);
    // The confirmation has to record the full 64-bit size, because ComputeStatus then accepts the
    // package only when the file's size matches it.
    ASSERT_TRUE(installer.ConfirmDownload("0123456789abcdef0123456789abcdef"));
    installer.ComputeStatus("not_installed", "2.0");
    EXPECT_EQ(installer.GetStatus(), um::InstallerAvailable);
    // Removing both files sets up the case where the package is gone.
    fs::remove(package);
    fs::remove(installer.GetConfirmFile().string());

    // A package that is gone (or empty) is never confirmed.
    EXPECT_FALSE(installer.ConfirmDownload("0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(fs::exists(installer.GetConfirmFile().string()));
}

// A missing base path is returned as is; with base and base-1 present the next free suffix, -2, is
// chosen.
TEST(InstallerSteps, MountPointsPackagesAndPaths)
{
    const fs::path folder = testFolder();
    const boost::filesystem::path base = (folder / "updatemanager").string();
    EXPECT_EQ(Installer::FindAvailableVolume(base), base);
    fs::create_directories(folder / "updatemanager");
    fs::create_directories(folder / "updatemanager-1");
    EXPECT_EQ(Installer::FindAvailableVolume(base).string(), (folder / "updatemanager-2").string());

    // FindFileWithExtension must return a regular file ending in ".pkg" (a or b, in whatever order
    // the folder lists them), never notes.txt and never the folder c.pkg.
    const fs::path image = folder / "image";
    writeFile(image / "b.pkg", "b");
    writeFile(image / "a.pkg", "a");
    writeFile(image / "notes.txt", "n");
    fs::create_directories(image / "c.pkg");
    const std::string found = Installer::FindFileWithExtension(image.string(), "pkg").string();
    EXPECT_TRUE(found == (image / "a.pkg").string() || found == (image / "b.pkg").string()) << found;
    const fs::path upper = folder / "upper";
    // The extension match is case-sensitive: A.PKG is not found.
    writeFile(upper / "A.PKG", "a");
    EXPECT_TRUE(Installer::FindFileWithExtension(upper.string(), "pkg").empty());
    // A folder that does not exist gives an empty path, not an error.
    EXPECT_TRUE(Installer::FindFileWithExtension((folder / "missing").string(), "pkg").empty());

    struct Case
    {
        const char* path;
        bool safe;
    };
    // Letters, digits, '/', '-', '.', '_' and '+' pass; a space, a quote, a semicolon, a non-ASCII
    // byte, "$(" and the empty path are each refused.
    const Case cases[] = {
        {"/Volumes/updatemanager/Product-2.0_b+1.pkg", true},
        {"/Volumes/updatemanager/My Product.pkg", false},
        {"/Volumes/a\"b.pkg", false},
        {"/Volumes/a;rm -rf.pkg", false},
        {"/Volumes/caf\xc3\xa9.pkg", false},
        {"/Volumes/a$(x).pkg", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Installer::IsSafePackagePath(c.path), c.safe);
    }
}

// The whole step for a confirmed download: mount, find, install through the
// helper or open, unmount.
TEST(InstallerRun, SilentAndManualInstalls)
{
    const fs::path folder = testFolder();
    ScriptedTools tools(folder / "tools");
    const fs::path record = folder / "helper.record";
    // The fake helper runs each command it receives and records one line per request in the record
    // file.
    FakeHelper helper({"--mode", "run", "--record", record.string()});
    ASSERT_TRUE(helper.Ready());
    const fs::path image = makeImage(folder, {"Product.pkg"});
    // The mount point the installer is expected to use, as spelled in the tool arguments below.
    const std::string mountPoint = vyr::fixedPath("/Volumes/updatemanager");

    // Silent means the package is installed by the installer tool through the helper, after the
    // signature check with the expected signer.
    Installer silent("http://h/Product.dmg", image.string(), um::Unknown);
    ASSERT_TRUE(silent.ConfirmDownload(""));
    silent.SetSilent(true);
    silent.Run();
    EXPECT_EQ(silent.GetStatus(), um::InstallComplete);
    // The tool order is attach, signature check, install, unmount, each run exactly once; e.g. the
    // signature check receives "MOUNT/Product.pkg Signer".
    EXPECT_EQ(readFile(tools.args("hdiutil")),
              "attach -verbose " + image.string() + " -mountpoint " + mountPoint + "\n");
    EXPECT_EQ(readFile(tools.args("pkgcheck")), mountPoint + "/Product.pkg Signer\n");
    EXPECT_EQ(readFile(tools.args("installer")), "-verboseR -target / -pkg " + mountPoint + "/Product.pkg\n");
    EXPECT_EQ(readFile(tools.args("umount")), "-f " + mountPoint + "\n");
    // The umount script removes the folder, so its absence shows the unmount ran.
    EXPECT_FALSE(fs::exists(mountPoint));
    // The helper got exactly this kind of request: a run of the updater command.
    EXPECT_NE(readFile(record).find("updater\trun "), std::string::npos);

    // Without SetSilent the package is opened with "open -W", so Run waits for the opened
    // installer to finish.
    Installer manual("http://h/Product.dmg", image.string(), um::Unknown);
    ASSERT_TRUE(manual.ConfirmDownload(""));
    manual.Run();
    EXPECT_EQ(manual.GetStatus(), um::InstallComplete);
    EXPECT_EQ(readFile(tools.args("open")), "-W " + mountPoint + "/Product.pkg\n");

    // The opened installer failing is a failed install.
    tools.script("open", "exit 3");
    Installer failing("http://h/Product.dmg", image.string(), um::Unknown);
    ASSERT_TRUE(failing.ConfirmDownload(""));
    failing.Run();
    EXPECT_EQ(failing.GetStatus(), um::Error);
    // The image is unmounted even after the failed install.
    EXPECT_FALSE(fs::exists(mountPoint));
}

// Failures of the step, each with what it leaves.
TEST(InstallerRun, FailuresEndInError)
{
    const fs::path folder = testFolder();
    ScriptedTools tools(folder / "tools");
    const fs::path record = folder / "helper.record";
    FakeHelper helper({"--mode", "run", "--record", record.string()});
    ASSERT_TRUE(helper.Ready());
    // Collects log records from here on, for the line checked at the end.
    LogCapture capture;

    // No package in the image.
    const fs::path image = makeImage(folder, {"README.txt"});
    Installer empty("http://h/Product.dmg", image.string(), um::Unknown);
    ASSERT_TRUE(empty.ConfirmDownload(""));
    empty.SetSilent(true);
    empty.Run();
    EXPECT_EQ(empty.GetStatus(), um::Error);

    // An unsigned package is never sent to the helper.
    fs::remove_all(folder / "image-content");
    const fs::path signedImage = makeImage(folder, {"Product.pkg"});
    // A failing signature check ends in Error before the helper is asked; the record file is
    // created only by a request.
    tools.script("pkgcheck", "exit 1");
    Installer unsignedPkg("http://h/Product.dmg", signedImage.string(), um::Unknown);
    ASSERT_TRUE(unsignedPkg.ConfirmDownload(""));
    unsignedPkg.SetSilent(true);
    unsignedPkg.Run();
    EXPECT_EQ(unsignedPkg.GetStatus(), um::Error);
    EXPECT_FALSE(fs::exists(record));

    // The package vanished before the install.
    Installer gone("http://h/Gone.dmg", (folder / "Gone.dmg").string(), um::Unknown);
    gone.Run();
    EXPECT_EQ(gone.GetStatus(), um::UpdateNeeded);

    // It vanishes after the install found it, so the mount fails: the same.
    const fs::path vanishing = folder / "Vanishing.dmg";
    fs::copy_file(signedImage, vanishing);
    // The mount script deletes the image ($3) and fails, as if the package disappeared between the
    // check and the mount.
    tools.script("hdiutil", "rm -f \"$3\"; exit 1");
    Installer goneAtTheMount("http://h/Vanishing.dmg", vanishing.string(), um::Unknown);
    ASSERT_TRUE(goneAtTheMount.ConfirmDownload(""));
    goneAtTheMount.SetSilent(true);
    goneAtTheMount.Run();
    EXPECT_EQ(goneAtTheMount.GetStatus(), um::UpdateNeeded);
    EXPECT_FALSE(fs::exists(record));

    // The missing-package case must have logged its reason.
    bool line = false;
    for (const auto& r : capture.records())
        line = line || r.message == "Could not find .pkg in " + image.string();
    EXPECT_TRUE(line);
}

// A package that is no longer the one confirmed after its download (a byte
// more, the same size with other bytes, emptied, something else in its place,
// no confirmation to check it by), before the install or while it mounts it,
// is never handed to a tool that opens or installs it: the step ends as for a
// package gone, with its own check, and unmounts what it mounted.
TEST(InstallerRun, ChangedPackageIsNeverOpened)
{
    const fs::path folder = testFolder();
    ScriptedTools tools(folder / "tools");
    const fs::path record = folder / "helper.record";
    FakeHelper helper({"--mode", "run", "--record", record.string()});
    ASSERT_TRUE(helper.Ready());
    const fs::path image = makeImage(folder, {"Product.pkg"});
    // Same mount body as the default hdiutil script, kept so rows can append to it.
    const std::string mount = "[ \"$1\" = attach ] && mkdir -p \"$5\" && tar -xf \"$3\" -C \"$5\"";
    struct Case
    {
        const char* name;
        std::function<void(const fs::path& package)> change;  // before the install
        std::string diskImageTool;
        um::Installer::PackageCheck check;
        bool mountTried;
    };
    // The first four rows change the package before Run, so it is rejected before any mount; the
    // last three get through the pre-mount check and are tested during or after the mount.
    const Case cases[] = {
        {"a byte more", [](const fs::path& p) { std::ofstream(p, std::ios::app | std::ios::binary) << "x"; }, mount,
         um::Installer::PackageCheck::Changed, false},
        {"other bytes of the same size",
         [](const fs::path& p) {
             // Overwrites the first byte in place; the size stays the same, so only a content
             // check can tell.
             std::fstream file(p, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(0);
             file.put('X');
         },
         mount, um::Installer::PackageCheck::Changed, false},
        {"a folder in its place",
         [](const fs::path& p) {
             fs::remove(p);
             fs::create_directories(p);
         },
         mount, um::Installer::PackageCheck::Changed, false},
        {"no confirmation", [](const fs::path& p) { fs::remove(p.string() + Installer::kConfirmExtension); }, mount,
         um::Installer::PackageCheck::Changed, false},
        {"emptied at its mount", [](const fs::path&) {}, ": > \"$3\"; exit 1", um::Installer::PackageCheck::Changed,
         true},
        {"changed once mounted", [](const fs::path&) {}, mount + " && echo x >> \"$3\"",
         um::Installer::PackageCheck::Changed, true},
        {"untouched", [](const fs::path&) {}, mount, um::Installer::PackageCheck::Intact, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears every args file and the record, so each row's existence checks see only that
        // row's runs.
        for (const char* tool : {"hdiutil", "pkgcheck", "installer", "open", "umount"})
            fs::remove(tools.args(tool));
        fs::remove(record);
        const fs::path package = folder / "Changing.dmg";
        // remove_all, because the folder row leaves a directory at this path.
        fs::remove_all(package);
        fs::copy_file(image, package);
        Installer installer("http://h/Changing.dmg", package.string(), um::Unknown);
        ASSERT_TRUE(installer.ConfirmDownload(""));
        // The change comes after ConfirmDownload, so the confirmation describes the original
        // package.
        c.change(package);
        // Puts this row's mount body in place; it writes the same script path every row.
        um::InstallTools::Get().diskImageTool = tools.script("hdiutil", c.diskImageTool);
        installer.SetSilent(true);
        installer.Run();
        // Only an untouched package reaches the signature check, the installer and the helper; any
        // change ends as UpdateNeeded, and every row leaves the mount point removed.
        const bool intact = c.check == um::Installer::PackageCheck::Intact;
        EXPECT_EQ(installer.GetPackageCheck(), c.check);
        EXPECT_EQ(installer.GetStatus(), intact ? um::InstallComplete : um::UpdateNeeded);
        EXPECT_EQ(fs::exists(tools.args("hdiutil")), c.mountTried);
        EXPECT_EQ(fs::exists(tools.args("pkgcheck")), intact);
        EXPECT_EQ(fs::exists(tools.args("installer")), intact);
        EXPECT_EQ(fs::exists(record), intact);
        EXPECT_FALSE(fs::exists(vyr::fixedPath("/Volumes/updatemanager")));
    }
}

// The helper's retry rules: a failed exchange is tried up to five times
// with the same request identifier, so a command whose reply was lost runs
// once; a reply other than "ok" is not retried.
TEST(InstallerHelper, RetryRules)
{
    const fs::path folder = testFolder();
    ScriptedTools tools(folder / "tools");
    // The helper is handed this command line to run; its runs are counted from the installer
    // script's args file.
    const std::string command = tools.script("installer", "exit 0") + " -verboseR -target / -pkg /x.pkg";
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        bool result;
        std::size_t requests;
        std::size_t runs;
    };
    // "--lose N" makes the helper drop its first N replies. Four lost then ok means five requests
    // and one run; five lost fails after five requests yet still ran once, as retries reuse the
    // request identifier; reply "OK" differs from "ok" and gets no retry.
    const Case cases[] = {
        {"ok", {"--mode", "run"}, true, 1, 1},
        {"four lost replies, then ok", {"--mode", "run", "--lose", "4"}, true, 5, 1},
        {"five lost replies", {"--mode", "run", "--lose", "5"}, false, 5, 1},
        {"wrong reply text", {"--mode", "reply:OK"}, false, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A record file per row, so request counts do not add up across rows.
        const fs::path record = folder / (std::string(c.name) + ".record");
        // Reset so only this row's runs are counted.
        fs::remove(tools.args("installer"));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--record", record.string()});
        FakeHelper helper(args);
        ASSERT_TRUE(helper.Ready());
        // A default-constructed installer is enough: ExecuteWithPriviledges only talks to the
        // helper.
        Installer installer;
        EXPECT_EQ(installer.ExecuteWithPriviledges(command), c.result);
        // One record line per request the helper received.
        std::istringstream lines(readFile(record));
        std::size_t requests = 0;
        for (std::string line; std::getline(lines, line);)
            ++requests;
        EXPECT_EQ(requests, c.requests);
        std::istringstream runs(readFile(tools.args("installer")));
        std::size_t ran = 0;
        for (std::string line; std::getline(runs, line);)
            ++ran;
        EXPECT_EQ(ran, c.runs);
    }
}

namespace {
// Privileged setup whose two steps give fixed answers, so each refusal can be tried alone.
class RefusingSetup : public um::IPrivilegedSetup
{
public:
    RefusingSetup(bool authorize, bool install)
        : mAuthorize(authorize)
        , mInstall(install)
    {}
    bool Authorize() override { return mAuthorize; }
    bool InstallHelper(const std::string&) override { return mInstall; }

private:
    bool mAuthorize, mInstall;
};
}  // namespace

// Refusing either the authorization or the helper install must make the call fail before any
// request reaches the helper.
TEST(InstallerHelper, RefusedAuthorizationOrHelperInstallSendsNothing)
{
    const fs::path folder = testFolder();
    ScriptedTools tools(folder / "tools");
    const fs::path record = folder / "helper.record";
    FakeHelper helper({"--mode", "ok", "--record", record.string()});
    ASSERT_TRUE(helper.Ready());
    for (const auto& setup :
         {std::make_shared<RefusingSetup>(false, true), std::make_shared<RefusingSetup>(true, false)})
    {
        // Replaced in the shared tools; ScriptedTools' destructor puts the earlier setup back.
        um::InstallTools::Get().privilegedSetup = setup;
        Installer installer;
        EXPECT_FALSE(installer.ExecuteWithPriviledges("/x -pkg /a.pkg"));
    }
    // The record is created only by a request, so its absence shows none of the calls sent
    // anything.
    EXPECT_FALSE(fs::exists(record));
}

TEST(InstallThread, RingHoldsThirtyTwoAndKeepsOrder)
{
    // With 33 slots the ring holds 32 items: the 33rd Push fails.
    um::SpscRing<int, 33> ring;
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(ring.Push(i));
    EXPECT_FALSE(ring.Push(32));
    for (int i = 0; i < 32; ++i)
    {
        int v = -1;
        // Items come out in push order.
        EXPECT_TRUE(ring.Pop(v));
        EXPECT_EQ(v, i);
    }
    int v = -1;
    // Popping an empty ring fails and leaves v as it was.
    EXPECT_FALSE(ring.Pop(v));
    // After 32 pushes and pops, push and pop positions have moved past the end of the buffer, so
    // this push uses a wrapped index.
    EXPECT_TRUE(ring.Push(7));  // wraps around
    EXPECT_TRUE(ring.Pop(v));
    EXPECT_EQ(v, 7);
}

// Five queued installers run one after another in queue order and come back
// through the output ring.
TEST(InstallThread, RunsQueuedInstallersInOrder)
{
    // None of the five package files exist, so each install ends quickly as UpdateNeeded.
    const fs::path folder = testFolder();
    std::vector<std::unique_ptr<Installer>> installers;
    for (int i = 0; i < 5; ++i)
    {
        installers.push_back(std::make_unique<Installer>(
            "http://h/" + std::to_string(i), (folder / ("missing" + std::to_string(i))).string(), um::Unknown));
        // StartInstall queues the installer on the InstallThread singleton, in loop order.
        installers.back()->StartInstall();
    }
    std::vector<Installer*> done;
    auto* thread = CSingleton<um::InstallThread>::getInstance();
    // Drains the output ring until all five have come back, collecting them in the order they
    // arrive.
    eventually([&] {
        while (Installer* finished = thread->PopOutputCommand())
            done.push_back(finished);
        return done.size() >= 5;
    });
    ASSERT_EQ(done.size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        // Compared by address: the thread returns the very installer objects queued, in queue
        // order.
        EXPECT_EQ(done[static_cast<std::size_t>(i)], installers[static_cast<std::size_t>(i)].get());
        EXPECT_EQ(done[static_cast<std::size_t>(i)]->GetStatus(), um::UpdateNeeded);
    }
    // Releasing the singleton lets later tests start with a fresh thread and empty rings.
    CSingleton<um::InstallThread>::releaseInstance();
}

// The update manager drives a product from its description through the
// download, the check, the confirmation and the silent install, with its
// events and log lines; a wrong checksum ends in DownloadFailed with no
// helper request.
namespace {
// Records, on each product event, the status of that product's installer as the manager reports it
// then.
class StatusRecorder : public Tembrix::IEventListener<um::ProductChangedEvent>
{
public:
    explicit StatusRecorder(um::UpdateManager& manager)
        : mManager(manager)
    {}
    void notify(const um::ProductChangedEvent& event) override
    {
        seen.push_back(mManager.GetProduct(event.mSku).mInstaller.GetStatus());
    }
    std::vector<um::UpdateStatus> seen;

private:
    um::UpdateManager& mManager;
};

// The checksum the description must carry for the download to be accepted.
std::string md5Of(const fs::path& file)
{
    return um::Check::ComputeChecksum(file.string());
}
}  // namespace

TEST(UpdateManager, DownloadVerifyAndInstallThroughTheStateMachine)
{
    const fs::path folder = testFolder();
    ScriptedTools tools(folder / "tools");
    const fs::path image = makeImage(folder, {"Product.pkg"});
    // The tar image becomes the package body the test server sends.
    std::ifstream in(image, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string sku = "VYR-7391";

    for (const bool goodChecksum : {true, false})
    {
        SCOPED_TRACE(goodChecksum ? "good checksum" : "wrong checksum");
        // Clears the home Downloads folder so neither loop pass finds the other's package or
        // confirmation there.
        fs::remove_all(fs::path(std::getenv("HOME")) / "Downloads");
        const fs::path record = folder / (goodChecksum ? "good.record" : "bad.record");
        FakeHelper helper({"--mode", "run", "--record", record.string()});
        ASSERT_TRUE(helper.Ready());
        TestHttpServer server;
        TestHttpServer::Answer package;
        package.body = bytes;
        package.ranges = true;
        server.set("/dl/Product.dmg", package);
        TestHttpServer::Answer description;
        // The description names the package URL, its size and either the real checksum or 32
        // zeros, which cannot match.
        description.body = R"({"total": 1, "resources": [{"product_sku": ")" + sku
            + R"(", "name": "Product", "permalink": ")" + server.url("/dl/Product.dmg")
            + R"(", "version": "2.1.0", "resources_site_link": "S", "size": )" + std::to_string(bytes.size())
            + R"(, "checksum": ")" + (goodChecksum ? md5Of(image) : std::string(32, '0')) + R"("}]})";
        server.set("/api/resources/soft/" + sku + "/mac/latest", description);

        LogCapture capture;
        {
            // The second argument is where the resources server is asked for descriptions.
            um::UpdateManager manager("", server.hostAndPort());
            StatusRecorder recorder(manager);
            manager.SetAdditionalProducts({sku});
            // Update fetches the description for the SKU and sets the product to UpdateNeeded.
            manager.Update(sku);
            // Added after Update, so the UpdateNeeded from the first fetch is not among the
            // recorded statuses.
            static_cast<Tembrix::EventSource<um::ProductChangedEvent>&>(manager).AddListener(&recorder);
            ASSERT_EQ(manager.Count(), 1);
            EXPECT_EQ(manager.GetProduct(sku).mInstaller.GetStatus(), um::UpdateNeeded);
            // An unknown SKU throws rather than giving an empty product.
            EXPECT_THROW(manager.GetProduct("other"), std::out_of_range);
            // Installing cannot start before a confirmed download.
            EXPECT_FALSE(manager.LaunchInstall(sku, true));
            ASSERT_TRUE(manager.LaunchDownload(sku, true));

            const um::UpdateStatus goal = goodChecksum ? um::InstallerAvailable : um::DownloadFailed;
            // ProcessState has to be called repeatedly to move the product's state forward;
            // nothing advances it otherwise.
            eventually([&] {
                manager.ProcessState();
                return manager.Product(0).mInstaller.GetStatus() == goal;
            });
            ASSERT_EQ(manager.Product(0).mInstaller.GetStatus(), goal);
            const fs::path file = manager.Product(0).mInstaller.GetFile().string();
            // A confirmation is written only when the checksum matches.
            EXPECT_EQ(fs::exists(fs::path(file.string() + ".confirm")), goodChecksum);
            if (goodChecksum)
            {
                ASSERT_TRUE(manager.LaunchInstall(sku, true));
                // ProcessCompletedInstallers takes the finished installer back from the install
                // thread; without it InstallComplete is never reported.
                eventually([&] {
                    manager.ProcessState();
                    manager.ProcessCompletedInstallers();
                    return std::find(recorder.seen.begin(), recorder.seen.end(), um::InstallComplete)
                        != recorder.seen.end();
                });
            }
            // While the status stays InstallComplete every step reports it again.
            std::vector<um::UpdateStatus> seen = recorder.seen;
            while (seen.size() > 3 && seen.back() == um::InstallComplete)
                seen.pop_back();
            const std::vector<um::UpdateStatus> expected = goodChecksum
                ? std::vector<um::UpdateStatus>{um::InstallerAvailable, um::InstallInProgress, um::InstallComplete}
                : std::vector<um::UpdateStatus>{um::DownloadFailed};
            EXPECT_EQ(seen, expected);
            // The recorder is destroyed before the manager, so it is removed first to avoid being
            // notified after it is gone.
            static_cast<Tembrix::EventSource<um::ProductChangedEvent>&>(manager).RemoveListener(&recorder);
        }
        std::istringstream lines(readFile(record));
        std::size_t requests = 0;
        for (std::string line; std::getline(lines, line);)
            ++requests;
        // One helper request for the good checksum; none when the checksum is wrong.
        EXPECT_EQ(requests, goodChecksum ? 1u : 0u);
        bool switched = false;
        // The state switch the manager must log: InstallerStart to InstallInProgress, or
        // DownloadInProgress to DownloadFailed.
        const std::string line = goodChecksum ? "State for product Product (sku=" + sku + ") switch from "
                + um::ToString(um::InstallerStart) + " to " + um::ToString(um::InstallInProgress)
                                              : "State for product Product (sku=" + sku + ") switch from "
                + um::ToString(um::DownloadInProgress) + " to " + um::ToString(um::DownloadFailed);
        for (const auto& r : capture.records())
            switched = switched || r.message == line;
        EXPECT_TRUE(switched) << line;
    }
    // Releasing the log singleton stops the engine those timers started, before the next test.
    CSingleton<Tembrix::CLog>::releaseInstance();  // the manager's timers started the engine
}

// Requests to the resources server: a connection error stops the requests
// for the products after it, a bad answer does not; offline, nothing is
// asked and every product is Unknown. Refusals log their lines.
TEST(UpdateManager, DescriptionRequestsAndRefusals)
{
    // A description with a version but no size or checksum.
    auto answerFor = [](const std::string& sku, const std::string& version) {
        TestHttpServer::Answer a;
        a.body = R"({"total": 1, "resources": [{"product_sku": ")" + sku
            + R"(", "name": "P", "permalink": "http://h/dl/P.dmg", "version": ")" + version
            + R"(", "resources_site_link": "S"}]})";
        return a;
    };
    TestHttpServer server;
    TestHttpServer::Answer missing;
    // A answers 404, a bad answer that must not stop the requests for B to E.
    missing.status = 404;
    server.set("/api/resources/soft/A/mac/latest", missing);
    server.set("/api/resources/soft/B/mac/latest", answerFor("B", "2.0"));
    server.set("/api/resources/soft/C/mac/latest", answerFor("C", "1.0"));
    server.set("/api/resources/soft/D/mac/latest", answerFor("D", "1.70000"));
    server.set("/api/resources/soft/E/mac/latest", answerFor("E", "2.0"));

    LogCapture capture;
    auto logged = [&capture](const std::string& text) {
        for (const auto& r : capture.records())
            if (r.message == text)
                return true;
        return false;
    };
    {
        um::UpdateManager manager("", server.hostAndPort());
        // Maps each SKU to its installed version text; every SKU is requested, so five requests
        // reach the server.
        const auto descriptions = manager.ProcessProductInfo(
            {{"A", "not_installed"}, {"B", "1.0"}, {"C", "1.0"}, {"D", "1.0"}, {"E", "one"}});
        EXPECT_EQ(server.requests().size(), 5u);
        // A's failed request leaves an empty latest version.
        EXPECT_EQ(descriptions.at("A").mVersion, "");
        EXPECT_EQ(descriptions.at("B").mVersion, "2.0");
        EXPECT_TRUE(
            logged("Could not get product information for A: invalid response (no response or invalid json format)"));
        // C's installed version equals its latest, giving UpToDate; D's latest "1.70000" and E's
        // installed "one" are not usable, giving Unknown.
        manager.Update(descriptions);
        EXPECT_EQ(manager.GetProduct("A").mInstaller.GetStatus(), um::Unknown);
        EXPECT_EQ(manager.GetProduct("B").mInstaller.GetStatus(), um::UpdateNeeded);
        EXPECT_EQ(manager.GetProduct("C").mInstaller.GetStatus(), um::UpToDate);
        // Every unusable product says why.
        EXPECT_EQ(manager.GetProduct("D").mInstaller.GetStatus(), um::Unknown);
        EXPECT_EQ(manager.GetProduct("E").mInstaller.GetStatus(), um::Unknown);
        EXPECT_TRUE(logged("No latest version is known for A"));
        EXPECT_TRUE(logged("The latest version of P (D) is not a usable version: \"1.70000\""));
        EXPECT_TRUE(logged("The installed version of P (E) is not a usable version: \"one\""));
        // Refused because C is already up to date.
        EXPECT_FALSE(manager.LaunchDownload("C", false));
        EXPECT_TRUE(logged("Attempt to launch download for P (C) but status is up-to-date"));
        EXPECT_FALSE(manager.LaunchInstall("B", true));
        EXPECT_TRUE(logged("Attempt to launch installer for P (B) but installer is not available."));
        EXPECT_FALSE(manager.LaunchDownload("Z", true));
        EXPECT_TRUE(logged("Could not find product info for Z while launching download"));
        // B's description gives neither size nor checksum: no download starts.
        EXPECT_FALSE(manager.LaunchDownload("B", false));
        EXPECT_TRUE(logged("Refused to download P (B): the product description gives no size or checksum"));
        // The call without arguments also leaves B alone, as its description has no size or
        // checksum.
        manager.LaunchDownload();
        EXPECT_EQ(manager.GetProduct("B").mInstaller.GetStatus(), um::UpdateNeeded);

        // Offline, no request is sent and the description comes back with an empty version.
        manager.SetOnlineMode(false);
        const std::size_t before = server.requests().size();
        const auto offline = manager.ProcessProductInfo({{"B", "1.0"}});
        EXPECT_EQ(server.requests().size(), before);
        EXPECT_EQ(offline.at("B").mVersion, "");
    }
    {
        // Nothing listens on this port: the first request fails to connect
        // and no other is sent.
        std::uint16_t freePort = 0;
        {
            // Binding port 0 makes the system pick a free port; closing the socket at the end of
            // the block leaves nothing listening there.
            Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
            freePort = probe.address().port();
        }
        um::UpdateManager manager("", "127.0.0.1:" + std::to_string(freePort));
        // Every SKU still gets a description entry, though only the first request tried to
        // connect.
        const auto descriptions = manager.ProcessProductInfo({{"A", "1.0"}, {"B", "1.0"}, {"C", "1.0"}});
        EXPECT_EQ(descriptions.size(), 3u);
        std::size_t connectionErrors = 0;
        // Exactly one connection error line shows that the requests stopped after the first
        // failure.
        for (const auto& r : capture.records())
            connectionErrors += r.message.rfind("Connection to server error:", 0) == 0 ? 1 : 0;
        EXPECT_EQ(connectionErrors, 1u);
        EXPECT_TRUE(logged("Could not connect to resources server."));
    }
    CSingleton<Tembrix::CLog>::releaseInstance();
}

// A package another run holds (here a second manager, as a second run of
// the updater with the same home folder) is neither downloaded, deleted nor
// installed; once that run has let it go, it may be.
TEST(UpdateManager, PackageOfAnotherRunIsLeftAlone)
{
    const std::string sku = "VYR-7391";
    const std::string bytes(5000, 'p');
    TestHttpServer server;
    TestHttpServer::Answer package;
    package.body = bytes;
    package.heldUntil = std::make_shared<std::atomic<bool>>(false);
    server.set("/dl/Shared.dmg", package);
    TestHttpServer::Answer description;
    description.body = R"({"total": 1, "resources": [{"product_sku": ")" + sku + R"(", "name": "P", "permalink": ")"
        + server.url("/dl/Shared.dmg") + R"(", "version": "2.0", "resources_site_link": "S", "size": 5000, )"
        + R"("checksum": ")" + std::string(32, '0') + R"("}]})";
    server.set("/api/resources/soft/" + sku + "/mac/latest", description);
    fs::remove_all(fs::path(std::getenv("HOME")) / "Downloads");

    LogCapture capture;
    {
        // Held in a unique_ptr so the first run can end midway through the test.
        auto first = std::make_unique<um::UpdateManager>("", server.hostAndPort());
        first->SetAdditionalProducts({sku});
        first->Update(sku);
        ASSERT_TRUE(first->LaunchDownload(sku, true));
        const fs::path file = first->GetProduct(sku).mInstaller.GetFile().string();
        // The file appearing shows the first run has started its download and holds the package.
        eventually([&] { return fs::exists(file); });
        ASSERT_TRUE(fs::exists(file));

        // A second manager with the same home folder works on the same package file.
        um::UpdateManager second("", server.hostAndPort());
        second.SetAdditionalProducts({sku});
        second.Update(sku);
        // Both the download and the cancel are refused, and the file the first run holds is not
        // deleted.
        EXPECT_FALSE(second.LaunchDownload(sku, true));
        EXPECT_FALSE(second.CancelDownload(sku));
        EXPECT_TRUE(fs::exists(file));
        bool logged = false;
        for (const auto& r : capture.records())
            logged = logged || r.message.find("is in use by another update of P (" + sku + ")") != std::string::npos;
        EXPECT_TRUE(logged);

        // The first run ends: its claim and lock file go with it.
        *package.heldUntil = true;
        first.reset();
        // The first run's claim is gone with it, and so is its lock file.
        EXPECT_FALSE(fs::exists(um::PackageClaim::LockFileOf(file.string()).string()));

        // The queued download's turn comes only once the cancel is under
        // way: the cancel answers after that job has been dropped or has
        // ended and its file has gone, never before.
        std::atomic<bool> queued{false};
        std::atomic<bool> proceed{false};
        // The hook pauses only the first job to reach Start, until proceed is set; exchange makes
        // later jobs pass.
        um::DownloaderBackgrounder::SetTestHook([&](um::DownloaderBackgrounder::JobPoint point) {
            if (point == um::DownloaderBackgrounder::JobPoint::Start && !queued.exchange(true))
                eventually([&] { return proceed.load(); });
        });
        EXPECT_TRUE(second.LaunchDownload(sku, true));
        // The queued job has reached Start and is now paused.
        ASSERT_TRUE(eventually([&] { return queued.load(); }));
        // The cancel runs on another thread, as it must block while the job is paused.
        auto cancel = std::async(std::launch::async, [&] { return second.CancelDownload(sku); });
        // A cancel that does not wait for the job answers at once.
        EXPECT_EQ(cancel.wait_for(kCancelGrace), std::future_status::timeout)
            << "the cancel answered before the queued download's turn";
        // The job may go on; the cancel then answers true, and the package file is gone.
        proceed = true;
        EXPECT_TRUE(cancel.get());
        EXPECT_FALSE(fs::exists(file));
    }
    // Clears the hook so no later download is paused.
    um::DownloaderBackgrounder::SetTestHook({});
    CSingleton<Tembrix::CLog>::releaseInstance();
}

// A claim excludes every other claim, in this process too; a lock file
// left by a run that ended is claimed again; letting go removes it.
TEST(PackageClaim, ExcludesOtherClaimsAndCleansUp)
{
    const fs::path package = testFolder() / "Claimed.dmg";
    // The lock file is the package name with a leading dot and ".lock", in the same folder.
    const fs::path lock = um::PackageClaim::LockFileOf(package.string()).string();
    EXPECT_EQ(lock.filename(), ".Claimed.dmg.lock");
    // An empty lock file with no holder must not block a new claim.
    std::ofstream(lock).close();  // left behind by a killed run
    {
        const um::PackageClaim claim(package.string());
        EXPECT_TRUE(claim.IsHeld());
        // A second claim in the same process fails and reports the package as held elsewhere.
        const um::PackageClaim other(package.string());
        EXPECT_FALSE(other.IsHeld());
        EXPECT_TRUE(other.IsHeldElsewhere());
    }
    // Both claims ended with the block; the holder removed the lock file.
    EXPECT_FALSE(fs::exists(lock));
    // A folder at the lock path gives no claim, and is not reported as held elsewhere either.
    fs::create_directories(lock);  // not a file: no claim, and no one else's
    const um::PackageClaim blocked(package.string());
    EXPECT_FALSE(blocked.IsHeld());
    EXPECT_FALSE(blocked.IsHeldElsewhere());
    fs::remove(lock);
}

// A claim whose lock file cannot be made says why, and whether a file in its
// place blocks it: a link or a folder (for any user), a file of another user
// or a folder the user may not write in (for an unprivileged user, tried in
// a child process that drops root's rights).
TEST(PackageClaim, SaysWhyItsLockFileCannotBeMade)
{
    // The user id the child process switches to.
    constexpr uid_t kNobody = 65534;
    struct Case
    {
        const char* name;
        std::function<void(const fs::path& folder)> plant;
        bool unprivileged;
        const char* why;
        bool blocked;
    };
    // Link and folder rows run here; the other two run in a child as kNobody, where root's file
    // (owner read and write only) belongs to another user and the folder root made cannot be
    // written in.
    const Case cases[] = {
        {"a link",
         [](const fs::path& folder) { fs::create_symlink(folder / "victim.txt", folder / ".Claimed.dmg.lock"); }, false,
         "is a link", true},
        {"a folder", [](const fs::path& folder) { fs::create_directories(folder / ".Claimed.dmg.lock"); }, false,
         "is a folder", true},
        {"a file of another user",
         [](const fs::path& folder) {
             writeFile(folder / ".Claimed.dmg.lock", "");
             fs::permissions(folder / ".Claimed.dmg.lock", fs::perms::owner_read | fs::perms::owner_write);
         },
         true, "belongs to another user", true},
        {"a folder the user may not write in", [](const fs::path&) {}, true, "cannot be made (Permission denied)",
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path folder = testFolder() / c.name;
        fs::create_directories(folder);
        c.plant(folder);
        // Rows that need no other user are checked in this process.
        if (!c.unprivileged)
        {
            const um::PackageClaim claim((folder / "Claimed.dmg").string());
            EXPECT_FALSE(claim.IsHeld());
            EXPECT_FALSE(claim.IsHeldElsewhere());
            EXPECT_EQ(claim.WhyNotMade(), c.why);
            EXPECT_EQ(claim.IsBlockedByAFile(), c.blocked);
            continue;
        }
        // Dropping to another user needs root; other runs report the row as skipped.
        if (::geteuid() != 0)
        {
            std::cout << "[ SKIPPED  ] " << c.name << ": needs root to act as another user" << std::endl;
            continue;
        }
        // The child claims from inside the folder (the test's root is not
        // open to other users) and reports "held blocked why".
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(report[0]);
            // The folder is entered while still root, and the group is dropped before the user,
            // since a process that is no longer root may not change its group; exit code 2 marks a
            // failed step.
            if (::chdir(folder.c_str()) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(2);
            // A relative path, as the child works from inside the folder.
            const um::PackageClaim claim("Claimed.dmg");
            // Booleans print as 0 or 1, e.g. "0 1 belongs to another user".
            const std::string text = std::to_string(claim.IsHeld()) + " " + std::to_string(claim.IsBlockedByAFile())
                + " " + claim.WhyNotMade();
            // _exit leaves the child without running the parent's exit handlers; 3 marks a short
            // write.
            const bool written = ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::_exit(written ? 0 : 3);
        }
        ::close(report[1]);
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(report[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must have exited with 0, meaning it wrote its full report.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(text, std::string("0 ") + (c.blocked ? "1 " : "0 ") + c.why);
    }
}

// An install the thread finishes for a package no product owns is reported,
// not matched to some other product.
TEST(UpdateManager, CompletedInstallerOfNoProductIsLogged)
{
    const fs::path file = testFolder() / "Foreign.dmg";
    // An installer for a file no product of the manager uses, already marked InstallerAvailable.
    um::Installer foreign("", file.string(), um::InstallerAvailable);
    LogCapture capture;
    {
        // The manager has no products, so no product can match the finished installer.
        um::UpdateManager manager("", "127.0.0.1:9");
        // Scheduled directly on the thread rather than through the manager.
        CSingleton<um::InstallThread>::getInstance()->ScheduleInstall(&foreign);
        // Waits until the thread has returned the installer.
        eventually([] { return CSingleton<um::InstallThread>::getInstance()->HasOutputCommand(); });
        // Finds no product owning the file and logs the line checked below.
        manager.ProcessCompletedInstallers();
    }
    const std::string line =
        "Could not find product information for \"" + file.string() + "\" to process completed installer";
    bool logged = false;
    for (const auto& r : capture.records())
        logged = logged || r.message == line;
    EXPECT_TRUE(logged) << line;
    CSingleton<Tembrix::CLog>::releaseInstance();
}
