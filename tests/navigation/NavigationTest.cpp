// Preset navigation through the plug-in: start-up preset, selectors and
// their wrap, All-bank loads, failed loads, re-finding the position after
// tree changes made by anyone, and MIDI program change and bank select
// carried out off the audio thread.
#include "NavFixture.h"

#include "EditorNotifications.h"
#include "FileFaults.h"
#include "FixedPaths.h"
#include "FolderLock.h"
#include "ParameterTable.h"
#include "PluginGui.h"
#include "PresetSnapshot.h"
#include "PresetTree.h"
#include "ProgrammeChunk.h"
#include "TestProgrammes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstring>
#include <iostream>
#include <juce_core/juce_core.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace navtest;

namespace {
using Navigation = NavFixture;

/// An instance at preset 0 of the standard tree whose presets are held back
/// from memory (as while a changed tree is read again) for the test; its
/// audio thread has made one call.
class WithoutMemory : public NavFixture
{
protected:
    void SetUp() override
    {
        NavFixture::SetUp();
        makeStandardTree();
        instance = &newPlugin();
        instance->SetIndicePreset(0, 0, 0);
        instance->setTestParameter("presetsInMemory", 0.0f);
        instance->renderFrames(256);
    }
    void TearDown() override
    {
        if (instance != nullptr)
            instance->setTestParameter("presetsInMemory", 1.0f);
        NavFixture::TearDown();
    }
    NavPlugin* instance = nullptr;
};

/// Bank select 2 (bank 1), then program change 1, in one list.
void selectBank1Preset1(NavPlugin& plugin)
{
    hostplay::MidiList select;
    select.add(0xB0, 0, 2);
    select.add(0xC0, 1, 0);
    plugin.processEvents(select.list());
}

TEST_F(Navigation, StartUpLoadsTheAllBankEntryThroughItsOrigin)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    // Sub-bank 7 and preset 110 do not exist: the start-up preset falls back
    // to entry 0 of sub-bank 0 of the All bank.
    EXPECT_EQ(plugin.GetIndiceFichier(), 2);
    EXPECT_EQ(plugin.GetNbrFichierCourant(), 3);
    EXPECT_EQ(plugin.GetIndiceBanque(), 0);
    EXPECT_EQ(plugin.GetIndiceInstrument(), 0);
    EXPECT_EQ(plugin.currentName(0), "All");
    char sub[256], preset[256];
    plugin.GetNomBanque(sub, 0, -1);
    plugin.GetNomInstrument(preset, 0, -1, -1);
    EXPECT_EQ(plugin.currentName(1), sub);
    EXPECT_EQ(plugin.currentName(2), preset);
    // The sound is the real preset's.
    const CPreset* entry = CVyr7391v::ptree->GetBankAt(2)->GetSubBankAt(0)->GetPresetAt(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(plugin.stored(kMarker), markerOf(entry->originBank, entry->originSubBank, entry->originPreset));
    EXPECT_EQ(plugin.GetMidiChannel(), 0);
}

TEST_F(Navigation, FailedStartUpAppliesTheDefaultsSoAllChannelsAreHeard)
{
    NavPlugin& plugin = newPlugin();  // no preset at all
    EXPECT_EQ(plugin.GetMidiChannel(), 0);
    ParamProgramme defaults{};
    defaults.setToDefaultV1();
    EXPECT_EQ(plugin.stored(kMarker), vyr::readParameter(defaults, kMarker));
    // A note on channel 16 sounds.
    hostplay::MidiList midi;
    midi.add(0x9F, 60, 100);
    plugin.processEvents(midi.list());
    plugin.renderFrames(4096);
    float peak = 0.0f;
    for (float v : plugin.left)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.0f);
}

TEST_F(Navigation, FailedLoadKeepsProgrammeEngineAndNames)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    ASSERT_EQ(plugin.SetIndiceFichier(0), 0);
    ASSERT_EQ(plugin.SetIndiceBanque(0), 0);
    ASSERT_EQ(plugin.SetIndiceInstrument(1), 3);  // the vibrato route is there
    EXPECT_EQ(plugin.stored(kMarker), markerOf(0, 0, 1));
    plugin.setParameter(5, 0.123f);
    const long connected = plugin.source(0);
    fs::remove(presetDir(0, 0, 2) / "Parametres");
    plugin.SetIndiceInstrument(2);
    EXPECT_EQ(plugin.ReadModularParameter(), 1);
    EXPECT_EQ(plugin.stored(5), 0.123f);
    EXPECT_EQ(plugin.stored(kMarker), markerOf(0, 0, 1));
    EXPECT_EQ(plugin.source(0), connected);
    EXPECT_EQ(plugin.currentName(2), "P1");
}

// Another process renumbered the folders (Alpha and Beta swapped, the stamp
// renewed) and this tree has not read them again: a read of the presets
// into memory meets a file its indices no longer name, and gives up rather
// than leave presets out of memory that are there now; a preset whose file
// is simply missing is left out as before.
TEST_F(Navigation, APresetsReadMeetingFoldersAnotherProcessRenumberedGivesUp)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
    // This process does not follow meanwhile: the tree lock is held.
    const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
    const std::atomic<bool> cancel{false};
    const auto read = [&](bool& foldersMoved) {
        foldersMoved = false;
        return PresetSnapshot::build(*CVyr7391v::ptree, CVyr7391v::treeLock(), cancel, {}, PresetSnapshot::Scope(),
                                     false, &foldersMoved);
    };
    bool foldersMoved = false;
    fs::remove(presetDir(1, 0, 1) / "Parametres");
    const std::unique_ptr<PresetSnapshot> missing = read(foldersMoved);
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(foldersMoved);
    ParamProgramme out{};
    EXPECT_FALSE(missing->fill(1, 0, 1, out));
    EXPECT_TRUE(missing->fill(0, 0, 0, out));

    vyr::FolderLock otherProcess((data / specific->treeLockFile).string());
    ASSERT_TRUE(otherProcess.acquire(std::chrono::milliseconds(0)));
    otherProcess.renew();
    fs::rename(data / "save" / "P0", data / "save" / "Pt");
    fs::rename(data / "save" / "P1", data / "save" / "P0");
    fs::rename(data / "save" / "Pt", data / "save" / "P1");
    otherProcess.release();
    EXPECT_EQ(read(foldersMoved), nullptr);
    EXPECT_TRUE(foldersMoved);
}

TEST_F(Navigation, SelectorsWrapAroundTheirCounts)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    struct Case
    {
        const char* what;
        std::function<void(NavPlugin&)> select;
        long bank, subBank, preset;
    } cases[] = {
        {"bank past the All bank", [](NavPlugin& p) { p.SetIndiceFichier(3); }, 0, 0, 0},
        {"bank below 0", [](NavPlugin& p) { p.SetIndiceFichier(-1); }, 2, 0, 0},
        {"bank 0 preset past the end",
         [](NavPlugin& p) {
             p.SetIndiceFichier(0);
             p.SetIndiceInstrument(3);
         },
         0, 0, 0},
        {"preset below 0",
         [](NavPlugin& p) {
             p.SetIndiceFichier(0);
             p.SetIndiceInstrument(-1);
         },
         0, 0, 2},
        {"sub-bank below 0",
         [](NavPlugin& p) {
             p.SetIndiceFichier(0);
             p.SetIndiceBanque(-1);
         },
         0, 1, 0},
        {"all three at once", [](NavPlugin& p) { p.SetIndicePreset(1, 5, -1); }, 1, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.select(plugin);
        EXPECT_EQ(plugin.GetIndiceFichier(), c.bank);
        EXPECT_EQ(plugin.GetIndiceBanque(), c.subBank);
        EXPECT_EQ(plugin.GetIndiceInstrument(), c.preset);
        if (c.bank < 2)
        {
            EXPECT_EQ(plugin.stored(kMarker),
                      markerOf(static_cast<int>(c.bank), static_cast<int>(c.subBank), static_cast<int>(c.preset)));
        }
        // The preset selectors set the preset word from the index.
        if (std::strstr(c.what, "preset") != nullptr || std::strstr(c.what, "three") != nullptr)
        {
            EXPECT_EQ(plugin.stored(258), static_cast<float>(c.preset) / plugin.GetNbrInstrumentCourant());
        }
    }
    EXPECT_EQ(plugin.SetIndicePreset(0, 0, 0), 3);
    EXPECT_EQ(plugin.getProcessLockImpl()->lockCount.load(), 0);
}

