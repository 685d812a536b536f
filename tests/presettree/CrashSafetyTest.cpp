// No preset is ever lost: every tree edit is interrupted at each of its file
// operations (the process is killed right before it), then once more right
// after the cache's temporary is opened as the tree ends, killed at random
// moments during bursts of random edits, and run on a disk that fails from
// a given operation on (full or read-only, through the file layer's fault
// injection point). After each, the next start builds the tree again from
// the folders: every preset the edit did not target must still be there
// with its name and patch text, every level in name order, and no
// temporary left anywhere in the data folder.
#include "../common/LeftTemporaries.h"
#include "FaultPlan.h"
#include "TreeFixture.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace treetest;

namespace {
/// A preset as the folders hold it: its path of names and its patch text.
using PresetMap = std::map<std::string, std::string>;  // patch id -> "bank/sub/preset|text"

std::string IdOf(const std::string& text)
{
    // Patch texts of the fixture are "ID <id> ...".
    std::istringstream in(text);
    std::string word;
    std::string id;
    in >> word >> id;
    return word == "ID" ? id : std::string();
}

enum class EditKind
{
    createPreset,
    createSubBank,
    createBank,
    renamePreset,
    renameSubBank,
    renameBank,
    deletePreset,
    deleteSubBank,
    deleteBank,
    savePatch,
    importBank,
};

struct Edit
{
    const char* label;
    EditKind kind;
    int bank, sub, preset;
    const char* name;
};

void PrintTo(const Edit& e, std::ostream* os)
{
    *os << e.label;
}

class CrashSafety : public TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        specific->FillProductValues();
    }

    /// 3 banks x 2 sub-banks x 3 presets in name order, every patch text
    /// naming its id.
    void MakeFixture()
    {
        fs::remove_all(Save());
        fs::remove(data / specific->treeCacheFile);
        std::vector<BankLayout> layout;
        for (const char* bank : {"Bass", "Keys", "Pads"})
        {
            BankLayout b{bank, {}};
            for (const char* sub : {"Hard", "Soft"})
            {
                SubLayout s{sub, {}};
                for (const char* preset : {"One", "Three", "Two"})
                    s.presets.push_back(preset);
                b.subs.push_back(s);
            }
            layout.push_back(b);
        }
        MakeTree(layout);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j)
                for (int k = 0; k < 3; ++k)
                    WriteRaw(PresetDir(i, j, k) / "Parametres",
                             "ID p" + std::to_string(i) + std::to_string(j) + std::to_string(k) + "\nWIDTH_OSC1 0.5\n");
    }

    /// Whether every level of the tree is in the order the edits keep.
    static bool Sorted(const PresetTree& t)
    {
        std::vector<const CBank*> banks;
        for (int i = 0; i < t.GetNbBank(); ++i)
        {
            const CBank* bank = t.GetBankAt(i);
            banks.push_back(bank);
            if (!std::is_sorted(bank->subBanks.begin(), bank->subBanks.end(), CBank::CompareSubBanks))
                return false;
            for (const CSubBank* sub : bank->subBanks)
                if (!std::is_sorted(sub->presets.begin(), sub->presets.end(), CSubBank::ComparePresets))
                    return false;
        }
        return std::is_sorted(banks.begin(), banks.end(), CBank::CompareBanks);
    }

    /// Every preset the folders hold, after the next start (a build from
    /// the folders).
    PresetMap Presets()
    {
        tree.reset();
        fs::remove(data / specific->treeCacheFile);
        PresetTree& t = BuildTree();
        EXPECT_EQ(Model(t), Disk());
        EXPECT_TRUE(Sorted(t)) << Model(t);
        const std::vector<std::string> left = vyrtest::leftTemporaries(data);
        EXPECT_EQ(left, std::vector<std::string>());
        startsLeavingTemporaries += left.empty() ? 0 : 1;
        PresetMap found;
        for (int i = 0; i < t.GetNbBank(); ++i)
            for (int j = 0; j < t.GetNbrBanque(i); ++j)
                for (int k = 0; k < t.GetNbrInstrument(i, j); ++k)
                {
                    const std::string text = ReadRaw(PresetDir(i, j, k) / "Parametres");
                    const std::string path = std::string(t.lectureNomFichier(i)) + "/" + t.lectureNomBanque(i, j) + "/"
                        + t.lectureNomInstrument(i, j, k);
                    const std::string id = IdOf(text);
                    found[id.empty() ? "new:" + path : id] = path + "|" + text;
                }
        tree.reset();
        return found;
    }

    /// Starts (Presets) after which a temporary was left.
    int startsLeavingTemporaries = 0;

    /// The ids of the presets an edit may remove or change.
    static std::set<std::string> Targets(PresetTree& t, const Edit& e)
    {
        std::set<std::string> ids;
        auto add = [&](int i, int j, int k) {
            ids.insert("p" + std::to_string(i) + std::to_string(j) + std::to_string(k));
        };
        // Fixture indices equal the folder numbers before the edit.
        (void)t;
        switch (e.kind)
        {
        case EditKind::renamePreset:
        case EditKind::deletePreset:
        case EditKind::savePatch:
            add(e.bank, e.sub, e.preset);
            break;
        case EditKind::renameSubBank:
        case EditKind::deleteSubBank:
            for (int k = 0; k < 3; ++k)
                add(e.bank, e.sub, k);
            break;
        case EditKind::renameBank:
        case EditKind::deleteBank:
            for (int j = 0; j < 2; ++j)
                for (int k = 0; k < 3; ++k)
                    add(e.bank, j, k);
            break;
        default:
            break;
        }
        return ids;
    }

    /// Runs one edit on the tree; its result code.
    int Run(PresetTree& t, const Edit& e)
    {
        char name[1024] = {};
        std::strcpy(name, e.name);
        char sub[1024] = "NewSub";
        char preset[1024] = "NewPreset";
        switch (e.kind)
        {
        case EditKind::createPreset:
            return t.CreerRepertoireInstrument(name, e.bank, e.sub);
        case EditKind::createSubBank:
            return t.CreerRepertoireBanque(name, preset, e.bank);
        case EditKind::createBank:
            return t.CreerRepertoireFichier(name, sub, preset);
        case EditKind::renamePreset:
            return t.EcritureNomInstrument(name, e.bank, e.sub, e.preset);
        case EditKind::renameSubBank:
            return t.EcritureNomBanque(name, e.bank, e.sub);
        case EditKind::renameBank:
            return t.EcritureNomFichier(name, e.bank);
        case EditKind::deletePreset:
            return t.SuprimeRepertoireInstrument(e.bank, e.sub, e.preset);
        case EditKind::deleteSubBank:
            return t.SuprimeRepertoireBanque(e.bank, e.sub);
        case EditKind::deleteBank:
            return t.SuprimeRepertoireFichier(e.bank);
        case EditKind::savePatch:
        {
            // A save rewrites the preset's own patch text: it keeps its id.
            std::string id;
            if (std::unique_ptr<CCPFileIO> in(t.OuvrirFichierMultiPatchLecture(e.bank, e.sub, e.preset)); in)
            {
                char word[256] = {};
                char text[256] = {};
                if (in->ScanString(word) == 0 && in->ScanString(text) == 0)
                    id = text;
                in->Close();
            }
            std::unique_ptr<CCPFileIO> file(t.OuvrirFichierMultiPatchEcriture(e.bank, e.sub, e.preset));
            if (!file)
                return 1;
            const std::string text = "ID " + id + " saved\nWIDTH_OSC1 0.25\n";
            const int rc = file->Write(text.data(), static_cast<int>(text.size()), 1);
            const int closed = file->Close();
            return rc != 0 ? rc : closed;
        }
        case EditKind::importBank:
        {
            const std::string path = (data.parent_path() / "crash-import.vyrbank2").string();
            std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(specific.get()));
            if (file->OpenAbsolute(path.c_str(), "rb") != 0)
                return -100;
            CBank bank(specific.get());
            const int rc = bank.ImportBank(specific->userFolder, file.get());
            file->Close();
            return rc;
        }
        }
        return -99;
    }

    void WriteImportFile()
    {
        auto count = [](const std::string& tag) { return Record(tag, "01"); };
        WriteRaw(data.parent_path() / "crash-import.vyrbank2",
                 Record("VYR7", "0000") + Record("BANK", "Imported") + count("NBSB") + Record("SBNK", "S")
                     + count("NBPR") + Record("PRST", "P") + count("NBPA") + Record("PARA", "ID")
                     + Record("PARV", "imported"));
    }

    /// Checks that every preset of `before` that the edit did not target is
    /// still there, named and written as before; returns how many are not.
    int Lost(const PresetMap& before, const PresetMap& after, const std::set<std::string>& targets, const Edit& e)
    {
        int lost = 0;
        for (const auto& [id, entry] : before)
        {
            if (targets.count(id) > 0)
                continue;
            const auto found = after.find(id);
            if (found == after.end())
            {
                ADD_FAILURE() << e.label << ": preset " << entry << " lost";
                ++lost;
                continue;
            }
            // The bank or sub-bank of a renamed level may carry its new name.
            const std::string path = entry.substr(0, entry.find('|'));
            const std::string now = found->second.substr(0, found->second.find('|'));
            const bool renamedLevel = (e.kind == EditKind::renameBank || e.kind == EditKind::renameSubBank)
                && now.find(e.name) != std::string::npos;
            if (now != path && !renamedLevel)
            {
                ADD_FAILURE() << e.label << ": preset " << path << " now " << now;
                ++lost;
            }
            else if (found->second.substr(found->second.find('|')) != entry.substr(entry.find('|')))
            {
                ADD_FAILURE() << e.label << ": patch of " << path << " changed";
                ++lost;
            }
        }
        return lost;
    }
};

