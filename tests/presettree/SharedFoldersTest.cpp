// One data folder, two trees: each tree holds the folders' lock through its
// own lock-file descriptor, so two trees of this process exclude each other
// exactly as the trees of two processes do. An edit made with the indices of
// a tree another one has changed since acts on the element it named, or is
// refused with nothing changed; the other tree's idle re-read follows a
// change; a start that finds the lock held leaves the folders alone, and a
// start that holds it sweeps the temporaries no live writer holds.
#include "FileIdentity.h"
#include "FolderLock.h"
#include "TemporaryFiles.h"
#include "TreeFixture.h"

#include <algorithm>
#include <functional>
#include <map>

#include <sys/stat.h>

using namespace treetest;

namespace {
class SharedFolders : public TreeFixture
{
protected:
    void MakeFixture()
    {
        fs::remove_all(Save());
        MakeTree({{"Main", {{"Keys", {"a", "b", "c"}}}}, {"Pads", {{"Keys", {"a", "b", "c"}}}}});
    }

    /// Every file and folder of the data folder with its size (folders -1).
    std::map<std::string, long> Listing() const
    {
        std::map<std::string, long> entries;
        for (auto it = fs::recursive_directory_iterator(data); it != fs::recursive_directory_iterator(); ++it)
            entries[fs::relative(it->path(), data).string()] =
                it->is_directory() ? -1 : static_cast<long>(it->file_size());
        return entries;
    }