TEST_F(Navigation, AllBankLoadsReadTheOriginFile)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    const long all = plugin.GetNbrFichiers() - 1;
    for (long j = 0; j < plugin.GetNbrBanque(all); ++j)
    {
        for (long k = 0; k < plugin.GetNbrInstrument(all, j); ++k)
        {
            SCOPED_TRACE(std::to_string(j) + "/" + std::to_string(k));
            plugin.SetIndicePreset(all, j, k);
            const CPreset* entry = CVyr7391v::ptree->GetBankAt(static_cast<int>(all))
                                       ->GetSubBankAt(static_cast<int>(j))
                                       ->GetPresetAt(static_cast<int>(k));
            EXPECT_EQ(plugin.GetIndiceFichier(), all);
            EXPECT_EQ(plugin.currentName(0), "All");
            EXPECT_EQ(plugin.stored(kMarker), markerOf(entry->originBank, entry->originSubBank, entry->originPreset));
        }
    }
}

TEST_F(Navigation, NamesAndCounts)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(0, 0, 0);
    char text[256];
    plugin.GetNomInstrument(text, 2, -1, -1);
    EXPECT_STREQ(text, "P2");
    plugin.GetNomBanque(text, 1, 0);
    EXPECT_STREQ(text, "Leads");
    plugin.GetNomFichier(text, 2);
    EXPECT_STREQ(text, "All");
    plugin.GetNomFichier(text, 7);
    EXPECT_STREQ(text, "Error");
    EXPECT_EQ(plugin.GetNbrInstrument(5, 0), -1);
    plugin.SetNouveauxNoms("x", "y", "z");
    EXPECT_EQ(plugin.currentName(2), "z");
}

// Another instance changes the tree; this one keeps its preset by name.
TEST_F(Navigation, PositionFollowsTreeChangesMadeElsewhere)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    NavPlugin& other = newPlugin();
    plugin.SetIndicePreset(1, 0, 1);  // Beta / Bass / B1
    ASSERT_EQ(plugin.currentName(2), "B1");
    {
        const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
        char bank[64] = "Aaa", sub[64] = "", preset[64] = "";
        ASSERT_EQ(CVyr7391v::ptree->CreerRepertoireFichier(bank, sub, preset), 0);
    }
    EXPECT_EQ(plugin.GetIndiceFichier(), 2);  // Beta moved behind the new bank
    EXPECT_EQ(plugin.GetIndiceInstrument(), 1);
    {
        const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
        char preset[64] = "AAA";
        CVyr7391v::ptree->CreerRepertoireInstrument(preset, 2, 0);  // before B1 by name
    }
    EXPECT_EQ(plugin.GetIndiceInstrument(), 2);
    // The current preset renamed by another instance: the index stays.
    {
        const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
        char name[64] = "Zz";
        CVyr7391v::ptree->EcritureNomInstrument(name, 2, 0, 2);
    }
    EXPECT_EQ(plugin.GetIndiceFichier(), 2);
    EXPECT_EQ(plugin.GetIndiceInstrument(), 2);
    EXPECT_EQ(other.GetNbrFichierCourant(), 4);
}

// A program change, and a bank select followed by one, load within the
// processEvents call from the presets in memory; whoever asks for the names
// right after gets those of the loaded preset.
TEST_F(Navigation, MidiProgramChangeAndBankSelectLoadWithinTheCall)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(0, 0, 0);
    ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
    plugin.renderFrames(256);

    hostplay::MidiList change;
    change.add(0xC0, 2, 0);
    plugin.processEvents(change.list());
    EXPECT_EQ(plugin.stored(kMarker), markerOf(0, 0, 2));
    EXPECT_EQ(plugin.GetIndiceInstrument(), 2);
    EXPECT_EQ(plugin.currentName(2), "P2");
    EXPECT_TRUE(Vyr7391vEditor::of(plugin)->programChangePending());

    // Bank select moves the bank with the counts in memory; the program
    // change that follows loads from the new bank.
    selectBank1Preset1(plugin);
    EXPECT_EQ(plugin.stored(kMarker), markerOf(1, 0, 1));
    EXPECT_EQ(plugin.GetIndiceFichier(), 1);
    EXPECT_EQ(plugin.GetNbrInstrumentCourant(), 2);
    EXPECT_EQ(plugin.currentName(0), "Beta");
    EXPECT_EQ(plugin.currentName(2), "B1");
    EXPECT_EQ(plugin.getTestParameter("deferredLoads"), 0.0f);
}

// A MIDI bank select moves the position; when the process follows another
// process's change of the tree before the program change that comes next,
// the position is found again by the names of the preset still loaded, and
// the program change still picks from the bank selected: from memory and
// through the loader alike.
TEST_F(Navigation, AFollowBetweenABankSelectAndItsProgramChangeKeepsTheBank)
{
    makeStandardTree();
    for (const bool inMemory : {true, false})
    {
        SCOPED_TRACE(inMemory ? "presets in memory" : "through the loader");
        NavPlugin& plugin = newPlugin();
        plugin.SetIndicePreset(0, 0, 0);
        ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
        plugin.renderFrames(256);
        hostplay::MidiList bank;
        bank.add(0xB0, 0, 2);
        plugin.processEvents(bank.list());
        plugin.renderFrames(256);
        ASSERT_EQ(plugin.GetIndiceFichier(), 1);

        plugin.PresetListChanged();  // as following another process's change does
        if (!inMemory)
            plugin.setTestParameter("presetsInMemory", 0.0f);
        hostplay::MidiList change;
        change.add(0xC0, 1, 0);
        plugin.processEvents(change.list());
        EXPECT_TRUE(eventually([&] {
            plugin.renderFrames(256);
            return plugin.stored(kMarker) == markerOf(1, 0, 1);
        })) << "plays "
            << plugin.stored(kMarker);
        plugin.setTestParameter("presetsInMemory", 1.0f);
    }
}

