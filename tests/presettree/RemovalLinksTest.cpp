// What the store removes or empties in the data folder, it removes as the
// entry itself: a symbolic link to a folder of the user's (a.txt, b.txt,
// sub/c.txt), where the store would remove or empty something, is never
// followed. Each row puts such links in place, runs a start's work over
// them and finds every file of the user's folder still there. The store's
// top folders (the data folder, "save") may themselves be kept elsewhere
// through a link: there the store removes as in a folder of its own.
#include "../common/LeftTemporaries.h"
#include "AutoloadFixture.h"
#include "AutoloadRecord.h"
#include "FileFaults.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

using namespace treetest;

namespace {
/// A notice's key (64 hex digits) that names a file of the user's folder.
const std::string kUserKey(64, 'e');

/// Moves the folder `place` to `elsewhere` and leaves a link to it in its
/// place, as a user keeps a folder on another disk.
void KeepElsewhere(const fs::path& place, const fs::path& elsewhere)
{
    fs::create_directories(elsewhere.parent_path());
    fs::rename(place, elsewhere);
    fs::create_directory_symlink(elsewhere, place);
}

struct LinkRow
{
    const char* label;
    /// Puts the links (to `user`) in place.
    std::function<void(const fs::path& data, const fs::path& user)> place;
    /// The start's work.
    std::function<void(class RemovalLinks& t)> run;
    /// The link that must be no link afterwards (relative to the data
    /// folder: gone, or replaced by what the store puts there), or null.
    const char* linkGone;
};

void PrintTo(const LinkRow& r, std::ostream* os)
{
    *os << r.label;
}

class RemovalLinks : public AutoloaderTest, public ::testing::WithParamInterface<LinkRow>
{
public:
    /// A start's pass over one damaged bank file.
    void Pass()
    {
        WriteRaw(folder / "Damaged.vyrbank2", Corrupted());
        support->loadNewBanksIfNeeded();
    }

    /// The user answered the box of the notice `key`.
    void Told(const std::string& key) { autoloadnotices::Told(specific.get(), key); }

    /// A start's tidy and sweep, and the folder check.
    void CheckFolders() { BuildTree().CheckRootDir(); }

    /// The user's folder: what a link points to.
    fs::path User() const { return outside / "user"; }