    std::unique_ptr<PresetTree> NewTree() const { return std::make_unique<PresetTree>(specific.get()); }
};

struct OutOfDateCase
{
    const char* label;
    std::function<void(PresetTree&)> other;  ///< another process's change
    std::function<int(PresetTree&)> edit;    ///< then this one's edit, by its old indices
    int rc;
    const char* disk;  ///< the folders afterwards
};

int RenamePreset(PresetTree& t, const char* name, int i, int j, int k)
{
    char text[1024] = {};
    std::snprintf(text, sizeof text, "%s", name);
    return t.EcritureNomInstrument(text, i, j, k);
}

int CreatePreset(PresetTree& t, const char* name, int i, int j)
{
    char text[1024] = {};
    std::snprintf(text, sizeof text, "%s", name);
    return t.CreerRepertoireInstrument(text, i, j);
}

const OutOfDateCase kOutOfDateCases[] = {
    {"a preset moved by a creation before it", [](PresetTree& t) { CreatePreset(t, "aa", 0, 0); },
     [](PresetTree& t) { return RenamePreset(t, "bb", 0, 0, 1); }, 0, "Main{Keys(a,aa,bb,c)}Pads{Keys(a,b,c)}"},
    {"a preset moved by a deletion before it", [](PresetTree& t) { t.SuprimeRepertoireInstrument(0, 0, 0); },
     [](PresetTree& t) { return t.SuprimeRepertoireInstrument(0, 0, 1); }, 0, "Main{Keys(c)}Pads{Keys(a,b,c)}"},
    {"a bank moved by a new bank",
     [](PresetTree& t) {
         char bank[1024] = "Aaa", sub[1024] = "S", preset[1024] = "x";
         t.CreerRepertoireFichier(bank, sub, preset);
     },
     [](PresetTree& t) {
         char name[1024] = "Lead";
         return t.EcritureNomBanque(name, 0, 0);
     },
     0, "Aaa{S(x)}Main{Lead(a,b,c)}Pads{Keys(a,b,c)}"},
    {"a creation in a bank moved by a deletion", [](PresetTree& t) { t.SuprimeRepertoireFichier(0); },
     [](PresetTree& t) { return CreatePreset(t, "n", 1, 0); }, 0, "Pads{Keys(a,b,c,n)}"},
    {"the preset was deleted", [](PresetTree& t) { t.SuprimeRepertoireInstrument(0, 0, 1); },
     [](PresetTree& t) { return RenamePreset(t, "bb", 0, 0, 1); }, -1, "Main{Keys(a,c)}Pads{Keys(a,b,c)}"},
    {"the preset's bank was deleted", [](PresetTree& t) { t.SuprimeRepertoireFichier(0); },
     [](PresetTree& t) { return t.SuprimeRepertoireInstrument(0, 0, 1); }, -1, "Pads{Keys(a,b,c)}"},
    {"two presets now bear the name",
     [](PresetTree& t) {
         RenamePreset(t, "b", 0, 0, 2);
         CreatePreset(t, "a0", 0, 0);
     },
     [](PresetTree& t) { return t.SuprimeRepertoireInstrument(0, 0, 1); }, -1, "Main{Keys(a,a0,b,b)}Pads{Keys(a,b,c)}"},
};

class OutOfDateEdits : public SharedFolders, public ::testing::WithParamInterface<OutOfDateCase>
{};

TEST_P(OutOfDateEdits, ActOnTheNamedElementOrChangeNothing)
{
    const OutOfDateCase& c = GetParam();
    MakeFixture();
    auto editor = NewTree();
    auto other = NewTree();
    c.other(*other);
    const std::string changed = Disk();
    EXPECT_EQ(c.edit(*editor), c.rc);
    EXPECT_EQ(Disk(), c.disk);
    if (c.rc != 0)
    {
        EXPECT_EQ(Disk(), changed) << "a refused edit changed the folders";
        EXPECT_FALSE(editor->LastRefusal().empty());
    }
    EXPECT_EQ(Model(*editor), Disk());
    other->UpdateSessionTree();
    EXPECT_EQ(Model(*other), Disk());
}

INSTANTIATE_TEST_SUITE_P(Cases, OutOfDateEdits, ::testing::ValuesIn(kOutOfDateCases), [](const auto& param) {
    std::string name;
    for (const char* p = param.param.label; *p != 0; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
});

// The patch file a save writes is the preset's, wherever another process
// moved it.
TEST_F(SharedFolders, APatchWriteFollowsItsPreset)
{
    MakeFixture();
    auto editor = NewTree();
    auto other = NewTree();
    CreatePreset(*other, "aa", 0, 0);
    std::unique_ptr<CCPFileIO> file(editor->OuvrirFichierMultiPatchEcriture(0, 0, 1));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Write("ID saved\n", 9, 1), 0);
    ASSERT_EQ(file->Close(), 0);
    EXPECT_EQ(ReadRaw(PresetDir(0, 0, 2) / "NomInstrument"), "b");
    EXPECT_EQ(ReadRaw(PresetDir(0, 0, 2) / "Parametres"), "ID saved\n");
    EXPECT_EQ(ReadRaw(PresetDir(0, 0, 1) / "Parametres"), "");
}

// A tree read before another process moved a preset never opens the patch
// now in that folder as the preset's: it gives none until it has read the
// folders again; a preset that did not move still opens.
TEST_F(SharedFolders, AnOutOfDateReadNeverGivesAnotherPresetsPatch)
{
    MakeFixture();
    for (int k = 0; k < 3; ++k)
        WriteRaw(PresetDir(0, 0, k) / "Parametres", std::string("ID ") + "abc"[k]);
    auto reader = NewTree();
    CreatePreset(*NewTree(), "aa", 0, 0);
    const auto text = [&reader](int k) {
        std::unique_ptr<CCPFileIO> file(reader->OuvrirFichierMultiPatchLecture(0, 0, k));
        char word[256] = {};
        char id[256] = {};
        if (file == nullptr || file->ScanString(word) != 0 || file->ScanString(id) != 0)
            return std::string("none");
        return std::string(id);
    };
    EXPECT_EQ(text(0), "a");
    EXPECT_EQ(text(1), "none") << "folder 1 holds aa now";
    EXPECT_EQ(text(2), "none") << "folder 2 holds b now";
    reader->UpdateSessionTree();
    EXPECT_EQ(text(2), "b");
}

// A process learns of another's change by the stamp in the lock file: its
// idle re-read follows an edit or a start that tidied the folders, and
// reads nothing again after a start that changed nothing.
TEST_F(SharedFolders, TheIdleReReadFollowsAnotherProcessesChangesOnly)
{
    MakeFixture();
    auto tree = NewTree();
    RecordingListener listener;
    tree->AddPresetTreeListener(&listener);
    tree->UpdateSessionTree();
    EXPECT_TRUE(listener.calls.empty()) << "nothing changed";

    RenamePreset(*NewTree(), "z", 1, 0, 0);
    tree->UpdateSessionTree();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"bank", "sub", "preset"}));
    EXPECT_EQ(Model(*tree), Disk());

    listener.calls.clear();
    NewTree().reset();  // a start and end with nothing to tidy
    tree->UpdateSessionTree();
    EXPECT_TRUE(listener.calls.empty()) << "a start that changed nothing";

    fs::rename(PresetDir(0, 0, 2), SubDir(0, 0) / "2");  // a renumbering cut short
    NewTree().reset();
    tree->UpdateSessionTree();
    EXPECT_FALSE(listener.calls.empty()) << "a start that tidied the folders";
    EXPECT_EQ(Model(*tree), Disk());
    EXPECT_EQ(Disk(), "Main{Keys(a,b,c)}Pads{Keys(b,c,z)}");
    tree->RemovePresetTreeListener(&listener);
}

