// The tree cache "ambt.dat" and the session markers.
#include "TemporaryFiles.h"
#include "TreeFixture.h"

#include <functional>
#include <random>

using namespace treetest;

namespace {
// First record of every cache: tag VYR7 with a four-character stamp, ten bytes in all (four-byte
// tag, two length bytes, four data bytes).
const std::string kStamp = Record("VYR7", "0000");

// The cache of the tree MakeTree builds in CacheTest.
std::string KnownCache()
{
    // Counts are written as two digits, each bank carries a TYPE record before its sub-banks, and
    // the factory bank's name is stored without its mark, as "Strings" with TYPE FACTORY.
    return kStamp + Record("NBBK", "02") + Record("BANK", "Strings") + Record("TYPE", "FACTORY") + Record("NBSB", "01")
        + Record("SBNK", "Pads") + Record("NBPR", "02") + Record("PRST", "Soft") + Record("PRST", "Wide")
        + Record("BANK", "Mine") + Record("TYPE", "USER") + Record("NBSB", "02") + Record("SBNK", "Bass")
        + Record("NBPR", "01") + Record("PRST", "Sub") + Record("SBNK", "Lead") + Record("NBPR", "01")
        + Record("PRST", "Saw");
}

// Model() text of the tree SetUp builds, used to tell a rebuild from the folders apart from a tree
// read out of a cache.
const char* const kFolders = "Strings{Pads(Soft,Wide)}Mine{Bass(Sub)Lead(Saw)}";

// The using declarations make these protected helpers public so the lambdas of the AfterExit table
// can call them through a CacheTest reference.
class CacheTest : public TreeFixture
{
public:
    // For the cases of the tables below.
    using TreeFixture::BankDir;
    using TreeFixture::PresetDir;
    using TreeFixture::SubDir;
    using TreeFixture::WriteRaw;

protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        // The factory bank's name is 16 bytes, ending in a NUL after " FACTORY"; KnownCache shows
        // it still comes out as "Strings" with TYPE FACTORY.
        MakeTree({{std::string("Strings FACTORY\0", 16), {{"Pads", {"Soft", "Wide"}}}},
                  {"Mine", {{"Bass", {"Sub"}}, {"Lead", {"Saw"}}}}});
    }
    fs::path Cache() const { return data / "ambt.dat"; }
    fs::path SessionFile() const { return data / "session.dat"; }

    /// Numbered bank folders in the user folder now.
    int BankFolders() const
    {
        // Only entries whose name parses as "P" plus a number count, so a stray folder or file in
        // the user folder does not change the count the marker holds.
        int count = 0;
        for (const auto& entry : fs::directory_iterator(Save()))
        {
            int number = 0;
            count += treedisk::ParseCanonical(entry.path().filename().c_str(), "P", number) ? 1 : 0;
        }
        return count;
    }

    /// Writes `bytes` as the cache and a clean-exit marker that vouches for
    /// them over the bank folders there are.
    void WriteTrustedCache(const std::string& bytes)
    {
        WriteRaw(Cache(), bytes);
        // The marker is computed from these very bytes and the current folder count, so the next
        // BuildTree trusts the cache unless the reader itself refuses it.
        WriteRaw(SessionFile(), PresetTree::SessionMarkerFor(bytes, BankFolders()));
    }
};

TEST_F(CacheTest, CacheIsWrittenByteForByteFromTheFolders)
{
    // Building the tree from the folders writes the cache; resetting the tree writes it again,
    // replacing the "stale" bytes.
    BuildTree();
    EXPECT_EQ(ReadRaw(Cache()), KnownCache());
    // The tree's destruction writes it again, identical.
    WriteRaw(Cache(), "stale");
    tree.reset();
    EXPECT_EQ(ReadRaw(Cache()), KnownCache());
}

