// A write the disk cuts short never replaces a file. Each file the system
// writes (a preset, the tree file, the autoload record, a notice, the
// preferences, a controller map, a bank export) is written again on a small
// disk of the test's own (FullDisk.h) with 0, 1 or 4 pages free, or room for
// all but its last bytes: the old file stays byte for byte (the tree file,
// a cache, may go instead; the record, which a pass puts in place twice, may
// hold what the pass's first step wrote), the writer says it failed, no
// temporary is left; once room comes back the write succeeds and no bank is
// imported twice.
#include "../common/LeftTemporaries.h"
#include "AutoloadFixture.h"
#include "AutoloadNotices.h"
#include "AutoloadRecord.h"
#include "CCPFileIO.h"
#include "ControlMap.h"
#include "FileFaults.h"
#include "FullDisk.h"
#include "Sha256.h"
#include "TemporaryFiles.h"
#include "jucePreferencesManagerImplementation.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstring>
#include <sstream>

using namespace treetest;

namespace {
/// The disk of each case: room enough for the tree and every old file.
constexpr std::size_t kDiskSize = std::size_t{16} << 20;
/// The fewest pages a new file takes, so that 4 free pages cut it.
constexpr long kFewestPages = 6;
const char* const kDiskFullText = "is the disk full?";

/// What the child saw, in memory it shares with the test.
struct Outcome
{
    long needed = 0;    ///< pages the write takes at its peak, measured with room
    long free = 0;      ///< pages free when the write began
    int succeeded = 0;  ///< the writer said it wrote the file
    int state = 0;      ///< of the file after the write (State)
    int temporaries = 0;
    int retried = 0;  ///< with room again, the write succeeded
    int doubled = 0;  ///< banks the folders hold after later starts beyond those of a write with room
    char stopped[160] = {};
};

enum State
{
    kOld = 1,    ///< byte for byte the old file
    kWhole = 2,  ///< a whole version of the file the write makes
    kGone = 3,   ///< no file
    kCut = 4,    ///< anything else
};

const char* StateName(int state)
{
    static const char* const names[] = {"?", "old", "whole", "gone", "cut"};
    return names[state >= 0 && state <= 4 ? state : 0];
}

/// A save timer that never fires: the test saves by hand.
class NoTimer : public ISaveTimer
{
public:
    void setClient(Client*) override {}
    void start(int) override {}
    void stop() override {}
    bool isRunning() const override { return false; }
};

/// `bytes` of text in lines, different for each seed.
std::string Text(std::size_t bytes, char seed)
{
    std::string text;
    for (int n = 0; text.size() < bytes; ++n)
        text += "p" + std::to_string(n) + " " + std::string(1, seed) + std::to_string(n * 7 % 101) + "\n";
    return text;
}

/// A record as its writer makes it: the last line says the length and
/// digest of the lines before it.
bool WholeRecord(const std::string& bytes)
{
    if (bytes.empty() || bytes.back() != '\n')
        return false;
    const std::size_t start = bytes.rfind('\n', bytes.size() - 2);
    const std::size_t at = start == std::string::npos ? 0 : start + 1;
    const std::string body = bytes.substr(0, at);
    std::istringstream last(bytes.substr(at));
    std::string word, digest;
    std::size_t size = 0;
    last >> word >> size >> digest;
    return word == "end" && size == body.size() && digest == vyr::Sha256::of(body);
}

class ShortWrite;

// The file written, and how.
struct Writer
{
    const char* label;
    /// With room: the files as they were before the write.
    void (*makeOld)(ShortWrite& t);
    /// The write; true when the writer says it succeeded.
    bool (*write)(ShortWrite& t);
    fs::path (*target)(const ShortWrite& t);
    /// A cache: on failure it may be removed instead of kept.
    bool mayGo;
    /// Set when the write puts the file in place more than once: whether
    /// bytes are one whole version of it (else only the old bytes or those
    /// the write made with room are).
    bool (*whole)(const std::string& bytes);
};

void PrintTo(const Writer& w, std::ostream* os)
{
    *os << w.label;
}

// The room left on the disk.
struct Room
{
    const char* label;
    long freePages;  ///< -1: the pages the write needs less one
};

void PrintTo(const Room& d, std::ostream* os)
{
    *os << d.label;
}

class ShortWrite : public AutoloaderTest, public ::testing::WithParamInterface<std::tuple<Writer, Room>>
{
public:
    fs::path disk() const { return data.parent_path(); }