/// The log's lines while it lives.
struct LogCapture : juce::Logger
{
    LogCapture() { juce::Logger::setCurrentLogger(this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override
    {
        const std::lock_guard<std::mutex> guard(lock);
        lines.push_back(message.toStdString());
    }
    std::vector<std::string> logged()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return lines;
    }
    std::mutex lock;
    std::vector<std::string> lines;
};

/// A tree change made between a select and its program change.
enum class Between
{
    bankAddedBefore,
    bankAddedAfter,
    bankRemovedBefore,
    selectedBankRemoved,
    subBankAddedBefore,
    subBankAddedAfter,
    subBankRemovedBefore,
    selectedSubBankRemoved,
    autoloadImport,
};

struct SelectRow
{
    const char* label;
    int controller;  ///< 0: bank select, 32: sub-bank select
    int item;        ///< the bank (folder), or the sub-bank of the current bank, selected
    Between change;
    bool gone;  ///< the change removes what was selected
};

void PrintTo(const SelectRow& row, std::ostream* os)
{
    *os << row.label;
}

/// The bank a select names in the selection tree, by its folder.
const char* const kSelectionBanks[] = {"Amber", "Blue", "Cyan", "Dusk", "Fern"};
/// The current bank, and its sub-banks.
constexpr int kFern = 4;
const char* const kFernSubBanks[] = {"Kb", "Kc", "Kd", "Kf"};
/// The current sub-bank of Fern.
constexpr int kCurrentSubBank = 3;

/// The selection tree: a bank per name of kSelectionBanks (folder i), each
/// with one sub-bank "S" of two presets, but Fern, with the sub-banks
/// kFernSubBanks of two presets each.
class SelectionTree : public NavFixture
{
protected:
    void SetUp() override
    {
        NavFixture::SetUp();
        autoload = vyr::fixedPath("/Library/Preferences/vyr7391v2/autoload/");
        fs::remove_all(autoload);
        fs::create_directories(autoload);
        std::vector<BankSpec> banks;
        for (const char* name : kSelectionBanks)
            banks.push_back({name, {{"S", {"p0", "p1"}}}});
        banks.back().subs.clear();
        for (const char* name : kFernSubBanks)
            banks.back().subs.push_back({name, {"p0", "p1"}});
        makeTree(banks);
    }
    void TearDown() override
    {
        NavFixture::TearDown();
        fs::remove_all(autoload);
    }

    /// A new instance at Fern's current sub-bank, preset 0, the presets in
    /// memory and one audio call made.
    NavPlugin& startedAtFern()
    {
        NavPlugin& plugin = newPlugin();
        plugin.SetIndicePreset(kFern, kCurrentSubBank, 0);
        EXPECT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
        plugin.renderFrames(256);
        return plugin;
    }

    static void edit(const std::function<void(PresetTree&)>& change)
    {
        const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
        change(*CVyr7391v::ptree);
    }

    static int bankIndex(const char* name)
    {
        const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
        for (int i = 0; i < CVyr7391v::ptree->GetNbrFichiers(); ++i)
            if (std::strcmp(CVyr7391v::ptree->lectureNomFichier(i), name) == 0)
                return i;
        return -1;
    }

    fs::path autoload;
};

class SelectionAcrossTreeChanges : public SelectionTree,
                                   public ::testing::WithParamInterface<std::tuple<SelectRow, bool>>
{};

// A bank or sub-bank select names the bank or sub-bank it chose when it
// came: whatever another instance or process, or the autoload retry, adds
// or removes before the program change that follows, the program change
// plays from it, from memory and through the loader alike. When what it
// chose is gone, the program change says so in the log and the programme
// stays; the next one plays from the current sub-bank.
TEST_P(SelectionAcrossTreeChanges, TheProgramChangePlaysFromWhatTheSelectChose)
{
    const SelectRow& row = std::get<0>(GetParam());
    const bool inMemory = std::get<1>(GetParam());
    // The retry imports once the folders, held by another process at the
    // start, are free.
    std::unique_ptr<vyr::FolderLock> otherProcess;
    if (row.change == Between::autoloadImport)
    {
        writeRaw(autoload / "Ash.vyrbank2", bankFileBytes("Ash", 1, 2));
        otherProcess = std::make_unique<vyr::FolderLock>((data / specific->treeLockFile).string());
        ASSERT_TRUE(otherProcess->acquire(std::chrono::milliseconds(0)));
    }
    LogCapture log;
    NavPlugin& plugin = startedAtFern();
    ASSERT_EQ(plugin.stored(kMarker), markerOf(kFern, kCurrentSubBank, 0));

    hostplay::MidiList select;
    select.add(0xB0, row.controller, row.item + 1);
    plugin.processEvents(select.list());
    plugin.renderFrames(256);
    ASSERT_EQ(row.controller == 0 ? plugin.GetIndiceFichier() : plugin.GetIndiceBanque(), row.item);

    char none[64] = "";
    switch (row.change)
    {
    case Between::bankAddedBefore:
        edit([&](PresetTree& tree) {
            char name[64] = "Aqua";
            ASSERT_EQ(tree.CreerRepertoireFichier(name, none, none), 0);
        });
        break;
    case Between::bankAddedAfter:
        edit([&](PresetTree& tree) {
            char name[64] = "Echo";
            ASSERT_EQ(tree.CreerRepertoireFichier(name, none, none), 0);
        });
        break;
    case Between::bankRemovedBefore:
        edit([](PresetTree& tree) { ASSERT_EQ(tree.SuprimeRepertoireFichier(0), 0); });
        break;
    case Between::selectedBankRemoved:
        edit([&](PresetTree& tree) { ASSERT_EQ(tree.SuprimeRepertoireFichier(row.item), 0); });
        break;
    case Between::subBankAddedBefore:
        edit([&](PresetTree& tree) {
            char name[64] = "Kbb";
            ASSERT_EQ(tree.CreerRepertoireBanque(name, none, kFern), 0);
        });
        break;
    case Between::subBankAddedAfter:
        edit([&](PresetTree& tree) {
            char name[64] = "Ke";
            ASSERT_EQ(tree.CreerRepertoireBanque(name, none, kFern), 0);
        });
        break;
    case Between::subBankRemovedBefore:
        edit([](PresetTree& tree) { ASSERT_EQ(tree.SuprimeRepertoireBanque(kFern, 0), 0); });
        break;
    case Between::selectedSubBankRemoved:
        edit([&](PresetTree& tree) { ASSERT_EQ(tree.SuprimeRepertoireBanque(kFern, row.item), 0); });
        break;
    case Between::autoloadImport:
        otherProcess->release();
        ASSERT_TRUE(eventually([&] { return plugin.isBankLoaded("Ash"); })) << "the retry did not import";
        ASSERT_EQ(bankIndex("Ash"), 1);
        break;
    }
    if (inMemory)
        ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
    else
        plugin.setTestParameter("presetsInMemory", 0.0f);

    hostplay::MidiList change;
    change.add(0xC0, 1, 0);
    plugin.processEvents(change.list());
    if (row.gone)
    {
        const std::string name = row.controller == 0
            ? std::string(kSelectionBanks[row.item])
            : std::string(kSelectionBanks[kFern]) + "/" + kFernSubBanks[row.item];
        ASSERT_TRUE(eventually([&] {
            plugin.renderFrames(256);
            return plugin.getTestParameter("heldEvents") == 0.0f && !log.logged().empty();
        })) << "nothing logged";
        const std::vector<std::string> lines = log.logged();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("\"" + name + "\""), std::string::npos) << lines[0];
        EXPECT_EQ(plugin.stored(kMarker), markerOf(kFern, kCurrentSubBank, 0));
        EXPECT_EQ(plugin.currentName(2), "p0");
        // The position stays with the programme: the next program change
        // plays from its sub-bank.
        plugin.processEvents(change.list());
        EXPECT_TRUE(eventually([&] {
            plugin.renderFrames(256);
            return plugin.stored(kMarker) == markerOf(kFern, kCurrentSubBank, 1);
        })) << "plays "
            << plugin.stored(kMarker);
    }
    else
    {
        const float expected = row.controller == 0 ? markerOf(row.item, 0, 1) : markerOf(kFern, row.item, 1);
        EXPECT_TRUE(eventually([&] {
            plugin.renderFrames(256);
            return plugin.stored(kMarker) == expected;
        })) << "plays "
            << plugin.stored(kMarker) << " for " << expected;
        EXPECT_EQ(plugin.currentName(0), row.controller == 0 ? kSelectionBanks[row.item] : kSelectionBanks[kFern]);
        EXPECT_EQ(plugin.currentName(1), row.controller == 0 ? "S" : kFernSubBanks[row.item]);
    }
    plugin.setTestParameter("presetsInMemory", 1.0f);
}