    /// Every file of the user's folder, as "name=bytes".
    std::vector<std::string> UserFiles() const
    {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(User()))
            if (entry.is_regular_file())
                files.push_back(fs::relative(entry.path(), User()).string() + "=" + ReadRaw(entry.path()));
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_P(RemovalLinks, TheUsersFolderKeepsEveryFile)
{
    for (const char* name : {"a.txt", "b.txt", "sub/c.txt", ".cut.part"})
        WriteRaw(User() / name, name);
    WriteRaw(User() / kUserKey, "a file named like a notice");
    const std::vector<std::string> before = UserFiles();
    GetParam().place(data, User());
    GetParam().run(*this);
    std::vector<std::string> after = UserFiles();
    // A notice the pass wrote through a linked folder is no file of the user's.
    after.erase(
        std::remove_if(after.begin(), after.end(),
                       [](const std::string& f) { return f.find("=vyr-autoload-notice") != std::string::npos; }),
        after.end());
    EXPECT_EQ(after, before);
    if (GetParam().linkGone != nullptr)
    {
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(data / GetParam().linkGone))) << "the link itself stayed";
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, RemovalLinks,
                         ::testing::Values(
                             // A link named like an import's folder: the pass takes it for a cut
                             // import, and removes the link only.
                             LinkRow{"ALinkNamedLikeAnImportsFolder",
                                     [](const fs::path& data, const fs::path& user) {
                                         fs::create_directory_symlink(user, data / "save" / ".autoload-x");
                                     },
                                     [](RemovalLinks& run) { run.Pass(); }, "save/.autoload-x"},
                             // A killed import's folder with links inside, one level down too.
                             LinkRow{"LinksInsideAKilledImportsFolder",
                                     [](const fs::path& data, const fs::path& user) {
                                         const fs::path cut = data / "save" / ".autoload-1-0";
                                         fs::create_directories(cut / "B0");
                                         fs::create_directory_symlink(user, cut / "linked");
                                         fs::create_symlink(user / "a.txt", cut / "NomPreset");
                                         fs::create_directory_symlink(user / "sub", cut / "B0" / "I0");
                                     },
                                     [](RemovalLinks& run) { run.Pass(); }, "save/.autoload-1-0"},
                             // The notices' folder is a link: the sweep of its cut writes and a
                             // notice's removal once told go no further.
                             LinkRow{"ALinkedNoticesFolder",
                                     [](const fs::path& data, const fs::path& user) {
                                         fs::create_directory_symlink(user, data / autoloadnotices::kFolderName);
                                     },
                                     [](RemovalLinks& run) {
                                         run.Pass();
                                         run.Told(kUserKey);
                                     },
                                     nullptr},
                             // A damaged record is set aside where a link stands: the link goes.
                             LinkRow{"ALinkWhereTheRecordIsSetAside",
                                     [](const fs::path& data, const fs::path& user) {
                                         std::ofstream(data / AutoloadRecord::kFileName) << "garbage\n";
                                         fs::create_directory_symlink(user, data / AutoloadRecord::kSetAsideName);
                                     },
                                     [](RemovalLinks& run) { run.Pass(); }, nullptr},
                             // The start's sweep and folder check over links named like our
                             // temporaries and stray folders.
                             LinkRow{"LinksNamedLikeTemporaries",
                                     [](const fs::path& data, const fs::path& user) {
                                         fs::create_directory_symlink(user, data / "save" / ".gone-1-0");
                                         fs::create_directories(data / "save" / ".import-1-0");
                                         fs::create_directory_symlink(user, data / "save" / ".import-1-0" / "P0");
                                         fs::create_directory_symlink(user, data / "save" / "Stray");
                                     },
                                     [](RemovalLinks& run) { run.CheckFolders(); }, "save/.gone-1-0"},
                             // The same link where the user folder, or the whole data folder,
                             // is kept on another disk through a link: the top folder is taken as
                             // it stands, the link below it still goes as a link.
                             LinkRow{"ALinkNamedLikeAnImportsFolderInALinkedUserFolder",
                                     [](const fs::path& data, const fs::path& user) {
                                         KeepElsewhere(data / "save", user.parent_path() / "other-disk");
                                         fs::create_directory_symlink(user, data / "save" / ".autoload-x");
                                     },
                                     [](RemovalLinks& run) { run.Pass(); }, "save/.autoload-x"},
                             LinkRow{"ALinkNamedLikeAnImportsFolderInALinkedDataFolder",
                                     [](const fs::path& data, const fs::path& user) {
                                         KeepElsewhere(data, user.parent_path() / "other-disk");
                                         fs::create_directory_symlink(user, data / "save" / ".autoload-x");
                                     },
                                     [](RemovalLinks& run) { run.Pass(); }, "save/.autoload-x"}),
                         [](const auto& param) { return std::string(param.param.label); });

// The user folder "save", or the whole data folder, kept on another disk
// through a link, as users do: what the store removes or empties there goes
// as in a folder of its own, so a failed or cut import leaves no copy of
// its bank and the start's sweep takes the cut writes.
struct TopFolder
{
    const char* label;
    const char* linked;  ///< the folder kept elsewhere, in the data folder ("" for the data folder itself)
};

void PrintTo(const TopFolder& t, std::ostream* os)
{
    *os << t.label;
}

class LinkedTopFolder : public AutoloaderTest, public ::testing::WithParamInterface<TopFolder>
{
protected:
    void SetUp() override
    {
        AutoloaderTest::SetUp();
        const std::string linked = GetParam().linked;
        KeepElsewhere(linked.empty() ? data : data / linked, outside / "other-disk");
        MakeTree({{"Main", {{"Keys", {"a"}}}}});
        WriteRaw(folder / "pads.vyrbank2", BankFile("Strings"));
    }

