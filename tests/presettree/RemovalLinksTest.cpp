// What the store removes or empties in the data folder, it removes as the
// entry itself: a symbolic link to a folder of the user's (a.txt, b.txt,
// sub/c.txt), where the store would remove or empty something, is never
// followed. Each row puts such links in place, runs a start's work over
// them and finds every file of the user's folder still there.
#include "AutoloadFixture.h"
#include "AutoloadRecord.h"

#include <fstream>
#include <functional>

using namespace treetest;

namespace {
/// A notice's key (64 hex digits) that names a file of the user's folder.
const std::string kUserKey(64, 'e');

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
                                     [](RemovalLinks& run) { run.CheckFolders(); }, "save/.gone-1-0"}),
                         [](const auto& param) { return std::string(param.param.label); });
}  // namespace