// The rows select banks and sub-banks at positions whose share of the count
// points elsewhere once the count changed.
INSTANTIATE_TEST_SUITE_P(
    Rows, SelectionAcrossTreeChanges,
    ::testing::Combine(::testing::Values(SelectRow{"bankAddedBefore", 0, 1, Between::bankAddedBefore, false},
                                         SelectRow{"bankAddedAfter", 0, 3, Between::bankAddedAfter, false},
                                         SelectRow{"bankRemovedBefore", 0, 1, Between::bankRemovedBefore, false},
                                         SelectRow{"selectedBankRemoved", 0, 2, Between::selectedBankRemoved, true},
                                         SelectRow{"bankImportedBefore", 0, 1, Between::autoloadImport, false},
                                         SelectRow{"subBankAddedBefore", 32, 1, Between::subBankAddedBefore, false},
                                         SelectRow{"subBankAddedAfter", 32, 2, Between::subBankAddedAfter, false},
                                         SelectRow{"subBankRemovedBefore", 32, 1, Between::subBankRemovedBefore, false},
                                         SelectRow{"selectedSubBankRemoved", 32, 2, Between::selectedSubBankRemoved,
                                                   true},
                                         SelectRow{"subBankBankImportedBefore", 32, 1, Between::autoloadImport, false}),
                       ::testing::Bool()),
    [](const auto& row) {
        return std::string(std::get<0>(row.param).label) + (std::get<1>(row.param) ? "FromMemory" : "ThroughTheLoader");
    });

// A bank the editor chooses after a MIDI bank select, before its program
// change, is the one the program change plays from.
TEST_F(SelectionTree, ABankChosenInTheEditorAfterASelectIsTheOneThatPlays)
{
    NavPlugin& plugin = startedAtFern();
    hostplay::MidiList select;
    select.add(0xB0, 0, 2);  // Blue
    plugin.processEvents(select.list());
    plugin.renderFrames(256);
    ASSERT_EQ(plugin.GetIndiceFichier(), 1);
    plugin.SetIndiceFichier(3);  // Dusk
    ASSERT_EQ(plugin.stored(kMarker), markerOf(3, 0, 0));
    hostplay::MidiList change;
    change.add(0xC0, 1, 0);
    plugin.processEvents(change.list());
    EXPECT_TRUE(eventually([&] {
        plugin.renderFrames(256);
        return plugin.stored(kMarker) == markerOf(3, 0, 1);
    })) << "plays "
        << plugin.stored(kMarker);
}

// A host automating the sub-bank select from its own thread names the place
// from the presets in memory while the loader names the MIDI selects it
// settles from the tree: neither reads the other's name half written, and a
// select and program change after it still play from the chosen sub-bank.
TEST_F(SelectionTree, SelectsNamedFromTheHostAndTheLoaderAtOnce)
{
    NavPlugin& plugin = startedAtFern();
    {
        std::atomic<bool> stop{false};
        std::thread host([&] {
            for (int i = 0; !stop.load(); ++i)
                plugin.setParameter(vyr::kParamSelectSubBank, static_cast<float>(i % 4) / 4.0f);
        });
        struct Join
        {
            std::atomic<bool>& stop;
            std::thread& t;
            ~Join()
            {
                stop.store(true);
                t.join();
            }
        } const join{stop, host};
        constexpr int kRounds = 200;
        for (int i = 0; i < kRounds; ++i)
        {
            plugin.setTestParameter("presetsInMemory", (i % 2) != 0 ? 1.0f : 0.0f);
            hostplay::MidiList select;
            select.add(0xB0, 32, 1 + i % 4);
            plugin.processEvents(select.list());
            plugin.renderFrames(256);
        }
    }
    plugin.setTestParameter("presetsInMemory", 1.0f);
    ASSERT_TRUE(eventually([&] {
        plugin.renderFrames(256);
        return plugin.getTestParameter("heldEvents") == 0.0f && plugin.getTestParameter("presetsInMemory") == 1.0f;
    }));
    hostplay::MidiList last;
    last.add(0xB0, 32, 2);
    last.add(0xC0, 1, 0);
    plugin.processEvents(last.list());
    EXPECT_TRUE(eventually([&] {
        plugin.renderFrames(256);
        return plugin.stored(kMarker) == markerOf(kFern, 1, 1);
    })) << "plays "
        << plugin.stored(kMarker);
}

/// A select, or none, before a program change to the current preset's number.
struct CurrentNumberRow
{
    const char* label;
    int controller;  ///< 0, 32, or -1 for no select
    int value;
    bool inMemory;
    int bank, subBank;  ///< where the preset that plays is (folders)
};

/// A select (or none) then a program change to the current number, from
/// memory and through the loader.
const CurrentNumberRow kCurrentNumberRows[] = {
    {"bank select, from memory", 0, 2, true, 1, 0},
    {"bank select, through the loader", 0, 2, false, 1, 0},
    {"sub-bank select, from memory", 32, 2, true, kFern, 1},
    {"sub-bank select, through the loader", 32, 2, false, kFern, 1},
    {"no select, from memory", -1, 0, true, kFern, kCurrentSubBank},
    {"no select, through the loader", -1, 0, false, kFern, kCurrentSubBank},
};

using ProgramChangeToTheCurrentNumber = SelectionTree;

// A bank or sub-bank select takes effect at the next program change, whatever
// its number: one to the current preset's number plays the preset at the
// new position. With no select since, a program change to the current preset
// loads nothing.
TEST_F(ProgramChangeToTheCurrentNumber, PlaysTheNewPositionAfterASelect)
{
    for (const CurrentNumberRow& row : kCurrentNumberRows)
    {
        SCOPED_TRACE(row.label);
        NavPlugin& plugin = startedAtFern();
        if (!row.inMemory)
            plugin.setTestParameter("presetsInMemory", 0.0f);
        // Marks the programme as it is: a load replaces the mark.
        constexpr float kUnloaded = 0.5f;
        plugin.setParameter(kMarker, kUnloaded);
        const float loads = plugin.getTestParameter("deferredLoads");
        hostplay::MidiList midi;
        if (row.controller >= 0)
            midi.add(0xB0, row.controller, row.value);
        midi.add(0xC0, 0, 0);
        plugin.processEvents(midi.list());
        if (row.controller >= 0)
        {
            EXPECT_TRUE(eventually([&] {
                plugin.renderFrames(256);
                return plugin.stored(kMarker) == markerOf(row.bank, row.subBank, 0);
            })) << "plays "
                << plugin.stored(kMarker);
        }
        else
        {
            ASSERT_TRUE(eventually([&] {
                plugin.renderFrames(256);
                return plugin.getTestParameter("heldEvents") == 0.0f;
            }));
            EXPECT_EQ(plugin.stored(kMarker), kUnloaded);
            EXPECT_EQ(plugin.getTestParameter("deferredLoads"), loads);
        }
        plugin.setTestParameter("presetsInMemory", 1.0f);
    }
}