TEST_F(CacheTest, CacheIsReadOnlyWithTheCleanExitMarker)
{
    // A cache that differs from the folders shows which source was used.
    const std::string cached = kStamp + Record("NBBK", "02") + Record("BANK", "Cached") + Record("TYPE", "USER")
        + Record("NBSB", "01") + Record("SBNK", "S") + Record("NBPR", "01") + Record("PRST", "P")
        + Record("BANK", "Other") + Record("TYPE", "USER") + Record("NBSB", "01") + Record("SBNK", "T")
        + Record("NBPR", "01") + Record("PRST", "Q");
    // The cached tree differs from the folders, so the Model shows that the cache, not the
    // folders, was read.
    WriteTrustedCache(cached);
    EXPECT_EQ(Model(BuildTree()), "Cached{S(P)}Other{T(Q)}");
    EXPECT_FALSE(fs::exists(SessionFile())) << "the marker is consumed";
    tree.reset();

    // Same bytes without a marker: the folders are read and the cache is rewritten from them.
    WriteRaw(Cache(), cached);
    EXPECT_EQ(Model(BuildTree()), kFolders) << "without the marker the folders are read";
    EXPECT_EQ(ReadRaw(Cache()), KnownCache());
}

TEST_F(CacheTest, CleanExitMarkerIsWrittenOnlyWithExactlyOneInstanceMarker)
{
    // No instance markers: the exit writes no clean-exit marker.
    BuildTree();
    tree.reset();
    EXPECT_FALSE(fs::exists(SessionFile()));

    // One other instance marker makes this session number 2, and its exit leaves a marker for the
    // known cache and two bank folders.
    AddInstanceMarkers(1);
    BuildTree();
    EXPECT_EQ(tree->GetSessionNumber(), 2);
    tree.reset();
    EXPECT_TRUE(fs::exists(SessionFile()));
    EXPECT_EQ(ReadRaw(SessionFile()), PresetTree::SessionMarkerFor(KnownCache(), 2));
    // The next start trusts the cache written at that exit.
    EXPECT_EQ(Model(BuildTree()), kFolders);
    EXPECT_FALSE(fs::exists(SessionFile()));
    tree.reset();

    // Two instance markers: the exit writes no marker, even though the old one was removed first.
    AddInstanceMarkers(2);
    fs::remove(SessionFile());
    BuildTree();
    tree.reset();
    EXPECT_FALSE(fs::exists(SessionFile()));
}

TEST_F(CacheTest, CacheStampIsTakenOverAndWrittenBack)
{
    std::string cache = KnownCache();
    // Bytes 6..9 are the stamp's four characters, after the four-byte tag and two length bytes;
    // the changed stamp must come back unchanged in the cache written at exit.
    cache.replace(6, 4, "ab12");
    WriteTrustedCache(cache);
    BuildTree();
    tree.reset();
    EXPECT_EQ(ReadRaw(Cache()), cache);
}

TEST_F(CacheTest, TagsAreNotCheckedAndTypeDecidesTheKind)
{
    // XXXX stands where SBNK belongs and NBSB has one digit, yet both are accepted; only TYPE
    // exactly "FACTORY" makes bank 0 read-only, while "Factory" gives a writable bank.
    const std::string cache = kStamp + Record("NBBK", "02") + Record("BANK", "F") + Record("TYPE", "FACTORY")
        + Record("NBSB", "1") + Record("XXXX", "Renamed") + Record("NBPR", "01") + Record("PRST", "p")
        + Record("BANK", "G") + Record("TYPE", "Factory") + Record("NBSB", "01") + Record("SBNK", "s")
        + Record("NBPR", "01") + Record("PRST", "q");
    WriteTrustedCache(cache);
    PresetTree& t = BuildTree();
    EXPECT_EQ(Model(t), "F{Renamed(p)}G{s(q)}");
    EXPECT_FALSE(t.IsBankWritable(0));
    EXPECT_TRUE(t.IsBankWritable(1));
}

struct BadCache
{
    const char* label;
    std::string bytes;
};

void PrintTo(const BadCache& c, std::ostream* os)
{
    *os << c.label;
}

class BadCacheTest : public CacheTest, public ::testing::WithParamInterface<BadCache>
{};

