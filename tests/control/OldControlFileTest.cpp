// The old MIDI controller file: its lines, and the import done once per
// machine.
#include "ControlFixture.h"

#include "CCPFileIO.h"
#include "OldControlFile.h"
#include "PatchText.h"
#include "PluginSpecific.h"
#include "jucePreferencesManagerImplementation.h"
#include "patterns/Singleton.h"

namespace controltest {
namespace {
constexpr ControlMap::Type CC = ControlMap::kTypeCC;
constexpr ControlMap::Type NRPN = ControlMap::kTypeNRPN;

// Adapter with the lookup signature that readAssignments and importOnce take: it dereferences the
// index pointer and returns whatever vyr::patchKeywordType gives for that keyword and index.
long lookup(char* keyword, long* index)
{
    return vyr::patchKeywordType(keyword, *index);
}

struct LineCase
{
    const char* name;
    const char* text;
    std::vector<std::array<int, 3>> expected;  // type, number, parameter
};

class OldFileLines : public ::testing::TestWithParam<LineCase>
{};

// Each case writes its text to a scratch file, opens it through CCPFileIO in read mode and lets
// readAssignments fill a fresh client map. The entries are then listed in the order getEntries
// yields them, so each expected vector must follow that order.
TEST_P(OldFileLines, Assignments)
{
    const LineCase& c = GetParam();
    const juce::File file = testRoot().getChildFile("controlMidi-lines");
    ASSERT_TRUE(file.replaceWithText(c.text));
    PluginSpecific specific(PluginSpecific::kProductName, PluginSpecific::kShortName);
    std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(&specific));
    ASSERT_EQ(io->OpenAbsolute(file.getFullPathName().toRawUTF8(), "r"), CCPFileIO::kOk);
    {
        ControlMapClient client;
        // create gives the client a current map named "lines" for readAssignments to fill, and
        // remove drops it before the scope ends so no case sees another's entries.
        client.create("lines");
        OldControlFile::readAssignments(*io, client, lookup);
        std::vector<std::array<int, 3>> got;
        for (const auto& [key, entry] : client.getCurrent()->getEntries())
            got.push_back({key.first, key.second, entry.parameter});
        EXPECT_EQ(got, c.expected);
        client.remove();
    }
    // The handle is closed first, then the scratch file is deleted.
    io->Close();
    file.deleteFile();
}

// From the table: 74 and 0 come out as CC while 131 and 16511 come out as NRPN; -1 and 16512 are
// dropped. A jack keyword or an unreadable number keeps only the lines before it. Cases are named
// by index because gtest parameter names may hold only letters, digits and underscores, and the
// descriptions have spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, OldFileLines,
    ::testing::Values(
        LineCase{"controller and NRPN", "WIDTH_OSC1 74\nRANGE_OSC1 131\n", {{CC, 74, 0}, {NRPN, 131, 118}}},
        LineCase{"numbers outside 0..16511 assign nothing",
                 "WIDTH_OSC1 -1\nFINE_TUNE_OSC1 16512\nCOARSE_TUNE_OSC1 16511\nAMOUNT_FM1_OSC1 0\n",
                 {{CC, 0, 3}, {NRPN, 16511, 2}}},
        LineCase{"a jack keyword ends the import after what came before",
                 "WIDTH_OSC1 74\nIN_FM1_OSC1 75\nFINE_TUNE_OSC1 76\n",
                 {{CC, 74, 0}}},
        LineCase{"parameters above 177 are skipped",
                 "MODE_AM1_VCA 7\nMONO_UNI_POLY 8\nFICHIER_MENU 9\nTRAPPE_EFFETS 10\n"
                 "COARSE_BENDER_OSC 11\n",
                 {{CC, 11, 177}}},
        LineCase{"unknown and overlong keywords are skipped with their number",
                 "NOT_A_KEYWORD 5\nWIDTH_OSC1_AND_A_GREAT_MANY_MORE_CHARACTERS 6\nVOLUME_GENERAL 7\n",
                 {{CC, 7, 116}}},
        LineCase{"a parameter named twice keeps its last control", "WIDTH_OSC1 74\nWIDTH_OSC1 75\n", {{CC, 75, 0}}},
        LineCase{"a number that cannot be read ends the import",
                 "WIDTH_OSC1 74\nFINE_TUNE_OSC1 99999999999\nCOARSE_TUNE_OSC1 3\n",
                 {{CC, 74, 0}}},
        LineCase{"empty file", "", {}}),
    [](const auto& p) { return "case" + std::to_string(p.index); });