// A session saved after a bank or sub-bank select with no program change
// restores the select: a program change to the current preset's number
// plays the preset at the selected place, from memory and through the
// loader alike. A session saved with no select restores none: such a program
// change loads nothing. The same for a session of an earlier build (no
// select mark: the words that differ from the preset's place tell the
// select).
TEST_F(ProgramChangeToTheCurrentNumber, PlaysTheSelectOfARestoredSession)
{
    for (const bool earlierBuild : {false, true})
        for (const CurrentNumberRow& row : kCurrentNumberRows)
        {
            SCOPED_TRACE(testing::Message() << row.label << (earlierBuild ? ", an earlier build's session" : ""));
            std::string session;
            {
                NavPlugin& saved = startedAtFern();
                if (row.controller >= 0)
                {
                    hostplay::MidiList select;
                    select.add(0xB0, row.controller, row.value);
                    saved.processEvents(select.list());
                    saved.renderFrames(256);
                }
                void* data = nullptr;
                const VstInt32 size = saved.getChunk(&data, false);
                session.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
                plugins.clear();
            }
            ASSERT_EQ(session.size(), sizeof(ParamProgramme));
            if (earlierBuild)
            {
                ParamProgramme record;
                std::memcpy(&record, session.data(), sizeof record);
                ASSERT_TRUE(vyr::readSelectMark(record).present);
                vyr::clearSelectMark(record);
                session.assign(reinterpret_cast<const char*>(&record), sizeof record);
            }
            NavPlugin& plugin = newPlugin();
            ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
            ASSERT_EQ(plugin.setChunk(session.data(), static_cast<VstInt32>(session.size()), false), 0);
            plugin.renderFrames(256);
            if (!row.inMemory)
                plugin.setTestParameter("presetsInMemory", 0.0f);
            // Marks the programme as it is: a load replaces the mark.
            constexpr float kUnloaded = 0.5f;
            plugin.setParameter(kMarker, kUnloaded);
            const float loads = plugin.getTestParameter("deferredLoads");
            hostplay::MidiList change;
            change.add(0xC0, 0, 0);
            plugin.processEvents(change.list());
            if (row.controller >= 0)
            {
                EXPECT_TRUE(eventually([&] {
                    plugin.renderFrames(256);
                    return plugin.stored(kMarker) == markerOf(row.bank, row.subBank, 0);
                })) << "plays "
                    << plugin.stored(kMarker);
                EXPECT_EQ(plugin.currentName(1), row.controller == 0 ? "S" : kFernSubBanks[row.subBank]);
            }
            else
            {
                ASSERT_TRUE(eventually([&] {
                    plugin.renderFrames(256);
                    return plugin.getTestParameter("heldEvents") == 0.0f;
                }));
                EXPECT_EQ(plugin.stored(kMarker), kUnloaded);
                EXPECT_EQ(plugin.getTestParameter("deferredLoads"), loads);
            }
            plugin.setTestParameter("presetsInMemory", 1.0f);
            plugins.clear();
        }
}

// A session whose preset's place is in no bank of the tree (its bank renamed
// or removed since) restores at the position its words give, and the log
// says so once: a program change to the current number loads nothing, one
// to another number plays from that sub-bank. With the select mark (saying
// nothing was waiting) and without it alike.
TEST_F(ProgramChangeToTheCurrentNumber, ARestoredPlaceFoundNowhereIsLoggedAndTheWordsStay)
{
    constexpr int kSavedPreset = 1;
    std::string session;
    {
        NavPlugin& saved = startedAtFern();
        hostplay::MidiList change;
        change.add(0xC0, kSavedPreset, 0);
        saved.processEvents(change.list());
        ASSERT_TRUE(eventually([&] {
            saved.renderFrames(256);
            return saved.stored(kMarker) == markerOf(kFern, kCurrentSubBank, kSavedPreset);
        }));
        void* data = nullptr;
        const VstInt32 size = saved.getChunk(&data, false);
        session.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
        plugins.clear();
    }
    ASSERT_EQ(session.size(), sizeof(ParamProgramme));
    for (const bool marked : {true, false})
    {
        SCOPED_TRACE(marked ? "with the mark" : "an earlier build's session");
        ParamProgramme record;
        std::memcpy(&record, session.data(), sizeof record);
        vyr::clearSelectMark(record);
        std::strcpy(record.path, "Gone/Kf/p1");
        if (marked)
            vyr::writeSelectMark(record, 0);
        NavPlugin& plugin = newPlugin();
        ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
        LogCapture log;
        ASSERT_EQ(plugin.setChunk(&record, static_cast<VstInt32>(sizeof record), false), 0);
        plugin.renderFrames(256);
        EXPECT_EQ(log.logged(),
                  std::vector<std::string>{"The place of the restored preset \"Gone/Kf/p1\" was not "
                                           "found; the position stays as the selection words give it."});
        constexpr float kUnloaded = 0.5f;
        plugin.setParameter(kMarker, kUnloaded);
        const float loads = plugin.getTestParameter("deferredLoads");
        hostplay::MidiList current;
        current.add(0xC0, kSavedPreset, 0);
        plugin.processEvents(current.list());
        ASSERT_TRUE(eventually([&] {
            plugin.renderFrames(256);
            return plugin.getTestParameter("heldEvents") == 0.0f;
        }));
        EXPECT_EQ(plugin.stored(kMarker), kUnloaded);
        EXPECT_EQ(plugin.getTestParameter("deferredLoads"), loads);
        hostplay::MidiList other;
        other.add(0xC0, 0, 0);
        plugin.processEvents(other.list());
        EXPECT_TRUE(eventually([&] {
            plugin.renderFrames(256);
            return plugin.stored(kMarker) == markerOf(kFern, kCurrentSubBank, 0);
        })) << "plays "
            << plugin.stored(kMarker);
        plugins.clear();
    }
}

/// Two selects, then a program change.
struct TwoSelectsRow
{
    const char* label;
    int startBank;  ///< the bank the instance starts at, at its current sub-bank
    int firstController, firstValue;
    int secondController, secondValue;
    bool inMemory;
    int bank, subBank;  ///< where the preset that plays is (folders)
};

// A sub-bank select after a bank or sub-bank select chooses the sub-bank its
// word names, in the bank the earlier select chose: the program change plays
// from it, not from the sub-bank that was current at the earlier select.
TEST_F(SelectionTree, ASubBankSelectAfterASelectChoosesItsSubBank)
{
    const TwoSelectsRow rows[] = {
        {"bank then sub-bank, from memory", 0, 0, kFern + 1, 32, 2, true, kFern, 1},
        {"bank then sub-bank, through the loader", 0, 0, kFern + 1, 32, 2, false, kFern, 1},
        {"sub-bank then sub-bank, from memory", kFern, 32, 1, 32, 3, true, kFern, 2},
        {"sub-bank then sub-bank, through the loader", kFern, 32, 1, 32, 3, false, kFern, 2},
    };
    for (const TwoSelectsRow& row : rows)
    {
        SCOPED_TRACE(row.label);
        NavPlugin& plugin = startedAtFern();
        if (row.startBank != kFern)
            plugin.SetIndicePreset(row.startBank, 0, 0);
        if (!row.inMemory)
            plugin.setTestParameter("presetsInMemory", 0.0f);
        hostplay::MidiList selects;
        selects.add(0xB0, row.firstController, row.firstValue);
        plugin.processEvents(selects.list());
        plugin.renderFrames(256);
        hostplay::MidiList second;
        second.add(0xB0, row.secondController, row.secondValue);
        plugin.processEvents(second.list());
        plugin.renderFrames(256);
        hostplay::MidiList change;
        change.add(0xC0, 1, 0);
        plugin.processEvents(change.list());
        EXPECT_TRUE(eventually([&] {
            plugin.renderFrames(256);
            return plugin.stored(kMarker) == markerOf(row.bank, row.subBank, 1);
        })) << "plays "
            << plugin.stored(kMarker) << " for " << markerOf(row.bank, row.subBank, 1);
        EXPECT_EQ(plugin.currentName(1), kFernSubBanks[row.subBank]);
        plugin.setTestParameter("presetsInMemory", 1.0f);
    }
}