// Even when the marker vouches for these very bytes, the reader refuses
// them.
TEST_P(BadCacheTest, DamagedOrHostileCacheIsRebuiltFromTheFolders)
{
    // The marker vouches for the damaged bytes, so only the reader's own checks can refuse them;
    // the tree must then match the folders and the cache be rewritten.
    WriteTrustedCache(GetParam().bytes);
    EXPECT_EQ(Model(BuildTree()), kFolders);
    EXPECT_EQ(ReadRaw(Cache()), KnownCache());
}

std::string Truncated(size_t keep)
{
    return KnownCache().substr(0, keep);
}

// One user bank with one sub-bank and one preset, so each case varies only the two counts.
std::string OneBank(const std::string& nbsb, const std::string& nbpr)
{
    return kStamp + Record("NBBK", "01") + Record("BANK", "B") + Record("TYPE", "USER") + Record("NBSB", nbsb)
        + Record("SBNK", "S") + Record("NBPR", nbpr) + Record("PRST", "P");
}

// Cut points traced on KnownCache: 3 is inside the VYR7 tag, 15 is one byte into NBBK's length (10
// + 4 = 14), and 30 is inside "Strings", whose data spans bytes 24..30.
INSTANTIATE_TEST_SUITE_P(
    Cache, BadCacheTest,
    ::testing::Values(
        BadCache{"empty", ""}, BadCache{"insideHeader", Truncated(3)}, BadCache{"insideLength", Truncated(15)},
        BadCache{"insideData", Truncated(30)}, BadCache{"lastRecordCut", Truncated(KnownCache().size() - 1)},
        BadCache{"noBanks", kStamp + Record("NBBK", "00")}, BadCache{"negativeBanks", kStamp + Record("NBBK", "-01")},
        BadCache{"hugeBankCount", kStamp + Record("NBBK", "2000000000")},
        BadCache{"overflowingCount", kStamp + Record("NBBK", "99999999999999")},
        BadCache{"noSubBanks", OneBank("00", "01")}, BadCache{"noPresets", OneBank("01", "00")},
        BadCache{"tooManySubBanks", OneBank("1000", "01")}, BadCache{"tooManyPresets", OneBank("01", "5000")},
        BadCache{"notANumber", OneBank("xx", "01")},
        BadCache{"recordOver512Bytes", kStamp + Record("NBBK", "01") + Record("BANK", std::string(600, 'n'))}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

// A cache is trusted only when the clean-exit marker vouches for it: its
// checksum, its size and the bank folders it was written from. Each case
// changes the cache or the folders after a clean exit, keeping the marker
// that exit wrote.
struct AfterExit
{
    const char* label;
    // Gets the fixture plus the cache and marker read after a clean exit; whatever it leaves in
    // them is written back before the next start.
    std::function<void(CacheTest&, std::string& cache, std::string& marker)> change;
    const char* model;  ///< what the next start shows
};

void PrintTo(const AfterExit& c, std::ostream* os)
{
    *os << c.label;
}

class CacheAfterExitTest : public CacheTest, public ::testing::WithParamInterface<AfterExit>
{};

TEST_P(CacheAfterExitTest, OnlyACacheTheMarkerVouchesForIsTrusted)
{
    // One instance marker so the exit writes the clean-exit marker the cases then tamper with.
    AddInstanceMarkers(1);
    BuildTree();
    tree.reset();  // clean exit: cache and marker
    std::string cache = ReadRaw(Cache());
    std::string marker = ReadRaw(SessionFile());
    ASSERT_EQ(cache, KnownCache());
    GetParam().change(*this, cache, marker);
    WriteRaw(Cache(), cache);
    WriteRaw(SessionFile(), marker);
    PresetTree& t = BuildTree();
    EXPECT_EQ(Model(t), GetParam().model);
    // Whichever source was used, the tree shown must equal the folders on disk.
    EXPECT_EQ(Model(t), Disk());
    EXPECT_FALSE(fs::exists(SessionFile())) << "the marker is consumed";
}

void Rename(std::string& cache, const std::string& from, const std::string& to)
{
    // Replaces the first occurrence only, and the text must be present in the cache.
    cache.replace(cache.find(from), from.size(), to);
}

INSTANTIATE_TEST_SUITE_P(
    Cache, CacheAfterExitTest,
    ::testing::Values(AfterExit{"untouched", [](CacheTest&, std::string&, std::string&) {}, kFolders},
                      AfterExit{"markerOfAnOlderVersion",
                                [](CacheTest&, std::string&, std::string& marker) { marker.clear(); }, kFolders},
                      AfterExit{"nameByteChanged",
                                [](CacheTest&, std::string& cache, std::string&) { Rename(cache, "Soft", "Sofa"); },
                                kFolders},
                      AfterExit{"nameLengthChanged",
                                [](CacheTest&, std::string& cache, std::string&) {
                                    // Two more bytes, so the size in the marker no longer matches.
                                    Rename(cache, Record("PRST", "Soft"), Record("PRST", "Softer"));
                                },
                                kFolders},
                      AfterExit{"presetsSwapped",
                                [](CacheTest&, std::string& cache, std::string&) {
                                    // Same bytes and size in another order, which only the
                                    // checksum can catch.
                                    Rename(cache, Record("PRST", "Soft") + Record("PRST", "Wide"),
                                           Record("PRST", "Wide") + Record("PRST", "Soft"));
                                },
                                kFolders},
                      AfterExit{"typeChanged",
                                [](CacheTest&, std::string& cache, std::string&) {
                                    // Here the FACTORY bank would become a writable user bank if
                                    // the cache were trusted.
                                    Rename(cache, Record("TYPE", "FACTORY"), Record("TYPE", "USER"));
                                },
                                kFolders},
                      AfterExit{"bankFolderAdded",
                                [](CacheTest& test, std::string&, std::string&) {
                                    // Adds a third numbered bank folder, so the marker's folder
                                    // count of two no longer holds and the new bank must appear.
                                    test.WriteRaw(test.BankDir(2) / "NomPreset", "New");
                                    test.WriteRaw(test.SubDir(2, 0) / "NomBanque", "s");
                                    test.WriteRaw(test.PresetDir(2, 0, 0) / "NomInstrument", "p");
                                },
                                "Strings{Pads(Soft,Wide)}Mine{Bass(Sub)Lead(Saw)}New{s(p)}"},
                      AfterExit{"bankFolderRemoved",
                                [](CacheTest& test, std::string&, std::string&) { fs::remove_all(test.BankDir(1)); },
                                "Strings{Pads(Soft,Wide)}"},
                      AfterExit{"checksumRightFolderCountWrong",
                                [](CacheTest&, std::string& cache, std::string& marker) {
                                    // The marker is recomputed for the changed cache, so its
                                    // checksum and size match, but it claims three bank folders
                                    // where there are two.
                                    Rename(cache, "Soft", "Sofa");
                                    marker = PresetTree::SessionMarkerFor(cache, 3);
                                },
                                kFolders}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

// Random damage to a cache after a clean exit: none of it is ever shown.
TEST_F(CacheTest, RandomlyDamagedCachesAreNeverTrusted)
{
    // Fixed seed so every run tries the same 300 damaged caches, each with 1 to 4 bytes set to
    // random values.
    constexpr int kDamaged = 300;
    constexpr int kMaxChangedBytes = 4;
    AddInstanceMarkers(1);
    BuildTree();
    tree.reset();
    const std::string cache = ReadRaw(Cache());
    const std::string marker = ReadRaw(SessionFile());
    std::mt19937 random(3000);
    int trusted = 0;
    for (int n = 0; n < kDamaged; ++n)
    {
        std::string damaged = cache;
        const int changes = 1 + static_cast<int>(random() % kMaxChangedBytes);
        for (int c = 0; c < changes; ++c)
            damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
        // A change that rewrote bytes to their old values is not damage and is skipped.
        if (damaged == cache)
            continue;
        WriteRaw(Cache(), damaged);
        WriteRaw(SessionFile(), marker);
        // Any tree other than the folders' means damaged bytes were trusted.
        if (Model(BuildTree()) != kFolders)
            ++trusted;
        tree.reset();
    }
    EXPECT_EQ(trusted, 0) << "of " << kDamaged << " damaged caches";
}

TEST_F(CacheTest, MarkerHoldsChecksumSizeAndBankFolders)
{
    // The CRC-32 check value of the nine digits.
    EXPECT_EQ(PresetTree::SessionMarkerFor("123456789", 12), "cbf43926 9 12\n");
    EXPECT_EQ(PresetTree::SessionMarkerFor("", 0), "00000000 0 0\n");
}

// A start removes the temporaries that cut writes of the cache, the markers
// and the preferences left in the data folder, but not one that another
// process (a second host) is writing now.
TEST_F(CacheTest, TheStartSweepsLeftTemporariesButNotOnesBeingWritten)
{
    // Each target either gets a temporary held by a live claim, as another process writing it
    // would, or a leftover temporary holding "half".
    struct Case
    {
        std::string target;  ///< in the data folder
        bool beingWritten;
    };
    // The preferences file appears twice, so a claimed temporary and a leftover sit beside the
    // same target.
    const Case cases[] = {
        {specific->treeCacheFile, true},
        {specific->sessionFile, false},
        {"modified3", true},
        {"modified2", false},
        {specific->preferencesFile, false},
        {specific->preferencesFile, true},  // beside a leftover of the same file
    };
    std::vector<vyr::TemporaryClaim> writers;
    std::vector<fs::path> temporaries;
    for (const Case& c : cases)
    {
        const juce::File target(juce::String((data / c.target).string()));
        if (c.beingWritten)
        {
            writers.emplace_back(target);
            ASSERT_TRUE(writers.back().isHeld());
            temporaries.emplace_back(writers.back().file().getFullPathName().toStdString());
        }
        else
        {
            temporaries.emplace_back(vyr::temporarySiblingOf(target).getFullPathName().toStdString());
            WriteRaw(temporaries.back(), "half");
        }
    }
    BuildTree();
    for (std::size_t n = 0; n < temporaries.size(); ++n)
    {
        SCOPED_TRACE(temporaries[n].filename().string());
        // After a start, a temporary must still exist exactly when it is being written.
        EXPECT_EQ(fs::exists(temporaries[n]), cases[n].beingWritten);
    }
}

TEST_F(CacheTest, LongestRecordNameIsKeptWhole)
{
    // 512 bytes is the longest record the reader takes; the 600-byte case above is refused.
    const std::string name(512, 'n');
    WriteTrustedCache(kStamp + Record("NBBK", "02") + Record("BANK", name) + Record("TYPE", "USER")
                      + Record("NBSB", "01") + Record("SBNK", "S") + Record("NBPR", "01") + Record("PRST", "P")
                      + Record("BANK", "o") + Record("TYPE", "USER") + Record("NBSB", "01") + Record("SBNK", "S")
                      + Record("NBPR", "01") + Record("PRST", "P"));
    EXPECT_EQ(std::string(BuildTree().lectureNomFichier(0)), name);
}

TEST_F(CacheTest, EmptySubBankOnDiskIsKeptThroughTheRebuild)
{
    // A third sub-bank folder in Mine with a name but no presets.
    fs::create_directories(SubDir(1, 2));
    WriteRaw(SubDir(1, 2) / "NomBanque", "Void");
    PresetTree& t = BuildTree();
    EXPECT_EQ(Model(t), "Strings{Pads(Soft,Wide)}Mine{Bass(Sub)Lead(Saw)Void()}");
    tree.reset();
    // Even a trusted cache with an empty level is refused and rebuilt.
    WriteTrustedCache(ReadRaw(Cache()));
    // The cache written from these folders holds NBPR 00, which the reader refuses like the
    // noPresets case, so the folders are read again and the empty sub-bank survives.
    EXPECT_EQ(Model(BuildTree()), "Strings{Pads(Soft,Wide)}Mine{Bass(Sub)Lead(Saw)Void()}");
}

TEST_F(CacheTest, EditsLeaveChangeMarkersForEveryOtherSession)
{
    // With no other session, an edit leaves no change marker at all.
    BuildTree();  // no instance markers: session 1
    char name[1024] = "x";
    tree->EcritureNomInstrument(name, 0, 0, 0);
    EXPECT_FALSE(fs::exists(data / "modified1"));
    EXPECT_FALSE(fs::exists(data / "modified2"));
    tree.reset();

    AddInstanceMarkers(1);
    BuildTree();  // session 2
    ASSERT_EQ(tree->GetSessionNumber(), 2);
    // Sessions 1 and 3 now exist besides this session 2; the edit marks each of them and never
    // this session's own number.
    AddInstanceMarkers(3);
    tree->EcritureNomInstrument(name, 0, 0, 0);
    EXPECT_TRUE(fs::exists(data / "modified1"));
    EXPECT_FALSE(fs::exists(data / "modified2"));
    EXPECT_TRUE(fs::exists(data / "modified3"));
    EXPECT_TRUE(tree->IsMSFExisting(3));
    EXPECT_FALSE(tree->IsMSFExisting(2));
}

TEST_F(CacheTest, UpdateSessionTreeRereadsOnlyWithTwoSessionsAndItsMarker)
{
    BuildTree();
    RecordingListener listener;
    tree->AddPresetTreeListener(&listener);
    WriteRaw(PresetDir(1, 1, 1) / "NomInstrument", "Added");
    WriteRaw(data / "modified1", "");
    // modified1 belongs to this session 1, but with one session UpdateSessionTree reads nothing.
    EXPECT_EQ(tree->UpdateSessionTree(), 0);
    EXPECT_EQ(Model(*tree), kFolders) << "one session: nothing is re-read";

    // Two sessions now, but with no change marker nothing is re-read and no listener is called.
    AddInstanceMarkers(2);
    fs::remove(data / "modified1");
    EXPECT_EQ(tree->UpdateSessionTree(), 0);
    EXPECT_EQ(Model(*tree), kFolders) << "no change marker: nothing is re-read";
    EXPECT_TRUE(listener.calls.empty());

    WriteRaw(data / "modified1", "");
    // Both conditions hold: the tree is re-read, the change marker is removed and listeners hear
    // bank, sub and preset in that order.
    EXPECT_EQ(tree->UpdateSessionTree(), 0);
    EXPECT_EQ(Model(*tree), "Strings{Pads(Soft,Wide)}Mine{Bass(Sub)Lead(Saw,Added)}");
    EXPECT_FALSE(fs::exists(data / "modified1"));
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"bank", "sub", "preset"}));
    // The cache grows by exactly one PRST record, since NBPR stays two digits as it goes from "01"
    // to "02".
    EXPECT_EQ(ReadRaw(Cache()).size(), KnownCache().size() + Record("PRST", "Added").size());
    // The added preset, reached through bank 2, keeps the bank and preset index it came from.
    const CPreset* added = tree->GetBankAt(2)->GetSubBankAt(2)->GetPresetAt(1);  // All bank, Lead
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->originBank, 1);
    EXPECT_EQ(added->originPreset, 1);
}
}  // namespace

namespace {
TEST_F(CacheTest, RereadWithAnEmptyLevelTakesTheFoldersNotAPartialTree)
{
    // Two instance markers make this session 3, whose own change marker is modified3.
    AddInstanceMarkers(2);
    BuildTree();
    ASSERT_EQ(tree->GetSessionNumber(), 3);
    // Another session emptied Strings/Pads: the fresh cache then holds an
    // empty level, which the cache reader refuses.
    fs::remove_all(PresetDir(0, 0, 0));
    fs::remove_all(PresetDir(0, 0, 1));
    WriteRaw(data / "modified3", "");
    EXPECT_EQ(tree->UpdateSessionTree(), 0);
    // The emptied sub-bank stays as Pads() and the bank keeps its factory kind instead of being
    // dropped or rebuilt partially.
    EXPECT_EQ(Model(*tree), "Strings{Pads()}Mine{Bass(Sub)Lead(Saw)}");
    EXPECT_FALSE(tree->IsBankWritable(0));
}
}  // namespace