    // ---- a preset: its patch text, written by the plug-in through the tree
    static void OldPreset(ShortWrite& t)
    {
        t.MakeTree({{"Main", {{"Keys", {"a", "b"}}}}});
        WriteRaw(t.PresetDir(0, 0, 1) / "Parametres", Text(3000, 'o'));
    }
    static bool WritePreset(ShortWrite& t)
    {
        t.BuildTree();
        std::unique_ptr<CCPFileIO> file(t.tree->OuvrirFichierMultiPatchEcriture(0, 0, 1));
        if (file == nullptr)
            return false;
        const std::string text = Text(30000, 'n');
        const int written = file->Write(text.data(), static_cast<int>(text.size()), 1);
        const int closed = file->Close();
        t.tree.reset();
        return written == 0 && closed == 0;
    }
    static fs::path PresetFile(const ShortWrite& t) { return t.PresetDir(0, 0, 1) / "Parametres"; }

    // ---- the tree file, written at the tree's end
    static void OldTree(ShortWrite& t)
    {
        std::vector<BankLayout> banks;
        for (int i = 0; i < 3; ++i)
        {
            BankLayout bank{"Bank " + std::to_string(i), {}};
            for (int j = 0; j < 8; ++j)
            {
                SubLayout sub{"Sub bank number " + std::to_string(j), {}};
                for (int k = 0; k < 60; ++k)
                    sub.presets.push_back("Preset number " + std::to_string(j * 100 + k));
                bank.subs.push_back(sub);
            }
            banks.push_back(bank);
        }
        t.MakeTree(banks);
        t.BuildTree();
        t.tree.reset();
    }
    static bool WriteTree(ShortWrite& t)
    {
        t.BuildTree();
        t.tree.reset();
        return true;  // a cache: the next start rebuilds it, nobody is told
    }
    static fs::path TreeFile(const ShortWrite& t) { return t.data / t.specific->treeCacheFile; }

    // ---- the autoload record: banks that an earlier build imported (no
    // source mark), then a new bank file arrives
    static void OldRecord(ShortWrite& t)
    {
        t.MakeTree({{"Main", {{"Keys", {"a"}}}}});
        for (int n = 0; n < 120; ++n)
            WriteRaw(t.folder / ("bank number " + std::to_string(n) + ".vyrbank2"), BankFile("B" + std::to_string(n)));
        t.support->banks = {"Main"};
        t.support->loadNewBanksIfNeeded();
        for (const auto& entry : fs::recursive_directory_iterator(t.Save()))
            if (entry.path().filename() == treedisk::kAutoloadSourceFile)
                fs::remove(entry.path());
        WriteRaw(t.folder / "arrived.vyrbank2", BankFile("Arrived"));
    }
    static bool WriteRecord(ShortWrite& t)
    {
        LogCapture log;
        t.NextStart()->loadNewBanksIfNeeded();
        return log.count(kDiskFullText) == 0;
    }
    static fs::path RecordFile(const ShortWrite& t) { return t.data / AutoloadRecord::kFileName; }

    // ---- a notice kept for the user
    static AutoloadNotice Notice(std::size_t bytes)
    {
        return {std::string(64, 'a'), "broken.vyrbank2", "A bank file is damaged", Text(bytes, 't')};
    }
    static void OldNotice(ShortWrite& t) { ASSERT_EQ(autoloadnotices::Keep(t.specific.get(), Notice(500)), 0); }
    static bool WriteNotice(ShortWrite& t) { return autoloadnotices::Keep(t.specific.get(), Notice(14000)) == 0; }
    static fs::path NoticeFile(const ShortWrite& t)
    {
        return t.data / autoloadnotices::kFolderName / std::string(64, 'a');
    }

    // ---- the preferences
    static void OldPreferences(ShortWrite& t) { WriteRaw(PreferencesFile(t), "windowheight:400\nzoom:1\n"); }
    static bool WritePreferences(ShortWrite& t)
    {
        jucePreferencesManagerImplementation store(std::make_unique<NoTimer>());
        store.setPreferenceFile(juce::File(PreferencesFile(t).string()));
        for (int n = 0; n < 1200; ++n)
            store.setPrefValue("key" + juce::String(n), "value number " + juce::String(n));
        return store.ensureWrittenToFile();
    }
    static fs::path PreferencesFile(const ShortWrite& t) { return t.data / "Vyr.prefs"; }