// While the presets are not in memory (held back here, as while a changed
// tree is read again), the loader thread carries out MIDI program changes
// and bank selects off the audio thread: it reads the preset and hands it
// to the audio thread, which applies it at its next call; the program
// change after a bank select waits for the bank's counts, so it picks from
// the new bank.
TEST_F(WithoutMemory, TheLoaderThreadLoads)
{
    NavPlugin& plugin = *instance;
    // The host goes on processing while the loader reads; the names follow
    // the programme.
    auto playsUntil = [&plugin](float marker, const char* name) {
        return eventually([&] {
            plugin.renderFrames(256);
            return plugin.stored(kMarker) == marker && plugin.currentName(2) == name;
        });
    };

    hostplay::MidiList change;
    change.add(0xC0, 2, 0);
    plugin.processEvents(change.list());
    ASSERT_TRUE(playsUntil(markerOf(0, 0, 2), "P2"));
    EXPECT_EQ(plugin.GetIndiceInstrument(), 2);

    selectBank1Preset1(plugin);
    ASSERT_TRUE(playsUntil(markerOf(1, 0, 1), "B1"));
    EXPECT_EQ(plugin.GetIndiceFichier(), 1);
    EXPECT_EQ(plugin.currentName(0), "Beta");
    EXPECT_EQ(plugin.getTestParameter("deferredLoads"), 2.0f);
    EXPECT_EQ(plugin.getTestParameter("heldEvents"), 0.0f);
}

// A host that stops processing right after a bank select and a program
// change still gets them: once it has not called for a while, the loader
// thread applies the preset and hands the held MIDI on itself.
TEST_F(WithoutMemory, AHostThatStopsProcessingStillGetsItsProgramChange)
{
    NavPlugin& plugin = *instance;
    selectBank1Preset1(plugin);
    plugin.renderFrames(256);
    // No audio call from here on; the host counts as stopped after a
    // quarter of a second. The names follow the programme.
    auto loaded = [&plugin] { return plugin.stored(kMarker) == markerOf(1, 0, 1) && plugin.currentName(2) == "B1"; };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!loaded() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(plugin.stored(kMarker), markerOf(1, 0, 1));
    EXPECT_EQ(plugin.currentName(2), "B1");
    EXPECT_EQ(plugin.getTestParameter("heldEvents"), 0.0f);
}

// The MIDI after a load left to the loader plays as much later as the load
// took, so that the notes keep their length; loads one after another while
// a key stays down do not make it later and later: after a second at the
// latest it is on time again.
TEST_F(WithoutMemory, MidiAfterLoadsIsLateForASecondAtMost)
{
    NavPlugin& plugin = *instance;
    constexpr int kFrames = 256;
    constexpr double kRate = 44100.0;
    constexpr int kLoads = 5;
    // Each load waits this long for the tree: together longer than a second.
    const int holdCalls = static_cast<int>(0.3 * kRate) / kFrames;
    // The calls in which MIDI that waits surely comes due (late by the
    // holds of all loads at most).
    const int lateCalls = 2 * kLoads * holdCalls;
    // A live host: no call before its audio is due.
    const auto start = std::chrono::steady_clock::now();
    int64_t rendered = 0;
    auto render = [&] {
        plugin.renderFrames(kFrames);
        rendered += kFrames;
        std::this_thread::sleep_until(start
                                      + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double>(static_cast<double>(rendered) / kRate)));
    };
    // The test holds the tree's lock while the load is asked for and the
    // host plays on; then the MIDI held meanwhile plays.
    auto loadSlowly = [&](hostplay::MidiList& midi, int program) {
        {
            const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
            // The change acts as late as the MIDI before it.
            const float loads = plugin.getTestParameter("deferredLoads");
            plugin.processEvents(midi.list());
            for (int c = 0; plugin.getTestParameter("deferredLoads") == loads && c < lateCalls; ++c)
                render();
            EXPECT_EQ(plugin.getTestParameter("deferredLoads"), loads + 1.0f);
            for (int c = 0; c < holdCalls; ++c)
                render();
        }
        return eventually([&] {
            render();
            return plugin.stored(kMarker) == markerOf(0, 0, program) && plugin.getTestParameter("heldEvents") == 0.0f;
        });
    };
    hostplay::MidiList first;
    first.add(0xC0, 1, 0);
    first.add(0x90, 60, 100);  // down from here on, late
    ASSERT_TRUE(loadSlowly(first, 1));
    for (int n = 1; n < kLoads; ++n)
    {
        const int program = n % 2 == 0 ? 1 : 2;
        hostplay::MidiList change;
        change.add(0xC0, program, 0);
        ASSERT_TRUE(loadSlowly(change, program)) << "the MIDI after load " << n + 1 << " is still waiting";
    }
    // The loads' waits add up to a second and a half. A second after the
    // last one, with the key still down, a key pressed plays within a call
    // or two.
    const int secondCalls = static_cast<int>(1.05 * kRate) / kFrames;
    for (int c = 0; c < secondCalls; ++c)
        render();
    Vyr7391vEditor& editor = *Vyr7391vEditor::of(plugin);
    hostplay::MidiList on;
    on.add(0x90, 62, 100);
    plugin.processEvents(on.list());
    int calls = 0;
    for (; !(editor.lastNote() == 62 && editor.lastNoteOn()) && calls < lateCalls; ++calls)
        render();
    EXPECT_LE(calls, 2);
}

// A host that sends MIDI in every call (a controller stream) after a load
// left to the loader: the delay the load left shrinks while no late note
// sounds, so the stream catches up at twice its pace, and once it has, a
// program change plays in the call that carries it.
TEST_F(WithoutMemory, AControllerStreamAfterALoadCatchesUp)
{
    NavPlugin& plugin = *instance;
    constexpr int kFrames = 256;
    // Calls the test holds the load for (about a quarter of a second).
    constexpr int kHoldCalls = 40;
    int calls = 0;
    auto call = [&](hostplay::MidiList midi) {
        midi.add(0xB0, 1, calls % 128);
        plugin.processEvents(midi.list());
        plugin.renderFrames(kFrames);
        ++calls;
    };
    {
        const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
        hostplay::MidiList change;
        change.add(0xC0, 1, 0);
        call(change);
        for (int c = 1; c < kHoldCalls; ++c)
            call({});
    }
    plugin.setTestParameter("presetsInMemory", 1.0f);
    // The last program change plays from memory: the presets are in it
    // before the stream's catching up is measured.
    ASSERT_TRUE(eventually([&] {
        call({});
        return plugin.stored(kMarker) == markerOf(0, 0, 1) && plugin.getTestParameter("presetsInMemory") == 1.0f;
    }));
    // Late by the calls so far at most: on time after as many again.
    const int heldFor = calls;
    for (int c = 0; c <= heldFor && plugin.getTestParameter("heldEvents") != 0.0f; ++c)
        call({});
    EXPECT_EQ(plugin.getTestParameter("heldEvents"), 0.0f) << "the stream is still late after " << heldFor << " calls";
    hostplay::MidiList change;
    change.add(0xC0, 2, 0);
    call(change);
    EXPECT_EQ(plugin.stored(kMarker), markerOf(0, 0, 2));
}