    /// What the cut writes and imports left in the user folder, where it lies.
    std::vector<std::string> Left() const { return vyrtest::leftTemporaries(fs::canonical(Save())); }
};

TEST_P(LinkedTopFolder, AFailedImportLeavesNoCopy)
{
    // No room for the bank: every write into the import's folder fails.
    vyr::SetFileFaultHook([](vyr::FileOp op, const char* path,
                             void*) { return op == vyr::FileOp::write && std::strstr(path, "/.autoload-") != nullptr; },
                          nullptr);
    for (int start = 1; start <= 2; ++start)
        NextStart()->loadNewBanksIfNeeded();
    vyr::SetFileFaultHook(nullptr, nullptr);
    EXPECT_EQ(Left(), std::vector<std::string>());
    EXPECT_EQ(BanksOnDisk(), std::vector<std::string>{"Main"});
}

TEST_P(LinkedTopFolder, ACutImportsCopyGoesAtTheNextStart)
{
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Killed at the import's second write: its folder holds part of the bank.
        vyr::SetFileFaultHook(
            [](vyr::FileOp op, const char* path, void*) {
                static int writes = 0;
                if (op == vyr::FileOp::write && std::strstr(path, "/.autoload-") != nullptr && ++writes == 2)
                    ::raise(SIGKILL);
                return false;
            },
            nullptr);
        NextStart()->loadNewBanksIfNeeded();
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the import was not cut";
    ASSERT_NE(Left(), std::vector<std::string>());
    NextStart()->loadNewBanksIfNeeded();
    EXPECT_EQ(Left(), std::vector<std::string>());
    EXPECT_EQ(BanksOnDisk(), (std::vector<std::string>{"Main", "Strings"}));
}

TEST_P(LinkedTopFolder, TheStartSweepsCutWrites)
{
    WriteRaw(PresetDir(0, 0, 0) / ".Parametres.part", "cut");
    WriteRaw(Save() / ".import-1-0" / "P0" / "NomPreset", "cut");
    WriteRaw(Save() / ".gone-1-0" / "B0" / "NomBanque", "cut");
    BuildTree();
    EXPECT_EQ(Left(), std::vector<std::string>());
    EXPECT_EQ(Disk(), "Main{Keys(a)}");
}

INSTANTIATE_TEST_SUITE_P(Starts, LinkedTopFolder,
                         ::testing::Values(TopFolder{"UserFolder", "save"}, TopFolder{"DataFolder", ""}),
                         [](const auto& param) { return std::string(param.param.label); });

// The notices' folder kept elsewhere through a link: a notice goes once
// told and a cut write's temporary is swept, as in a folder of its own.
using LinkedNoticesFolder = AutoloaderTest;

TEST_F(LinkedNoticesFolder, ToldNoticesGoAndCutWritesAreSwept)
{
    const fs::path notices = data / autoloadnotices::kFolderName;
    fs::create_directories(notices);
    KeepElsewhere(notices, outside / "other-disk");
    const std::string cut = "." + std::string(64, 'c') + ".part";
    WriteRaw(notices / cut, "cut");
    WriteRaw(folder / "Damaged.vyrbank2", Corrupted());
    support->loadNewBanksIfNeeded();
    EXPECT_FALSE(fs::exists(notices / cut)) << "the cut write was not swept";
    const std::vector<AutoloadNotice> kept = autoloadnotices::List(specific.get());
    ASSERT_EQ(kept.size(), 1u);
    autoloadnotices::Told(specific.get(), kept.front().key);
    EXPECT_TRUE(autoloadnotices::List(specific.get()).empty()) << "the notice told is still there";
}
}  // namespace