    // ---- a controller map
    static void OldMap(ShortWrite& t)
    {
        ControlMap map(1, "Old map");
        map.addEntry(ControlMap::kTypeCC, 7, 3);
        ASSERT_TRUE(map.save(juce::File(MapFile(t).string())));
    }
    static bool WriteMap(ShortWrite& t)
    {
        ControlMap map(1, "New map");
        for (int n = 0; n < 120; ++n)
            for (int p = 0; p < 4; ++p)
                map.addEntry(ControlMap::kTypeCC, n, n * 4 + p);
        return map.save(juce::File(MapFile(t).string()));
    }
    static fs::path MapFile(const ShortWrite& t) { return t.data / "maps" / "One.vyrmap"; }

    // ---- a bank exported to a file the user chose
    static void OldExport(ShortWrite& t)
    {
        std::vector<SubLayout> subs;
        for (int j = 0; j < 8; ++j)
        {
            SubLayout sub{"Sub " + std::to_string(j), {}};
            for (int k = 0; k < 40; ++k)
                sub.presets.push_back("Preset " + std::to_string(k));
            subs.push_back(sub);
        }
        t.MakeTree({{"Main", subs}});
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < 40; ++k)
                WriteRaw(t.PresetDir(0, j, k) / "Parametres", "cutoff 0.25 resonance 0.5 attack 0.125 level 1\n");
        WriteRaw(ExportFile(t), Text(2000, 'e'));
    }
    static bool WriteExport(ShortWrite& t)
    {
        std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(t.specific.get()));
        if (file->OpenAbsolute(ExportFile(t).c_str(), "wb") != 0)
            return false;
        CBank bank(t.specific.get());
        const int exported = bank.ExportBank(file.get(), CBank::kExportBank, t.specific->userFolder, 0, -1, -1);
        const int closed = file->Close();
        return exported == 0 && closed == 0;
    }
    static fs::path ExportFile(const ShortWrite& t) { return t.disk() / "exports" / "Main.vyrbank2"; }

protected:
    /// The disk as the old files left it (made anew in the child).
    void Prepare()
    {
        tree.reset();
        for (const auto& entry : fs::directory_iterator(disk()))
            fs::remove_all(entry.path());
        fs::create_directories(data / "save");
        fs::create_directories(folder);
        fs::create_directories(ExportFile(*this).parent_path());
        fs::create_directories(MapFile(*this).parent_path());
        support = std::make_unique<FakeSupport>(specific.get(), folder.string() + "/");
        std::get<0>(GetParam()).makeOld(*this);
    }

    /// Runs in the child: 0 when it got through, else why it stopped is in
    /// `out->stopped`.
    int Run(Outcome* out)
    {
        const Writer& writer = std::get<0>(GetParam());
        const Room& room = std::get<1>(GetParam());
        const auto stop = [out](const std::string& why) {
            std::strncpy(out->stopped, why.c_str(), sizeof out->stopped - 1);
            return 1;
        };
        const fs::path target = writer.target(*this);

        // With room: what the write makes, and how much room it takes at
        // its peak (when the target is put in place, its old file still there).
        Prepare();
        if (HasFatalFailure() || !fs::exists(target))
            return stop("the old file was not made");
        static long freeAtPublish;
        static std::string targetPath;
        targetPath = target.string();
        freeAtPublish = -1;
        const long freeBefore = fulldisk::FreePages(disk());
        vyr::SetFileFaultHook(
            [](vyr::FileOp op, const char* path, void*) {
                if (op == vyr::FileOp::publish && targetPath == path)
                {
                    const long free = fulldisk::FreePages(fs::path(path).parent_path());
                    freeAtPublish = freeAtPublish < 0 ? free : std::min(freeAtPublish, free);
                }
                return false;
            },
            nullptr);
        const bool wrote = writer.write(*this);
        vyr::SetFileFaultHook(nullptr, nullptr);
        if (!wrote || freeAtPublish < 0)
            return stop("the write failed with room");
        out->needed = freeBefore - freeAtPublish;
        const std::string newBytes = ReadRaw(target);
        LaterStarts();
        const std::size_t banksWithRoom = BanksOnDisk().size();

        // The same on a disk with the room of the case.
        Prepare();
        const std::string oldBytes = ReadRaw(target);
        out->free = room.freePages >= 0 ? room.freePages : out->needed - 1;
        const fs::path filler = disk() / ".filler";
        if (!fulldisk::LeaveFree(filler, out->free))
            return stop("the disk could not be filled");
        out->succeeded = writer.write(*this) ? 1 : 0;
        const bool there = fs::exists(target);
        const std::string bytes = there ? ReadRaw(target) : std::string();
        const bool whole = writer.whole != nullptr ? writer.whole(bytes) : bytes == newBytes;
        out->state = !there ? kGone : bytes == oldBytes ? kOld : whole ? kWhole : kCut;
        out->temporaries = static_cast<int>(vyrtest::leftTemporaries(disk()).size());

        // Room again.
        fs::remove(filler);
        out->retried = writer.write(*this) && fs::exists(target) ? 1 : 0;
        LaterStarts();
        out->doubled = static_cast<int>(BanksOnDisk().size()) - static_cast<int>(banksWithRoom);
        return 0;
    }

    /// Later starts' passes until one imports nothing.
    void LaterStarts()
    {
        for (int pass = 0; pass < 4; ++pass)
        {
            std::unique_ptr<FakeSupport> next = NextStart();
            next->loadNewBanksIfNeeded();
            if (next->imported.empty())
                break;
        }
    }
};