// A host with small buffers and a controller in every call after a load
// left to the loader: the value that waits takes each later one's place, so
// it acts early and the list plays out while the delay has not yet shrunk.
// A note in the call after the one in which nothing is left waiting plays
// in that call, not late by the delay left over.
TEST_F(WithoutMemory, ANoteAfterTheListPlaysOutIsOnTime)
{
    NavPlugin& plugin = *instance;
    constexpr int kFrames = 32;
    // Calls the test holds the load for (a fifth of a second), and those
    // with a short note.
    constexpr int kHoldCalls = 280, kNoteOn = 2, kNoteOff = 4;
    int calls = 0;
    auto call = [&](hostplay::MidiList midi) {
        midi.add(0xB0, 1, calls % 128);
        plugin.processEvents(midi.list());
        plugin.renderFrames(kFrames);
        ++calls;
    };
    {
        const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
        hostplay::MidiList change;
        change.add(0xC0, 1, 0);
        call(change);
        // A short note early in the hold: the values after it wait behind
        // it, one in the list.
        for (int c = 1; c < kHoldCalls; ++c)
        {
            hostplay::MidiList note;
            if (c == kNoteOn || c == kNoteOff)
                note.add(0x90, 60, c == kNoteOn ? 100 : 0);
            call(note);
        }
    }
    ASSERT_TRUE(eventually([&] {
        call({});
        return plugin.stored(kMarker) == markerOf(0, 0, 1);
    }));
    // Late by the calls so far at most: nothing waits after as many again.
    const int heldFor = calls;
    for (int c = 0; c <= heldFor && plugin.getTestParameter("heldEvents") != 0.0f; ++c)
        call({});
    ASSERT_EQ(plugin.getTestParameter("heldEvents"), 0.0f) << "the stream is still late after " << heldFor << " calls";
    Vyr7391vEditor& editor = *Vyr7391vEditor::of(plugin);
    hostplay::MidiList on;
    on.add(0x90, 62, 100);
    call(on);
    int late = 0;
    for (; !(editor.lastNote() == 62 && editor.lastNoteOn()) && late < heldFor; ++late)
        call({});
    EXPECT_EQ(late, 0) << "calls the note came late";
}

// The notes the engine takes, with the host time of the call that sent
// them: the instance's editor notifications, with no editor window.
struct NoteLog : EditorNotifications
{
    struct Note
    {
        int64_t frame;
        int note;
        bool on;
    };
    void sendNoteOn(int note) override { notes.push_back({frame, note, true}); }
    void sendNoteOff(int note) override { notes.push_back({frame, note, false}); }
    void setParameter(VstInt32, float) override {}
    void programChanged() override {}
    void bankListChanged() override {}
    void MidiChannelChanged(long) override {}
    void removePresetBrowser() override {}
    int64_t frame = 0;  // host time of the call under way (the audio thread's)
    std::vector<Note> notes;
};

NoteLog& noteLog()
{
    static NoteLog log;
    return log;
}

const PluginGui& noteLogGui()
{
    static const PluginGui gui{[](AudioEffect*, VstInstInterface*) {
                                   return PluginGui::Editor{nullptr, &noteLog()};
                               },
                               nullptr};
    return gui;
}

struct LoggedPlugin : CVyr7391v
{
    LoggedPlugin()
        : CVyr7391v(hostplay::hostCallback, &noteLogGui())
    {}
};

/// What the host sends in every call besides the notes.
enum class Stream
{
    controller,
    bend,
    pressure,
};

struct HoldRow
{
    const char* name;
    double noteSeconds;  // each note's length; one every kHoldSpacing
    int frames = 128;    // the host's call
    Stream stream = Stream::controller;
};

void PrintTo(const HoldRow& row, std::ostream* os)
{
    *os << row.name;
}

class AfterAHold : public NavFixture, public ::testing::WithParamInterface<HoldRow>
{};

// A paced live host with a controller in every call: a program change left
// to the loader, whose read the test holds for 0.9 s of host time, then a
// note every 250 ms. The notes after it come late, keep their order and
// their own onsets, last at least half their length, and are back on time
// within 2.5 s of the first late one; a legato line too. With 32-frame
// calls the values that wait (a controller, pitch bend or channel pressure
// in every call) would fill the list: no note-on waits or drops for them.
TEST_P(AfterAHold, TheMusicIsBackOnTime)
{
    constexpr double kRate = 44100.0;
    const int kFrames = GetParam().frames;
    constexpr double kHoldSeconds = 0.9;
    constexpr double kSpacing = 0.25, kFirstNote = 0.05;
    constexpr int kNotes = 26;
    constexpr double kOnTimeAfter = 2.5;  // host time after the first late note
    constexpr double kOnTime = 0.05;
    constexpr double kTailSeconds = 1.0;
    constexpr int kNote = 69;
    // One call: the resolution of the log.
    const double kCall = kFrames / kRate;
    const double noteSeconds = GetParam().noteSeconds;

    makeStandardTree();
    // Presets 0 and 1 play a sine.
    for (int k = 0; k < 2; ++k)
    {
        ParamProgramme sine = presetRecord(markerOf(0, 0, k));
        for (const auto& [index, value] : vyrtest::sineVoiceProgramme())
            vyr::storeParameter(sine, index, value);
        writePatch(presetDir(0, 0, k), sine);
    }
    noteLog().notes.clear();
    noteLog().frame = 0;
    hostplay::HostHeld<LoggedPlugin> plugin = hostplay::hostOpen<LoggedPlugin>();
    plugin->setSampleRate(static_cast<float>(kRate));
    plugin->SetIndicePreset(0, 0, 0);
    plugin->setTestParameter("presetsInMemory", 0.0f);
    struct GiveBack
    {
        LoggedPlugin& plugin;
        ~GiveBack() { plugin.setTestParameter("presetsInMemory", 1.0f); }
    } giveBack{*plugin};

    // The host's MIDI by frame: the program change, then the notes.
    std::vector<std::pair<int64_t, std::array<unsigned char, 3>>> midi;
    auto frameOf = [](double seconds) { return static_cast<int64_t>(std::lround(seconds * kRate)); };
    midi.push_back({0, {0xC0, 1, 0}});
    std::vector<double> starts;
    for (int n = 0; n < kNotes; ++n)
    {
        const double on = kFirstNote + n * kSpacing;
        starts.push_back(on);
        midi.push_back({frameOf(on), {0x90, kNote, 100}});
        midi.push_back({frameOf(on + noteSeconds), {0x80, kNote, 0}});
    }
    std::stable_sort(midi.begin(), midi.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<float> output;
    std::vector<float> left(kFrames), right(kFrames);
    size_t next = 0;
    int64_t rendered = 0;
    const auto start = std::chrono::steady_clock::now();
    auto call = [&] {
        hostplay::MidiList events;
        const int value = static_cast<int>(rendered / kFrames % 128);
        switch (GetParam().stream)
        {
        case Stream::controller:
            events.add(0xB0, 1, value, 0);
            break;
        case Stream::bend:
            events.add(0xE0, value, 64, 0);
            break;
        case Stream::pressure:
            events.add(0xD0, value, 0, 0);
            break;
        }
        for (; next < midi.size() && midi[next].first < rendered + kFrames; ++next)
            events.add(midi[next].second[0], midi[next].second[1], midi[next].second[2],
                       static_cast<int>(midi[next].first - rendered));
        noteLog().frame = rendered;
        plugin->processEvents(events.list());
        float* out[2] = {left.data(), right.data()};
        plugin->processReplacing(nullptr, out, kFrames);
        output.insert(output.end(), left.begin(), left.end());
        rendered += kFrames;
        // A live host: no call before its audio is due.
        std::this_thread::sleep_until(start
                                      + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double>(static_cast<double>(rendered) / kRate)));
    };
    {
        // The loader's read waits for the tree for the hold.
        const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
        while (rendered < frameOf(kHoldSeconds))
            call();
    }
    while (rendered < frameOf(starts.back() + noteSeconds + kTailSeconds)
           || plugin->getTestParameter("heldEvents") != 0.0f)
        call();

    const std::vector<NoteLog::Note>& notes = noteLog().notes;
    ASSERT_EQ(notes.size(), 2u * kNotes) << "every note on and off, each once";
    const double firstLate = starts.front();
    double previousOff = 0.0;
    double shortest = 1.0, latestOnTime = 0.0;
    for (int n = 0; n < kNotes; ++n)
    {
        SCOPED_TRACE(testing::Message() << "note " << n << " at " << starts[n] << " s");
        const NoteLog::Note& on = notes[2 * n];
        const NoteLog::Note& off = notes[2 * n + 1];
        ASSERT_TRUE(on.on && !off.on) << "the notes keep their order";
        const double onAt = static_cast<double>(on.frame) / kRate;
        const double offAt = static_cast<double>(off.frame) / kRate;
        EXPECT_GE(onAt, previousOff) << "its own onset, after the note before";
        EXPECT_GE(onAt + kCall, starts[n]) << "early";
        EXPECT_GE(offAt - onAt + kCall, noteSeconds / 2) << "shorter than half its length";
        if (n == 0)
        {
            EXPECT_GE(onAt - starts[n], kHoldSeconds - kFirstNote - kCall) << "the hold held nothing";
        }
        if (starts[n] >= firstLate + kOnTimeAfter)
        {
            EXPECT_LE(onAt - starts[n], kOnTime + kCall) << "still late";
            latestOnTime = std::max(latestOnTime, onAt - starts[n]);
        }
        shortest = std::min(shortest, (offAt - onAt) / noteSeconds);
        // It sounds: the sine is there in the first half of the note.
        float peak = 0.0f;
        for (int64_t i = on.frame; i < on.frame + frameOf(noteSeconds / 2) && i < static_cast<int64_t>(output.size());
             ++i)
            peak = std::max(peak, std::fabs(output[static_cast<size_t>(i)]));
        EXPECT_GT(peak, 0.01f) << "silent";
        previousOff = offAt;
    }
    EXPECT_EQ(plugin->getTestParameter("droppedNotes"), 0.0f);
    std::cout << "[ " << GetParam().name << " after a hold ] first note "
              << static_cast<double>(notes.front().frame) / kRate - starts.front() << " s late; from " << kOnTimeAfter
              << " s on at most " << latestOnTime << " s; shortest note " << shortest << " of its length\n";
}