const Edit kEdits[] = {
    {"createPreset", EditKind::createPreset, 0, 0, -1, "Alpha"},
    {"createSubBank", EditKind::createSubBank, 1, -1, -1, "Aaa"},
    {"createBank", EditKind::createBank, -1, -1, -1, "Aardvark"},
    {"renamePreset", EditKind::renamePreset, 0, 1, 2, "Aaa"},
    {"renameSubBank", EditKind::renameSubBank, 1, 1, -1, "Aaa"},
    {"renameBank", EditKind::renameBank, 2, -1, -1, "Aaa"},
    {"deletePreset", EditKind::deletePreset, 0, 0, 0, ""},
    {"deleteSubBank", EditKind::deleteSubBank, 1, 0, -1, ""},
    {"deleteBank", EditKind::deleteBank, 0, -1, -1, ""},
    {"savePatch", EditKind::savePatch, 2, 1, 1, ""},
    {"importBank", EditKind::importBank, -1, -1, -1, ""},
};

class CrashSafetyEdits : public CrashSafety, public ::testing::WithParamInterface<Edit>
{
protected:
    /// The file operations the edit makes on a fresh fixture and a sound
    /// disk; -1 when it failed there.
    int OperationsOf(const Edit& e)
    {
        MakeFixture();
        PresetTree& t = BuildTree();
        FaultPlan counting;
        const int rc = Run(t, e);
        const int operations = counting.Count();
        tree.reset();
        return rc == 0 ? operations : -1;
    }
};