TEST_P(ShortWrite, NeverReplacesTheFile)
{
    const Writer& writer = std::get<0>(GetParam());
    auto* out = static_cast<Outcome*>(
        mmap(nullptr, sizeof(Outcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(out, MAP_FAILED);
    new (out) Outcome();
    const int status = fulldisk::InChild(disk(), kDiskSize, [this, out] { return Run(out); });
    const Outcome seen = *out;
    munmap(out, sizeof(Outcome));
    ASSERT_NE(status, fulldisk::kNoDisk) << "no disk of the test's own (mount namespace)";
    ASSERT_EQ(status, 0) << seen.stopped;

    std::cout << "[ short write ] " << writer.label << ", " << std::get<1>(GetParam()).label << ": needs "
              << seen.needed << " pages, " << seen.free << " free: " << (seen.succeeded != 0 ? "written" : "failed")
              << ", file " << StateName(seen.state) << ", " << seen.temporaries << " temporaries, " << seen.doubled
              << " banks doubled\n";
    EXPECT_GE(seen.needed, kFewestPages);  // so that every case here cuts it
    if (writer.mayGo)
        EXPECT_TRUE(seen.state == kOld || seen.state == kGone) << StateName(seen.state);
    else
    {
        EXPECT_EQ(seen.succeeded, 0);
        if (writer.whole != nullptr)  // as an earlier step of the same write left it
            EXPECT_TRUE(seen.state == kOld || seen.state == kWhole) << StateName(seen.state);
        else
            EXPECT_STREQ(StateName(seen.state), StateName(kOld));
    }
    EXPECT_EQ(seen.temporaries, 0);
    EXPECT_EQ(seen.retried, 1);
    EXPECT_EQ(seen.doubled, 0);
}

const Writer kWriters[] = {
    {"preset", &ShortWrite::OldPreset, &ShortWrite::WritePreset, &ShortWrite::PresetFile, false, nullptr},
    {"treeFile", &ShortWrite::OldTree, &ShortWrite::WriteTree, &ShortWrite::TreeFile, true, nullptr},
    {"autoloadRecord", &ShortWrite::OldRecord, &ShortWrite::WriteRecord, &ShortWrite::RecordFile, false, &WholeRecord},
    {"notice", &ShortWrite::OldNotice, &ShortWrite::WriteNotice, &ShortWrite::NoticeFile, false, nullptr},
    {"preferences", &ShortWrite::OldPreferences, &ShortWrite::WritePreferences, &ShortWrite::PreferencesFile, false,
     nullptr},
    {"controllerMap", &ShortWrite::OldMap, &ShortWrite::WriteMap, &ShortWrite::MapFile, false, nullptr},
    {"bankExport", &ShortWrite::OldExport, &ShortWrite::WriteExport, &ShortWrite::ExportFile, false, nullptr},
};

const Room kRooms[] = {{"noPageFree", 0}, {"onePageFree", 1}, {"fourPagesFree", 4}, {"allButTheLastBytes", -1}};

INSTANTIATE_TEST_SUITE_P(Files, ShortWrite,
                         ::testing::Combine(::testing::ValuesIn(kWriters), ::testing::ValuesIn(kRooms)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).label) + "_" + std::get<1>(param.param).label;
                         });

// A rename the disk refuses (a full copy-on-write disk, a quota) fails the
// write: the temporary is never copied over the old file instead, which on a
// full disk would put the copy's first part in its place.

/// From here on every rename in this process fails with "no room".
bool RefuseRenames()
{
#if defined(__x86_64__)
    constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    const auto refuse = static_cast<unsigned>(SECCOMP_RET_ERRNO | (ENOSPC & SECCOMP_RET_DATA));
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_rename
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rename, 3, 0),
#else
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat, 3, 0),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, refuse),
    };
    const sock_fprog program = {static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// A way the file layer puts a written file in place.
struct Publisher
{
    const char* label;
    /// Writes `bytes` to `target`; true when the writer says it did.
    bool (*write)(PluginSpecific* specific, const fs::path& target, const std::string& bytes);
};

void PrintTo(const Publisher& p, std::ostream* os)
{
    *os << p.label;
}

bool WriteWithFileIO(PluginSpecific* specific, const fs::path& target, const std::string& bytes)
{
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(specific));
    if (file->OpenAbsolute(target.c_str(), "wb") != 0)
        return false;
    const int written = file->Write(bytes.data(), static_cast<int>(bytes.size()), 1);
    return file->Close() == 0 && written == 0;
}

