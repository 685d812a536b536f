// The autoload pass a start left for later, because another process held the
// data folder: the process tries it again on one thread, whatever the number
// of its instances, and its import keeps none of the host's calls into the
// process waiting.
#include "../common/LeftTemporaries.h"
#include "NavFixture.h"

#include "AutoloadRetry.h"
#include "BankAutoLoader.h"
#include "FileFaults.h"
#include "FixedPaths.h"
#include "FolderLock.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>

using namespace navtest;

namespace {
/// A host call into the process returns within this while the retry imports:
/// five times the longest seen under load (the last instance's close, 1.16 s
/// beside sixteen busy loops and the whole suite; 0.18 s beside eight; with
/// the sanitizers 1.15 s beside eight), while a call that waited for the
/// import took 20 s and more.
constexpr auto kHostCallBound = std::chrono::seconds(6);
/// Presets of the bank imported on the retry path.
constexpr int kBigBankPresets = 1000;
/// Each step of the import's writing is stretched by this, as on a slow
/// disk, so that the host's calls surely meet the import.
constexpr auto kSlowDiskStep = std::chrono::microseconds(200);
/// The longest a test waits for the big bank's import to end: it writes
/// some 5,000 files, each synced to the disk.
constexpr auto kImportLimit = std::chrono::minutes(5);
constexpr auto kImportPoll = std::chrono::milliseconds(10);
/// Instances of the process while the folders are held.
constexpr int kInstances = 16;
/// How long the retry's wake-ups are counted while the folders are held.
constexpr auto kCountedWhile = std::chrono::seconds(3);
/// Most wake-ups a second the process's retry may cost while the folders
/// are held (it pauses at least 0.1 s, longer after each try).
constexpr double kMostRetryWakeUps = 60.0;
const char* const kRetryThreadName = AutoloadRetry::kThreadName;

/// Sub-banks of the big bank (a sub-bank holds at most 999 presets).
constexpr int kBigBankSubBanks = 2;

/// The threads of this process and the context switches of each (both
/// kinds: every time it went to sleep or was put aside), by name.
struct ThreadCount
{
    int threads = 0;
    long long switches = 0;
};
ThreadCount threadsNamed(const std::string& name)
{
    ThreadCount count;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return count;
    while (const dirent* entry = ::readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(task + "/comm"), comm);
        if (!name.empty() && comm != name)
            continue;
        ++count.threads;
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                count.switches += std::atoll(line.substr(line.find(':') + 1).c_str());
    }
    ::closedir(tasks);
    return count;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class AutoloadRetryTest : public NavFixture
{
protected:
    void SetUp() override
    {
        NavFixture::SetUp();
        folder = vyr::fixedPath("/Library/Preferences/vyr7391v2/autoload/");
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        vyr::SetFileFaultHook(nullptr, nullptr);
        NavFixture::TearDown();
        fs::remove_all(folder);
    }

    std::vector<std::string> bankNames(NavPlugin& plugin)
    {
        std::vector<std::string> names;
        for (long i = 0; i + 1 < plugin.GetNbrFichiers(); ++i)
            names.push_back(plugin.LectureNomFichier(i));
        return names;
    }

    /// A later start (the process's first instance again) finds the bank
    /// of an import the last close gave up in the autoload folder: it
    /// imports it once, and no temporary is left.
    void expectALaterStartImportsOnce(int subBanks, int presets)
    {
        auto later = hostplay::hostOpen<NavPlugin>();
        EXPECT_EQ(bankNames(*later), (std::vector<std::string>{"Alpha", "Beta", "Big"}));
        for (int j = 0; j < subBanks; ++j)
            EXPECT_EQ(later->GetNbrInstrument(2, j), presets);
        EXPECT_EQ(vyrtest::leftTemporaries(data), std::vector<std::string>());
    }
    /// The temporary folders of imports under way in the user folder.
    int importsUnderWay() const
    {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(data / "save"))
            count += entry.path().filename().string().rfind(".autoload-", 0) == 0 ? 1 : 0;
        return count;
    }

    fs::path folder;
};

/// Stretches each of the import's writes into its temporary folder.
bool slowImport(vyr::FileOp, const char* path, void*)
{
    if (std::strstr(path, "/.autoload-") != nullptr)
        std::this_thread::sleep_for(kSlowDiskStep);
    return false;
}

using Held = hostplay::HostHeld<NavPlugin>;