// Another process replaces one of two same-named banks or sub-banks, so the
// names stay as they were: the re-read takes nothing but the stamp, and the
// identity of each element is that of the folder now at its place, never
// that of a removed or moved folder read before.
struct SameNamesCase
{
    const char* label;
    std::vector<BankLayout> layout;
    std::function<void(PresetTree&)> other;                         ///< another process's change
    std::function<vyr::FolderIdentity(PresetTree&, int)> identity;  ///< of element i
    std::function<fs::path(const fs::path& save, int)> folder;      ///< element i's folder
};

const SameNamesCase kSameNamesCases[] = {
    {"banks",
     {{"Dd", {{"S", {"a"}}}}, {"Dd", {{"S", {"a"}}}}},
     [](PresetTree& t) {
         char bank[1024] = "Dd", sub[1024] = "S", preset[1024] = "a";
         t.SuprimeRepertoireFichier(0);
         t.CreerRepertoireFichier(bank, sub, preset);
         char same[1024] = "Dd";
         t.EcritureNomFichier(same, 1);  // a creation takes a name of its own
     },
     [](PresetTree& t, int i) { return t.BankIdentity(i); },
     [](const fs::path& save, int i) { return save / ("P" + std::to_string(i)); }},
    {"subBanks",
     {{"Bb", {{"S1", {"a"}}, {"S1", {"a"}}}}},
     [](PresetTree& t) {
         char sub[1024] = "S1", preset[1024] = "a";
         t.SuprimeRepertoireBanque(0, 0);
         t.CreerRepertoireBanque(sub, preset, 0);
         char same[1024] = "S1";
         t.EcritureNomBanque(same, 0, 1);
     },
     [](PresetTree& t, int j) { return t.SubBankIdentity(0, j); },
     [](const fs::path& save, int j) { return save / "P0" / ("B" + std::to_string(j)); }},
};

void PrintTo(const SameNamesCase& c, std::ostream* os)
{
    *os << c.label;
}

class SameNamesReread : public SharedFolders, public ::testing::WithParamInterface<SameNamesCase>
{};

TEST_P(SameNamesReread, GivesTheIdentityOfTheFolderNowInPlace)
{
    const SameNamesCase& c = GetParam();
    fs::remove_all(Save());
    MakeTree(c.layout);
    PresetTree& t = BuildTree();
    vyr::FolderIdentity before[2];
    for (int i = 0; i < 2; ++i)
    {
        before[i] = c.identity(t, i);
        ASSERT_TRUE(before[i].known());
    }
    const std::string model = Model(t);
    c.other(*NewTree());
    ASSERT_EQ(Disk(), model) << "the names stay";

    PresetTree::Reread reread;
    ASSERT_EQ(t.LookAgain(reread), PresetTree::Look::read);
    ASSERT_EQ(t.ReadApart(reread), PresetTree::ReadApartResult::read);
    ASSERT_EQ(t.TakeReread(reread), PresetTree::Taken::unchanged);
    for (int i = 0; i < 2; ++i)
    {
        vyr::FolderIdentity there;
        ASSERT_TRUE(vyr::folderIdentity(c.folder(Save(), i).c_str(), there));
        EXPECT_TRUE(c.identity(t, i) == there) << "element " << i << " still names a folder read before";
    }
    EXPECT_TRUE(c.identity(t, 0) == before[1]) << "the second folder moved to the first place";
}

INSTANTIATE_TEST_SUITE_P(Cases, SameNamesReread, ::testing::ValuesIn(kSameNamesCases),
                         [](const auto& param) { return std::string(param.param.label); });

// Another process holds the lock in the middle of an edit: a start leaves
// every file as it is (no tidy, no sweep, no cache) and reads what it can;
// once the lock is free its next re-read settles the folders, and the next
// start sweeps.
TEST_F(SharedFolders, AStartWhileAnotherProcessEditsLeavesTheFoldersAlone)
{
    MakeFixture();
    fs::rename(PresetDir(0, 0, 1), SubDir(0, 0) / "1");
    WriteRaw(PresetDir(0, 0, 0) / ".Parametres.part", "half");
    WriteRaw(SubDir(0, 0) / ".new-99999-0" / "NomInstrument", "new");
    WriteRaw(Save() / ".gone-99999-0" / "NomPreset", "gone");
    vyr::FolderLock otherProcess((data / specific->treeLockFile).string());
    ASSERT_TRUE(otherProcess.acquire(std::chrono::milliseconds(0)));
    const auto before = Listing();
    auto tree = NewTree();
    EXPECT_EQ(Listing(), before);
    EXPECT_EQ(Model(*tree), "Main{Keys(a)}Pads{Keys(a,b,c)}");  // the counting stops at the gap
    otherProcess.release();

    tree->UpdateSessionTree();
    EXPECT_EQ(Model(*tree), "Main{Keys(a,b,c)}Pads{Keys(a,b,c)}");
    EXPECT_EQ(Model(*tree), Disk());
    tree.reset();
    NewTree();
    for (const auto& [path, size] : Listing())
        EXPECT_EQ(path.find("/."), std::string::npos) << path << " left";
}