bool WriteThroughTemporary(PluginSpecific*, const fs::path& target, const std::string& bytes)
{
    return vyr::writeThroughTemporary(juce::File(target.string()), [&bytes](juce::OutputStream& out) {
        return out.write(bytes.data(), bytes.size());
    });
}

class RefusedRename : public TreeFixture, public ::testing::WithParamInterface<Publisher>
{};

TEST_P(RefusedRename, LeavesTheOldFile)
{
    const fs::path disk = outside;
    const fs::path target = disk / "file.txt";
    const std::string oldBytes = Text(100, 'o');
    const std::string newBytes = Text(8 * fulldisk::kPage, 'n');
    auto* out = static_cast<Outcome*>(
        mmap(nullptr, sizeof(Outcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(out, MAP_FAILED);
    new (out) Outcome();
    const int status = fulldisk::InChild(disk, kDiskSize, [&] {
        WriteRaw(target, oldBytes);
        // Room for the temporary, not for a copy of it made after it.
        out->free = static_cast<long>(newBytes.size() / fulldisk::kPage) + 1;
        if (!fulldisk::LeaveFree(disk / ".filler", out->free))
            return 2;
        if (!RefuseRenames())
            return 3;
        out->succeeded = GetParam().write(specific.get(), target, newBytes) ? 1 : 0;
        const std::string bytes = fs::exists(target) ? ReadRaw(target) : std::string();
        out->state = !fs::exists(target) ? kGone : bytes == oldBytes ? kOld : bytes == newBytes ? kWhole : kCut;
        out->temporaries = static_cast<int>(vyrtest::leftTemporaries(disk).size());
        return 0;
    });
    const Outcome seen = *out;
    munmap(out, sizeof(Outcome));
    ASSERT_NE(status, fulldisk::kNoDisk) << "no disk of the test's own (mount namespace)";
    ASSERT_EQ(status, 0) << "2: the disk could not be filled, 3: renames could not be refused";

    std::cout << "[ refused rename ] " << GetParam().label << ", " << seen.free
              << " pages free: " << (seen.succeeded != 0 ? "written" : "failed") << ", file " << StateName(seen.state)
              << ", " << seen.temporaries << " temporaries\n";
    EXPECT_EQ(seen.succeeded, 0);
    EXPECT_STREQ(StateName(seen.state), StateName(kOld));
    EXPECT_EQ(seen.temporaries, 0);
}

const Publisher kPublishers[] = {{"fileIO", &WriteWithFileIO}, {"writeThroughTemporary", &WriteThroughTemporary}};

INSTANTIATE_TEST_SUITE_P(Files, RefusedRename, ::testing::ValuesIn(kPublishers),
                         [](const auto& param) { return std::string(param.param.label); });
}  // namespace