// Kills the editing process right before each of the edit's file operations
// in turn; when the edit runs to its end, the tree ends and the process is
// killed right after the cache's temporary is opened.
TEST_P(CrashSafetyEdits, KillAtEveryFileOperationLosesNothing)
{
    const Edit& e = GetParam();
    WriteImportFile();
    // Set by the child once the edit ran to its end.
    auto* editDone =
        static_cast<int*>(mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(editDone, MAP_FAILED);
    int killPoints = 0;
    int lost = 0;
    for (int n = 0;; ++n)
    {
        MakeFixture();
        const PresetMap before = Presets();
        std::set<std::string> targets;
        {
            PresetTree& t = BuildTree();
            targets = Targets(t, e);
            tree.reset();
        }
        *editDone = 0;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            auto t = std::make_unique<PresetTree>(specific.get());
            static int countdown;
            static bool atCache;
            countdown = n;
            atCache = false;
            vyr::SetFileFaultHook(
                [](vyr::FileOp op, const char* path, void*) {
                    const bool cacheWrite = op == vyr::FileOp::write && std::strstr(path, "ambt.dat") != nullptr;
                    if ((!atCache && countdown-- == 0) || (atCache && cacheWrite))
                        ::raise(SIGKILL);
                    return false;
                },
                nullptr);
            Run(*t, e);
            *editDone = 1;
            atCache = true;
            t.reset();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ++killPoints;
        if (*editDone != 0)
        {
            EXPECT_FALSE(vyrtest::leftTemporaries(data).empty()) << "the cache's temporary was open";
        }
        lost += Lost(before, Presets(), targets, e);
        if (*editDone != 0)
            break;  // the edit ran to its end before operation n
    }
    munmap(editDone, sizeof(int));
    EXPECT_GT(killPoints, 1);
    EXPECT_EQ(lost, 0);
    std::cout << "[ kill points ] " << e.label << ": " << killPoints << " tried, " << lost << " presets lost, "
              << startsLeavingTemporaries << " starts left temporaries\n";
}

// The disk is full from operation n on (n = 0: read-only): the edit
// either completes or reports failure, and the tree in memory stays as the
// folders are; nothing is lost either way.
TEST_P(CrashSafetyEdits, FullOrReadOnlyDiskFailsHonestlyAndLosesNothing)
{
    const Edit& e = GetParam();
    WriteImportFile();
    const int operations = OperationsOf(e);
    ASSERT_GE(operations, 0) << "the edit failed on a sound disk";
    for (int n = 0; n <= operations; ++n)
    {
        SCOPED_TRACE("disk fails from operation " + std::to_string(n));
        MakeFixture();
        const PresetMap before = Presets();
        PresetTree& t = BuildTree();
        const std::set<std::string> targets = Targets(t, e);
        const std::string model = Model(t);
        int rc = 0;
        {
            // A full disk from operation n on; operation 0 on a read-only
            // disk, where every operation fails.
            FaultPlan full(n, true, n > 0);
            rc = Run(t, e);
            // The tree in memory is what the folders hold (an import adds
            // its folder only; the plug-in then adds the bank to the tree).
            if (e.kind != EditKind::importBank || rc != 0)
            {
                EXPECT_EQ(Model(t), Disk());
            }
        }
        tree.reset();
        const PresetMap after = Presets();
        EXPECT_EQ(Lost(before, after, targets, e), 0);
        if (rc != 0 && e.kind != EditKind::importBank)
        {
            EXPECT_EQ(after, before) << "a failed edit changed the folders";
        }
        if (n == 0)
        {
            EXPECT_NE(rc, 0) << "an edit on a read-only disk reported success";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, CrashSafetyEdits, ::testing::ValuesIn(kEdits),
                         [](const auto& param) { return std::string(param.param.label); });

// A rename on a disk that refuses renames and removals as well from
// operation n on (copy-on-write, a quota), or fails operation n only: the
// answer is what the folders say, in this process and after the next
// start. Done: the element bears its new name; failed: the folders are as
// they were. Nothing is lost either way.
class CrashSafetyRenames : public CrashSafetyEdits
{};

TEST_P(CrashSafetyRenames, TheAnswerIsWhatTheFoldersSay)
{
    const Edit& e = GetParam();
    const int operations = OperationsOf(e);
    ASSERT_GE(operations, 0) << "the edit failed on a sound disk";
    int wrong = 0;
    for (const bool fromThereOn : {true, false})
        for (int n = 0; n < operations; ++n)
        {
            SCOPED_TRACE(std::string(fromThereOn ? "every operation fails from " : "only operation ")
                         + std::to_string(n));
            MakeFixture();
            const PresetMap before = Presets();
            PresetTree& t = BuildTree();
            const std::set<std::string> targets = Targets(t, e);
            int rc = 0;
            {
                FaultPlan refusing(n, fromThereOn);
                rc = Run(t, e);
            }
            EXPECT_EQ(Model(t), Disk()) << "the tree in memory is not what the folders hold";
            const PresetMap after = Presets();
            EXPECT_EQ(Lost(before, after, targets, e), 0);
            bool named = false;
            for (const auto& [id, entry] : after)
                named = named || entry.find(e.name) != std::string::npos;
            const bool agrees = rc == 0 ? named : after == before;
            EXPECT_TRUE(agrees) << "answer " << (rc == 0 ? "done" : "failed") << ", new name "
                                << (named ? "found" : "not found") << " after the next start";
            wrong += agrees ? 0 : 1;
        }
    std::cout << "[ refused renames ] " << e.label << ": " << 2 * operations << " operations, " << wrong
              << " answered against the folders\n";
}

INSTANTIATE_TEST_SUITE_P(Renames, CrashSafetyRenames, ::testing::Values(kEdits[3], kEdits[4], kEdits[5]),
                         [](const auto& param) { return std::string(param.param.label); });

// A rename whose renumbering the disk refuses (no folder can be renamed;
// files are still written) beside an entry the level may hold: an element
// kept elsewhere through a link, or a folder at a plain number that is no
// element (the user's "2024"). The folders are still in their places, so
// the old name is written back and the rename answers "failed".
struct BesideCase
{
    const char* label;
    Edit edit;
    const char* level;  ///< the renamed element's level, relative to save
    const char* entry;  ///< the entry beside it, in that level
    bool linked;        ///< the element there is a link to a copy elsewhere; else a stray folder
};

void PrintTo(const BesideCase& c, std::ostream* os)
{
    *os << c.label;
}

class RenameBeside : public CrashSafety, public ::testing::WithParamInterface<BesideCase>
{};

TEST_P(RenameBeside, ARefusedRenumberingTakesTheOldNameBack)
{
    const BesideCase& c = GetParam();
    MakeFixture();
    const fs::path entry = Save() / c.level / c.entry;
    if (c.linked)
    {
        fs::copy(entry, outside / c.entry, fs::copy_options::recursive);
        fs::remove_all(entry);
        fs::create_directory_symlink(outside / c.entry, entry);
    }
    else
        WriteRaw(entry / "notes.txt", "the user's");
    PresetTree& t = BuildTree();
    const std::string before = Disk();
    ASSERT_EQ(Model(t), before);
    vyr::SetFileFaultHook([](vyr::FileOp op, const char*, void*) { return op == vyr::FileOp::rename; }, nullptr);
    const int rc = Run(t, c.edit);
    vyr::SetFileFaultHook(nullptr, nullptr);
    EXPECT_EQ(rc, -1) << "model " << Model(t);
    EXPECT_EQ(Model(t), before);
    EXPECT_EQ(Disk(), before);
    EXPECT_TRUE(fs::exists(fs::symlink_status(entry)));
}

INSTANTIATE_TEST_SUITE_P(Renames, RenameBeside,
                         ::testing::Values(BesideCase{"bankBesideALinkedBank", kEdits[5], "", "P0", true},
                                           BesideCase{"subBankBesideALinkedSubBank", kEdits[4], "P1", "B0", true},
                                           BesideCase{"presetBesideALinkedPreset", kEdits[3], "P0/B1", "I0", true},
                                           BesideCase{"bankBesideANumberedFolder", kEdits[5], "", "2024", false},
                                           BesideCase{"subBankBesideANumberedFolder", kEdits[4], "P1", "7", false},
                                           BesideCase{"presetBesideANumberedFolder", kEdits[3], "P0/B1", "9", false}),
                         [](const auto& param) { return std::string(param.param.label); });

// A session whose cache write fails (full disk) must not leave the marker
// that makes the next session trust the old cache: that session would show
// a folder under another preset's name, and its next save would write over
// that preset.
TEST_F(CrashSafety, ACacheNotWrittenWholeIsNeverTrusted)
{
    MakeFixture();
    AddInstanceMarkers(1);
    BuildTree();
    tree.reset();  // cache and clean-exit marker written
    ASSERT_TRUE(fs::exists(data / specific->sessionFile));
    PresetTree& t = BuildTree();  // trusts the cache
    char name[1024] = "Aaa";
    ASSERT_EQ(t.EcritureNomInstrument(name, 0, 0, 2), 0);
    const std::string renamed = Model(t);
    {
        struct CacheFails
        {
            static bool Hook(vyr::FileOp op, const char* path, void*)
            {
                return op != vyr::FileOp::remove && std::strstr(path, "ambt.dat") != nullptr;
            }
        };
        vyr::SetFileFaultHook(&CacheFails::Hook, nullptr);
        tree.reset();
        vyr::SetFileFaultHook(nullptr, nullptr);
    }
    EXPECT_FALSE(fs::exists(data / specific->sessionFile));
    EXPECT_EQ(Model(BuildTree()), renamed);
}

// The folder check removes the temporaries of interrupted saves, imports,
// creations and deletions everywhere in the tree, and only those.
TEST_F(CrashSafety, FolderCheckSweepsOnlyOurTemporaries)
{
    MakeFixture();
    WriteRaw(PresetDir(1, 1, 2) / ".Parametres.part", "half");
    WriteRaw(PresetDir(2, 0, 0) / ".NomInstrument-1.part", "half");
    WriteRaw(Save() / ".new-12-0" / "NomPreset", "half");
    WriteRaw(SubDir(1, 0) / ".gone-12-0" / "NomInstrument", "gone");
    WriteRaw(Save() / ".import-12-0" / "B0" / "NomBanque", "half");
    WriteRaw(PresetDir(1, 1, 2) / "Patch.part", "user file");
    PresetTree& t = BuildTree();
    EXPECT_EQ(t.CheckRootDir(), 0);
    EXPECT_FALSE(fs::exists(PresetDir(1, 1, 2) / ".Parametres.part"));
    EXPECT_FALSE(fs::exists(PresetDir(2, 0, 0) / ".NomInstrument-1.part"));
    EXPECT_FALSE(fs::exists(Save() / ".new-12-0"));
    EXPECT_FALSE(fs::exists(SubDir(1, 0) / ".gone-12-0"));
    EXPECT_FALSE(fs::exists(Save() / ".import-12-0"));
    EXPECT_EQ(ReadRaw(PresetDir(1, 1, 2) / "Patch.part"), "user file");
    EXPECT_EQ(ReadRaw(PresetDir(1, 1, 2) / "Parametres"), "ID p112\nWIDTH_OSC1 0.5\n");
}

// Bursts of random edits, killed at random moments. Deletions announce the
// ids they remove in memory shared with the parent before they start.
TEST_F(CrashSafety, RandomKillsDuringBurstsOfEditsLoseNothing)
{
    constexpr int kKills = 40;
    constexpr int kMaxIds = 64;
    struct Shared
    {
        int count;
        char ids[kMaxIds][8];
    };
    auto* shared =
        static_cast<Shared*>(mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared, MAP_FAILED);
    std::mt19937 random(7391);
    int lost = 0;
    for (int kill = 0; kill < kKills; ++kill)
    {
        MakeFixture();
        const PresetMap before = Presets();
        shared->count = 0;
        const unsigned seed = random();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            std::mt19937 pick(seed);
            PresetTree t(specific.get());
            for (int step = 0; step < 200; ++step)
            {
                const int banks = t.GetNbBank();
                if (banks == 0)
                    break;
                const int i = static_cast<int>(pick() % static_cast<unsigned>(banks));
                const int subs = t.GetNbrBanque(i);
                const int j = subs > 0 ? static_cast<int>(pick() % static_cast<unsigned>(subs)) : 0;
                const int presets = subs > 0 ? t.GetNbrInstrument(i, j) : 0;
                const int k = presets > 0 ? static_cast<int>(pick() % static_cast<unsigned>(presets)) : 0;
                Edit e{"random", static_cast<EditKind>(pick() % 10), i, j, k, step % 2 ? "Aaa" : "Zzz"};
                if ((e.kind == EditKind::deletePreset || e.kind == EditKind::deleteSubBank
                     || e.kind == EditKind::deleteBank))
                {
                    // Announce every id the deletion may remove.
                    for (int a = 0; a < t.GetNbrBanque(i); ++a)
                        for (int b = 0; b < t.GetNbrInstrument(i, a); ++b)
                        {
                            if ((e.kind == EditKind::deleteSubBank && a != j)
                                || (e.kind == EditKind::deletePreset && (a != j || b != k)))
                                continue;
                            const std::string id = IdOf(ReadRaw(PresetDir(i, a, b) / "Parametres"));
                            if (!id.empty() && shared->count < kMaxIds)
                                std::strncpy(shared->ids[shared->count++], id.c_str(), 7);
                        }
                }
                if ((e.kind == EditKind::renamePreset || e.kind == EditKind::deletePreset
                     || e.kind == EditKind::savePatch)
                    && presets == 0)
                    continue;
                if (e.kind != EditKind::createBank && e.kind != EditKind::renameBank && e.kind != EditKind::deleteBank
                    && subs == 0)
                    continue;
                Run(t, e);
            }
            _exit(0);
        }
        usleep(static_cast<useconds_t>(random() % 40000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        std::set<std::string> targets;
        for (int n = 0; n < shared->count; ++n)
            targets.insert(shared->ids[n]);
        // Renames and saves may have changed names and texts: compare ids.
        const PresetMap after = Presets();
        for (const auto& [id, entry] : before)
            if (targets.count(id) == 0 && after.count(id) == 0)
            {
                ADD_FAILURE() << "kill " << kill << ": preset " << entry << " lost";
                ++lost;
            }
    }
    munmap(shared, sizeof(Shared));
    EXPECT_EQ(lost, 0);
    std::cout << "[ random kills ] " << kKills << " kills, " << lost << " presets lost\n";
}
}  // namespace