// Each test starts as if no import had ever run. SetUp points the preferences at a file under the
// plug-in data directory and clears the imported flag. The fixture holds one reference to the
// repository singleton, initialised on the "control" folder.
struct OldFileImport : ::testing::Test
{
    void SetUp() override
    {
        data = PluginDataDirectory::getPath(PluginSpecific::kProductName);
        data.getChildFile("control").createDirectory();
        prefs().setPreferenceFile(data.getChildFile("prefs-import/VYR 7391 V2.prefs"));
        prefs().setValue(Vyr7391vPrefs::kVyrPrefConfigImported, false);
        repository = RefCountedSingleton<ControlMapRepository>::getInstance();
        repository->init(data.getChildFile("control"));
    }
    void TearDown() override
    {
        // The reference is dropped before the folder is deleted, because the last reference writes
        // the configurations. In the other order that write would fill the folder again.
        repository.reset();
        data.getChildFile("control").deleteRecursively();
        data.getChildFile("save/controlMidi").deleteFile();
    }
    static jucePreferencesManagerImplementation& prefs()
    {
        return Singleton<jucePreferencesManagerImplementation>::getInstance();
    }
    // create is called before replaceWithText so that the missing "save" directory is made as
    // well.
    void writeFile(const char* text)
    {
        ASSERT_TRUE(data.getChildFile("save/controlMidi").create());
        ASSERT_TRUE(data.getChildFile("save/controlMidi").replaceWithText(text));
    }
    juce::File data;
    PluginSpecific specific{PluginSpecific::kProductName, PluginSpecific::kShortName};
    ControlMapRepositoryRef repository;
};

TEST_F(OldFileImport, HappensOncePerMachine)
{
    // After the first import, parameter 0 maps to CC 74 and parameter 118 to NRPN 131. The
    // imported map is current with id 0, and importOnce returns 0.
    writeFile("WIDTH_OSC1 74\nRANGE_OSC1 131\n");
    {
        ControlMapClient client;
        EXPECT_EQ(OldControlFile::importOnce(&specific, client, lookup), 0);
        EXPECT_TRUE(prefs().getBoolValue(Vyr7391vPrefs::kVyrPrefConfigImported, false));
        ASSERT_NE(client.getCurrent(), nullptr);
        EXPECT_EQ(client.getCurrent()->getName(), OldControlFile::kImportedName);
        EXPECT_EQ(client.getCurrentId(), 0);
        EXPECT_EQ(client.getControlId(0), 74);
        EXPECT_EQ(client.getControlId(118), 131);
        EXPECT_EQ(client.getControlType(118), NRPN);
    }
    // A changed file is not read again.
    writeFile("VOLUME_GENERAL 7\n");
    {
        ControlMapClient client;
        // The flag is now set, so this call reads nothing. No map becomes current, and the new
        // VOLUME_GENERAL line leaves parameter 116 unmapped (-1).
        OldControlFile::importOnce(&specific, client, lookup);
        EXPECT_EQ(client.getCurrent(), nullptr);
        EXPECT_EQ(repository->get(OldControlFile::kImportedName)->getControlId(116), -1);
    }
    // The repository writes the configuration when its last reference goes.
    repository.reset();
    EXPECT_TRUE(data.getChildFile("control/Imported old-style MIDI template.xml").existsAsFile());
    // A fresh instance is taken so that TearDown has a reference to release.
    repository = RefCountedSingleton<ControlMapRepository>::getInstance();
}

// A configuration already stored under the imported name keeps its id (4). Its old entry for
// parameter 50 is cleared, and it gains the file's entry: parameter 116 to control 7.
TEST_F(OldFileImport, ExistingConfigurationIsEmptiedAndRefilled)
{
    ControlMap old(4, OldControlFile::kImportedName);
    old.addEntry(CC, 1, 50);
    repository->add(OldControlFile::kImportedName, old);
    writeFile("VOLUME_GENERAL 7\n");
    ControlMapClient client;
    OldControlFile::importOnce(&specific, client, lookup);
    const auto map = repository->get(OldControlFile::kImportedName);
    EXPECT_EQ(map->getId(), 4);
    EXPECT_EQ(map->getControlId(50), -1);
    EXPECT_EQ(map->getControlId(116), 7);
}

// With no save/controlMidi file the flag is still set, so the import is not tried again. No
// configuration is added, and openForReading returns null.
TEST_F(OldFileImport, NoFileStillMarksTheImportDone)
{
    ControlMapClient client;
    OldControlFile::importOnce(&specific, client, lookup);
    EXPECT_TRUE(prefs().getBoolValue(Vyr7391vPrefs::kVyrPrefConfigImported, false));
    EXPECT_FALSE(repository->exists(OldControlFile::kImportedName));
    std::unique_ptr<CCPFileIO> io(OldControlFile::openForReading(&specific));
    EXPECT_EQ(io, nullptr);
}
}  // namespace
}  // namespace controltest