INSTANTIATE_TEST_SUITE_P(Table, AfterAHold,
                         ::testing::Values(HoldRow{"Notes", 0.2}, HoldRow{"Legato", 0.24},
                                           HoldRow{"ControllerAt32Frames", 0.2, 32, Stream::controller},
                                           HoldRow{"BendAt32Frames", 0.2, 32, Stream::bend},
                                           HoldRow{"PressureAt32Frames", 0.2, 32, Stream::pressure}),
                         [](const ::testing::TestParamInfo<HoldRow>& i) { return std::string(i.param.name); });

// A load the loader thread cannot carry out (the preset's file is gone) is
// refused aloud: the programme stays, and the log says which preset.
TEST_F(WithoutMemory, ARefusedLoadIsLogged)
{
    NavPlugin& plugin = *instance;
    struct Capture : juce::Logger
    {
        void logMessage(const juce::String& message) override
        {
            const std::lock_guard<std::mutex> guard(lock);
            lines.push_back(message.toStdString());
        }
        std::vector<std::string> logged()
        {
            const std::lock_guard<std::mutex> guard(lock);
            return lines;
        }
        std::mutex lock;
        std::vector<std::string> lines;
    } capture;
    juce::Logger::setCurrentLogger(&capture);
    struct Restore
    {
        ~Restore() { juce::Logger::setCurrentLogger(nullptr); }
    } restore;
    fs::remove(presetDir(0, 0, 2) / "Parametres");
    hostplay::MidiList change;
    change.add(0xC0, 2, 0);
    plugin.processEvents(change.list());
    ASSERT_TRUE(eventually([&] {
        plugin.renderFrames(256);
        return plugin.getTestParameter("heldEvents") == 0.0f && !capture.logged().empty();
    }));
    const std::vector<std::string> lines = capture.logged();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"Alpha/Keys/P2\""), std::string::npos) << lines[0];
    EXPECT_EQ(plugin.stored(kMarker), markerOf(0, 0, 0));
}

// A save moves the position while it searches and writes. A program change
// that arrives meanwhile is left to the loader thread, which carries it out
// once the save is done, so the preset that sounds is the one the position
// and the names show.
TEST_F(Navigation, AProgramChangeDuringASaveWaitsForTheSave)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(0, 0, 0);
    ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
    plugin.renderFrames(256);

    // The save stops at its first write until the test lets it go on.
    struct Held
    {
        std::atomic<bool> reached{false}, released{false};
    } held;
    vyr::SetFileFaultHook(
        [](vyr::FileOp op, const char*, void* context) {
            auto& h = *static_cast<Held*>(context);
            if (op == vyr::FileOp::openWrite && !h.reached.exchange(true))
            {
                const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                while (!h.released.load() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return false;
        },
        &held);
    struct Unhook
    {
        ~Unhook() { vyr::SetFileFaultHook(nullptr, nullptr); }
    } unhook;
    std::thread save([&] { plugin.WriteModularParameter(); });
    struct Join
    {
        Held& h;
        std::thread& t;
        ~Join()
        {
            h.released = true;
            t.join();
        }
    } join{held, save};
    ASSERT_TRUE(eventually([&] { return held.reached.load(); }));

    hostplay::MidiList change;
    change.add(0xC0, 2, 0);
    plugin.processEvents(change.list());
    plugin.renderFrames(256);
    EXPECT_EQ(plugin.stored(kMarker), markerOf(0, 0, 0)) << "loaded while the save was under way";
    EXPECT_EQ(plugin.getTestParameter("deferredLoads"), 1.0f);

    held.released = true;
    ASSERT_TRUE(eventually([&] {
        plugin.renderFrames(256);
        return plugin.stored(kMarker) == markerOf(0, 0, plugin.GetIndiceInstrument())
            && plugin.getTestParameter("heldEvents") == 0.0f;
    }));
    EXPECT_EQ(plugin.GetIndiceFichier(), 0);
    EXPECT_EQ(plugin.currentName(2), "P" + std::to_string(plugin.GetIndiceInstrument()));
}

// A host that ends its process with an instance still open (a quick exit, a
// crash handler calling exit) must not be taken down by the presets' worker:
// the process ends with the host's own status.
TEST_F(Navigation, ExitWithAnInstanceOpenEndsCleanly)
{
    makeStandardTree();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            NavPlugin& plugin = newPlugin();
            if (!eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }))
                std::_Exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
}  // namespace