/// A host call into the process made while the retry imports.
struct HostCall
{
    const char* label;
    /// Makes the call: `started` is the instance whose start left the pass
    /// for later, `other` one created meanwhile; a new instance goes to `made`.
    std::function<void(Held& started, Held& other, Held& made)> make;
    /// The call ends the process's last instance, and with it the import.
    bool endsTheImport;
};

void PrintTo(const HostCall& c, std::ostream* os)
{
    *os << c.label;
}

class HostCallsDuringARetryImport : public AutoloadRetryTest, public ::testing::WithParamInterface<HostCall>
{};

// Another process held the data folder when the process's instances
// started, so the process's retry imports a bank of 1,000 presets once the
// folder is free. Meanwhile the host creates an instance, restores a chunk
// or closes an instance: the call returns within kHostCallBound while the
// import is still under way, and the bank is there once afterwards. When
// the call ends the process's last instance, the import is given up and
// leaves no bank; a later start imports it once, and leaves no temporary.
TEST_P(HostCallsDuringARetryImport, ReturnsWhileTheImportGoesOn)
{
    const HostCall& call = GetParam();
    makeStandardTree();
    writeRaw(folder / "big.vyrbank2", bankFileBytes("Big", kBigBankSubBanks, kBigBankPresets / kBigBankSubBanks));
    vyr::FolderLock otherProcess((data / specific->treeLockFile).string());
    ASSERT_TRUE(otherProcess.acquire(std::chrono::milliseconds(0)));
    auto started = hostplay::hostOpen<NavPlugin>();
    auto other = hostplay::hostOpen<NavPlugin>();
    ASSERT_FALSE(started->isBankLoaded("Big"));

    vyr::SetFileFaultHook(&slowImport, nullptr);
    otherProcess.release();
    ASSERT_TRUE(eventually([&] { return importsUnderWay() == 1; })) << "the retry did not import";
    const auto start = std::chrono::steady_clock::now();
    Held made;
    call.make(started, other, made);
    const double took = secondsSince(start);
    std::cout << "[ during a retry import of " << kBigBankPresets << " presets ] " << call.label << " took " << took
              << " s\n";
    EXPECT_LT(took, std::chrono::duration<double>(kHostCallBound).count());
    if (call.endsTheImport)
    {
        vyr::SetFileFaultHook(nullptr, nullptr);
        EXPECT_FALSE(fs::exists(data / "save" / "P2"));
        expectALaterStartImportsOnce(kBigBankSubBanks, kBigBankPresets / kBigBankSubBanks);
        return;
    }
    EXPECT_EQ(importsUnderWay(), 1) << "the import ended before the call returned";
    const auto until = std::chrono::steady_clock::now() + kImportLimit;
    while (!other->isBankLoaded("Big") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(kImportPoll);
    vyr::SetFileFaultHook(nullptr, nullptr);
    EXPECT_EQ(bankNames(*other), (std::vector<std::string>{"Alpha", "Beta", "Big"}));
    for (int j = 0; j < kBigBankSubBanks; ++j)
        EXPECT_EQ(other->GetNbrInstrument(2, j), kBigBankPresets / kBigBankSubBanks);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, HostCallsDuringARetryImport,
    ::testing::Values(
        HostCall{"creation", [](Held&, Held&, Held& made) { made = hostplay::hostOpen<NavPlugin>(); }, false},
        HostCall{"effSetChunk",
                 [](Held&, Held& other, Held&) {
                     void* data = nullptr;
                     const auto size = static_cast<VstInt32>(other->dispatcher(effGetChunk, 0, 0, &data, 0.0f));
                     std::vector<char> chunk(static_cast<const char*>(data), static_cast<const char*>(data) + size);
                     EXPECT_EQ(other->dispatcher(effSetChunk, 0, size, chunk.data(), 0.0f), 0);
                 },
                 false},
        // effClose: the instance ends and is deleted.
        HostCall{"effClose", [](Held& started, Held&, Held&) { started.reset(); }, false},
        HostCall{"lastEffClose",
                 [](Held& started, Held& other, Held&) {
                     started.reset();
                     other.reset();
                 },
                 true}),
    [](const auto& param) { return std::string(param.param.label); });

/// Presets of the large bank whose import the last close ends, and how
/// many of them are written when it does.
constexpr int kLargeBankSubBanks = 5;
constexpr int kLargeBankPresets = 4000;
constexpr int kWrittenAtClose = 3600;
/// The last close returns within this, however much the import wrote (0.01
/// s seen, also beside eight busy loops), while removing what it wrote took
/// 1.6-2.5 s.
#ifdef VYR_SANITIZED
constexpr auto kLastCloseBound = std::chrono::seconds(2);
#else
constexpr auto kLastCloseBound = std::chrono::milliseconds(500);
#endif
/// Presets of the large import written so far (the last file of each).
std::atomic<int> gLargeWritten{0};

bool countLargeImport(vyr::FileOp op, const char* path, void*)
{
    const char* const last = std::strrchr(path, '/');
    if (op == vyr::FileOp::publish && std::strstr(path, "/.autoload-") != nullptr && last != nullptr
        && std::strcmp(last + 1, "Parametres") == 0)
        gLargeWritten.fetch_add(1, std::memory_order_relaxed);
    return false;
}

// The process's retry imports a bank of 4,000 presets; once 3,600 are
// written the host closes the process's last instance. The close returns
// within kLastCloseBound: what the import wrote is left for the next start,
// which removes it and imports the bank once.
TEST_F(AutoloadRetryTest, TheLastCloseDuringALargeImportReturnsAtOnce)
{
    makeStandardTree();
    writeRaw(folder / "big.vyrbank2", bankFileBytes("Big", kLargeBankSubBanks, kLargeBankPresets / kLargeBankSubBanks));
    vyr::FolderLock otherProcess((data / specific->treeLockFile).string());
    ASSERT_TRUE(otherProcess.acquire(std::chrono::milliseconds(0)));
    auto started = hostplay::hostOpen<NavPlugin>();
    auto other = hostplay::hostOpen<NavPlugin>();
    gLargeWritten = 0;
    vyr::SetFileFaultHook(&countLargeImport, nullptr);
    otherProcess.release();
    const auto until = std::chrono::steady_clock::now() + kImportLimit;
    while (gLargeWritten.load() < kWrittenAtClose && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(kImportPoll);
    ASSERT_GE(gLargeWritten.load(), kWrittenAtClose);
    const auto start = std::chrono::steady_clock::now();
    started.reset();
    other.reset();
    const double took = secondsSince(start);
    vyr::SetFileFaultHook(nullptr, nullptr);
    std::cout << "[ last close during a " << kLargeBankPresets << "-preset import, " << gLargeWritten.load()
              << " written ] took " << took << " s\n";
    EXPECT_LT(took, std::chrono::duration<double>(kLastCloseBound).count());
    EXPECT_FALSE(fs::exists(data / "save" / "P2"));
    expectALaterStartImportsOnce(kLargeBankSubBanks, kLargeBankPresets / kLargeBankSubBanks);
}

// Another process holds the data folder while a bank waits in the autoload
// folder and the host creates kInstances instances: the process tries the
// pass again on one thread, which wakes at most kMostRetryWakeUps times a
// second, and imports the bank once when the folder is free.
TEST_F(AutoloadRetryTest, OneRetryForTheProcessWhileTheFoldersAreHeld)
{
    makeStandardTree();
    writeRaw(folder / "late.vyrbank2", bankFileBytes("Late", 1, 2));
    vyr::FolderLock otherProcess((data / specific->treeLockFile).string());
    ASSERT_TRUE(otherProcess.acquire(std::chrono::milliseconds(0)));
    for (int n = 0; n < kInstances; ++n)
        newPlugin();
    const ThreadCount before = threadsNamed(kRetryThreadName);
    const ThreadCount allBefore = threadsNamed("");
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kCountedWhile);  // the span the wake-ups are counted over
    const ThreadCount after = threadsNamed(kRetryThreadName);
    const ThreadCount allAfter = threadsNamed("");
    const double seconds = secondsSince(start);
    const double perSecond = static_cast<double>(after.switches - before.switches) / seconds;
    std::cout << "[ folders held, " << kInstances << " instances ] " << after.threads << " retry thread(s), "
              << perSecond << " wake-ups a second; the whole process: " << allAfter.threads << " threads, "
              << static_cast<double>(allAfter.switches - allBefore.switches) / seconds << " wake-ups a second\n";
    EXPECT_EQ(before.threads, 1);
    EXPECT_EQ(after.threads, 1);
    EXPECT_LE(perSecond, kMostRetryWakeUps);
    EXPECT_FALSE(plugins.front()->isBankLoaded("Late"));

    otherProcess.release();
    EXPECT_TRUE(eventually([&] { return plugins.front()->isBankLoaded("Late"); }));
    EXPECT_EQ(bankNames(*plugins.back()), (std::vector<std::string>{"Alpha", "Beta", "Late"}));
    // The tries end with the pass.
    EXPECT_TRUE(eventually([] { return threadsNamed(kRetryThreadName).threads == 0; }));
}
}  // namespace