// A start removes the temporaries of cut writes, creations, deletions and
// imports everywhere in the user folder, and that of a cut write of the
// autoload record, except a file a live writer holds.
TEST_F(SharedFolders, AStartSweepsTheTemporariesNoLiveWriterHolds)
{
    MakeFixture();
    const vyr::TemporaryClaim liveWrite(juce::File((PresetDir(1, 0, 2) / "Parametres").string()));
    ASSERT_TRUE(liveWrite.isHeld());
    WriteRaw(PresetDir(0, 0, 1) / ".NomInstrument.part", "half");
    WriteRaw(SubDir(1, 0) / ".new-1-0" / "NomInstrument", "new");
    WriteRaw(BankDir(0) / ".gone-1-0" / "NomBanque", "gone");
    WriteRaw(Save() / ".import-1-0" / "NomPreset", "import");
    WriteRaw(data / ".autoload.dat.part", "cut record");
    BuildTree();
    EXPECT_TRUE(liveWrite.file().existsAsFile());
    EXPECT_FALSE(fs::exists(data / ".autoload.dat.part"));
    EXPECT_FALSE(fs::exists(PresetDir(0, 0, 1) / ".NomInstrument.part"));
    EXPECT_FALSE(fs::exists(SubDir(1, 0) / ".new-1-0"));
    EXPECT_FALSE(fs::exists(BankDir(0) / ".gone-1-0"));
    EXPECT_FALSE(fs::exists(Save() / ".import-1-0"));
    EXPECT_EQ(Model(*tree), "Main{Keys(a,b,c)}Pads{Keys(a,b,c)}");
}
// ---- a hostile lock file

struct HostileLockCase
{
    const char* label;
    /// Puts something at the lock file's name; `target` is a file of the
    /// user's outside the data folder.
    std::function<void(const fs::path& lock, const fs::path& target)> make;
    const char* why;  ///< part of the log line
};

const HostileLockCase kHostileLockCases[] = {
    {"symbolicLink", [](const fs::path& lock, const fs::path& target) { fs::create_symlink(target, lock); },
     "is a symbolic link"},
    {"danglingSymbolicLink",
     [](const fs::path& lock, const fs::path& target) { fs::create_symlink(target.parent_path() / "made", lock); },
     "is a symbolic link"},
    {"hardLink", [](const fs::path& lock, const fs::path& target) { fs::create_hard_link(target, lock); },
     "(a hard link"},
    {"fifo", [](const fs::path& lock, const fs::path&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
     "is not a regular file"},
    {"folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }, "is not a regular file"},
};

void PrintTo(const HostileLockCase& c, std::ostream* os)
{
    *os << c.label;
}

class HostileLockFile : public SharedFolders, public ::testing::WithParamInterface<HostileLockCase>
{};

// Anyone who can write to the data folder may put a link or a special file
// at "tree.lock". It is never used: nothing is written through it (the
// change stamp would overwrite the user's file), a start only reads the
// folders, every edit is refused with nothing changed, and the log says why
// once.
TEST_P(HostileLockFile, IsRefusedAndNothingIsWrittenThroughIt)
{
    const HostileLockCase& c = GetParam();
    MakeFixture();
    const fs::path lock = data / specific->treeLockFile;
    const fs::path target = outside / "notes.txt";
    const std::string notes = "the user's own file\n";
    WriteRaw(target, notes);
    c.make(lock, target);
    LogCapture log;

    {
        vyr::FolderLock direct(lock.string());
        EXPECT_FALSE(direct.acquire(std::chrono::milliseconds(0)));
        EXPECT_FALSE(direct.busy());
        EXPECT_NE(direct.refusal().find(c.why), std::string::npos) << direct.refusal();
        EXPECT_EQ(direct.renew(), 0u);
    }

    const std::string before = Disk();
    auto start = NewTree();
    EXPECT_EQ(Model(*start), before);
    EXPECT_EQ(RenamePreset(*start, "bb", 0, 0, 1), -1);
    EXPECT_EQ(start->LastRefusal(), "The presets' lock file cannot be used; nothing was changed.");
    EXPECT_EQ(start->TryFolders(), PresetTree::FolderTry::unusable);
    start->UpdateSessionTree();
    start.reset();
    EXPECT_EQ(Disk(), before);
    EXPECT_EQ(ReadRaw(target), notes);
    EXPECT_EQ(fs::directory_iterator(outside)->path(), target) << "nothing made beside it";
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_EQ(log.count(c.why), 2) << "once for each lock object";
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileLockFile, ::testing::ValuesIn(kHostileLockCases),
                         [](const auto& param) { return std::string(param.param.label); });
}  // namespace
