// Preset editing through the plug-in: saves (which rename), new elements
// with unique names, renames, deletions that keep or reset the position.
#include "NavFixture.h"

#include <cstring>

using namespace navtest;

namespace {
using Editing = NavFixture;

// The patch text the writer makes of the plug-in's current record.
std::string headerLine(const std::string& text, int line)
{
    size_t start = 0;
    for (int n = 0; n < line; ++n)
        start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

// The first preset is loaded between the two reads of parameter 5, so the final 0.625 must come
// from the rewritten patch file rather than from memory.
TEST_F(Editing, SaveRewritesThePresetAndKeepsThePosition)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(0, 0, 1);
    plugin.setParameter(5, 0.625f);
    ASSERT_EQ(plugin.WriteModularParameter(), 0);
    EXPECT_EQ(plugin.GetIndiceFichier(), 0);
    EXPECT_EQ(plugin.GetIndiceBanque(), 0);
    EXPECT_EQ(plugin.GetIndiceInstrument(), 1);
    const std::string text = readRaw(presetDir(0, 0, 1) / "Parametres");
    EXPECT_EQ(headerLine(text, 0), "Nom du fichier      : Alpha");
    EXPECT_EQ(headerLine(text, 2), "Nom de l'instrument : P1");
    plugin.SetIndicePreset(0, 0, 0);
    EXPECT_NE(plugin.stored(5), 0.625f);
    plugin.SetIndicePreset(0, 0, 1);
    EXPECT_EQ(plugin.stored(5), 0.625f);
    EXPECT_EQ(plugin.stored(kMarker), markerOf(0, 0, 1));
}

// Jack parameters come back exactly: a cable whose amount is 0, a dummy
// plug, a cable from a sync output and one set to its normalled source.
TEST_F(Editing, SavedJacksLoadBackUnchanged)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(0, 0, 0);
    struct Jack
    {
        int index;
        float value;
    } jacks[] = {{178, 5.0f}, {179, vyr::kCableDummyPlug}, {180, 4.0f}, {193, 26.0f}, {200, 57.0f}};
    for (const Jack& j : jacks)
        plugin.setParameter(j.index, j.value);
    plugin.setParameter(3, 0.0f);  // amount of the first cable: 0
    ASSERT_EQ(plugin.WriteModularParameter(), 0);
    // Moving to another preset and back reloads preset 0 from disk, so each equality shows a saved
    // jack value was read back unchanged.
    plugin.SetIndicePreset(0, 0, 2);
    plugin.SetIndicePreset(0, 0, 0);
    for (const Jack& j : jacks)
        EXPECT_EQ(plugin.stored(j.index), j.value) << j.index;
}

TEST_F(Editing, NewNamesRenameOnSave)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(0, 0, 1);
    // The new names only take effect on the save that follows.
    plugin.SetNouveauxNoms("Alpha", "Keys", "Warm");
    ASSERT_EQ(plugin.WriteModularParameter(), 0);
    EXPECT_EQ(readRaw(presetDir(0, 0, 2) / "NomInstrument").substr(0, 4), "Warm");
    // Presets are listed by name, so Warm comes after P0 and P2, at index 2.
    EXPECT_EQ(plugin.GetIndiceInstrument(), 2);  // P0, P2, Warm
    const std::string text = readRaw(presetDir(0, 0, 2) / "Parametres");
    EXPECT_EQ(headerLine(text, 2), "Nom de l'instrument : Warm");
    char name[64];
    plugin.getProgramName(name);
    const std::string path = plugin.getCurrentProgramme()->path;
    EXPECT_EQ(path, "Alpha/Keys/Warm");
}

// One case: the tree built for it, the action that creates an element, and the names that element
// and the new current position should have.
struct NewCase
{
    const char* what;
    std::vector<BankSpec> tree;
    std::function<void(NavPlugin&)> act;
    std::string bank, subBank, preset;
};

class NewElements : public NavFixture, public ::testing::WithParamInterface<NewCase>
{};

TEST_P(NewElements, AreNamedUniquelyMadeCurrentAndSaved)
{
    makeTree(GetParam().tree);
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(0, 0, 0);
    // This is set before the action, so the value found later proves the new element was saved
    // with the sound that was current.
    plugin.setParameter(5, 0.375f);
    GetParam().act(plugin);
    EXPECT_EQ(plugin.currentName(0), GetParam().bank);
    EXPECT_EQ(plugin.currentName(1), GetParam().subBank);
    EXPECT_EQ(plugin.currentName(2), GetParam().preset);
    char text[256];
    plugin.GetNomInstrument(text, plugin.GetIndiceInstrument(), -1, -1);
    EXPECT_EQ(GetParam().preset, text);
    // The programme was saved into it.
    const long bank = plugin.GetIndiceFichier(), sub = plugin.GetIndiceBanque(), preset = plugin.GetIndiceInstrument();
    // Parameter 5 is changed back in the first preset without saving, so only the new element's
    // file can still hold 0.375.
    plugin.SetIndicePreset(0, 0, 0);
    plugin.setParameter(5, 0.0f);
    plugin.SetIndicePreset(bank, sub, preset);
    EXPECT_EQ(plugin.stored(5), 0.375f);
    // Parameter 258 is the preset's index over the sub-bank's preset count: in the Preset case
    // Default1 is index 1 of Default0, Default1, Default2, so 1/3.
    EXPECT_EQ(plugin.stored(258), static_cast<float>(preset) / plugin.GetNbrInstrumentCourant());
}

// A new element takes the lowest unused DefaultN: with Default0 and Default2 present the preset is
// Default1, and a new sub-bank or bank starts with sub-bank and preset Default0.
const NewCase kNewCases[] = {
    {"Preset",
     {{"Alpha", {{"Pads", {"Default0", "Default2"}}}}},
     [](NavPlugin& p) { p.NewInstrument(0, 0); },
     "Alpha",
     "Pads",
     "Default1"},
    {"SubBank",
     {{"Alpha", {{"Default0", {"P0"}}}}},
     [](NavPlugin& p) { p.NewBanque(0); },
     "Alpha",
     "Default1",
     "Default0"},
    {"Bank",
     {{"Default0", {{"Pads", {"P0"}}}}},
     [](NavPlugin& p) { p.NewFichier(); },
     "Default1",
     "Default0",
     "Default0"},
};

INSTANTIATE_TEST_SUITE_P(Cases, NewElements, ::testing::ValuesIn(kNewCases),
                         [](const ::testing::TestParamInfo<NewCase>& c) { return std::string(c.param.what); });

TEST_F(Editing, RenamesAdoptTheNameAndSave)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(1, 0, 0);  // Beta / Bass / B0
    EXPECT_EQ(plugin.EcritureNomInstrument("Sub", 1, 0, 0), 0);
    EXPECT_EQ(plugin.currentName(2), "Sub");
    EXPECT_EQ(plugin.EcritureNomBanque("Low", 1, 0), 0);
    EXPECT_EQ(plugin.currentName(1), "Low");
    EXPECT_EQ(plugin.EcritureNomFichier("Aardvark", 1), 0);
    EXPECT_EQ(plugin.currentName(0), "Aardvark");
    // The bank's rename re-sorts the banks, and the plug-in follows its bank to index 0.
    EXPECT_EQ(plugin.GetIndiceFichier(), 0);  // sorted before Alpha
    EXPECT_EQ(std::string(plugin.getCurrentProgramme()->path), "Aardvark/Low/Sub");
    char text[256];
    plugin.GetNomInstrument(text, plugin.GetIndiceInstrument(), -1, -1);
    EXPECT_STREQ(text, "Sub");
}

TEST_F(Editing, SaveThroughTheAllBankWritesTheRealPreset)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    // The all bank is the last bank.
    const long all = plugin.GetNbrFichiers() - 1;
    plugin.SetIndicePreset(all, 0, 0);
    // The all bank's entry records the bank, sub-bank and preset it comes from; the save is
    // expected in that preset's folder.
    const CPreset* entry = CVyr7391v::ptree->GetBankAt(static_cast<int>(all))->GetSubBankAt(0)->GetPresetAt(0);
    const int b = entry->originBank, s = entry->originSubBank, k = entry->originPreset;
    plugin.setParameter(5, 0.875f);
    ASSERT_EQ(plugin.WriteModularParameter(), 0);
    EXPECT_EQ(plugin.GetIndiceFichier(), all);
    const std::string text = readRaw(presetDir(b, s, k) / "Parametres");
    EXPECT_EQ(headerLine(text, 0), "Nom du fichier      : " + std::string(CVyr7391v::ptree->lectureNomFichier(b)));
    // The test expects 0.875 to be written as this line, in six-digit exponent form.
    EXPECT_NE(text.find("AMOUNT_FM3_OSC1 8.750000e-01\n"), std::string::npos);
}

TEST_F(Editing, SaveRecreatesABankDeletedElsewhere)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    // Both plug-ins share the data folder, so the other's deletion removes Beta while this one
    // still has B1 current.
    NavPlugin& other = newPlugin();
    plugin.SetIndicePreset(1, 0, 1);  // Beta / Bass / B1
    plugin.setParameter(5, 0.25f);
    other.SupprimeRepertoireFichier(1);
    ASSERT_EQ(plugin.GetNbrFichiers(), 2);
    ASSERT_EQ(plugin.WriteModularParameter(), 0);
    // The save recreated Beta, bringing the bank count back to 3.
    EXPECT_EQ(plugin.GetNbrFichiers(), 3);
    EXPECT_EQ(plugin.currentName(0), "Beta");
    EXPECT_EQ(plugin.currentName(1), "Bass");
    EXPECT_EQ(plugin.currentName(2), "B1");
    plugin.SetIndicePreset(0, 0, 0);
    // The recreated Bass sub-bank holds only B1, so B1 is now index 0.
    plugin.SetIndicePreset(1, 0, 0);
    EXPECT_EQ(plugin.stored(5), 0.25f);
}

struct DeleteCase
{
    const char* what;
    std::function<void(NavPlugin&)> remove;
    // The expected preset index after the deletion.
    long preset;       // current preset afterwards
    bool soundKept;    // the unsaved change survives
    const char* name;  // current preset name afterwards
};

class Deletions : public NavFixture, public ::testing::WithParamInterface<DeleteCase>
{};

TEST_P(Deletions, KeepTheCurrentPresetUnlessItWasDeleted)
{
    // The current position starts at Keys / P2, index 2 of four, with Leads as a second sub-bank.
    makeTree({{"Alpha", {{"Keys", {"P0", "P1", "P2", "P3"}}, {"Leads", {"L0"}}}}});
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(0, 0, 2);  // P2
    plugin.setParameter(5, 0.3125f);
    GetParam().remove(plugin);
    EXPECT_EQ(plugin.GetIndiceInstrument(), GetParam().preset);
    EXPECT_EQ(plugin.currentName(2), GetParam().name);
    EXPECT_EQ(plugin.stored(5) == 0.3125f, GetParam().soundKept);
}

// Deleting the current preset resets to index 0 and drops the unsaved sound; deleting an earlier
// preset moves P2 from 2 to 1; deleting a later one or the other sub-bank leaves index 2; deleting
// the current sub-bank leaves Leads, whose first preset is L0.
const DeleteCase kDeleteCases[] = {
    {"TheCurrentPreset", [](NavPlugin& p) { p.SupprimeRepertoireInstrument(0, p.GetIndiceBanque(), 2); }, 0, false,
     "P0"},
    {"ThePresetJustBefore", [](NavPlugin& p) { p.SupprimeRepertoireInstrument(0, p.GetIndiceBanque(), 1); }, 1, true,
     "P2"},
    {"AnEarlierPreset", [](NavPlugin& p) { p.SupprimeRepertoireInstrument(0, p.GetIndiceBanque(), 0); }, 1, true, "P2"},
    {"ALaterPreset", [](NavPlugin& p) { p.SupprimeRepertoireInstrument(0, p.GetIndiceBanque(), 3); }, 2, true, "P2"},
    {"AnotherSubBank", [](NavPlugin& p) { p.SupprimeRepertoireBanque(0, 1); }, 2, true, "P2"},
    {"TheCurrentSubBank", [](NavPlugin& p) { p.SupprimeRepertoireBanque(0, p.GetIndiceBanque()); }, 0, false, "L0"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Deletions, ::testing::ValuesIn(kDeleteCases),
                         [](const ::testing::TestParamInfo<DeleteCase>& c) { return std::string(c.param.what); });
}  // namespace

// Saving into another existing preset stores the sound that was current, not
// the target's own, and renames nothing.
TEST_F(Editing, SaveIntoAnExistingPresetStoresTheCurrentSound)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(0, 0, 0);
    plugin.setParameter(5, 0.625f);
    // The sound of preset 0 is written into preset 2's existing file.
    ASSERT_EQ(plugin.WriteModularParameterAt(0, 0, 2), 0);
    // The position moves to the target, and the preset count stays at 3 because nothing was added.
    EXPECT_EQ(plugin.GetIndiceInstrument(), 2);
    EXPECT_EQ(plugin.GetNbrInstrument(0, 0), 3);
    char name[64];
    plugin.GetNomInstrument(name, 2, 0, 0);
    EXPECT_STREQ(name, "P2");
    plugin.SetIndicePreset(0, 0, 1);
    plugin.SetIndicePreset(0, 0, 2);
    EXPECT_EQ(plugin.stored(5), 0.625f);
    // The marker of preset 0 shows that the whole record was copied, not only parameter 5.
    EXPECT_EQ(plugin.stored(kMarker), markerOf(0, 0, 0));
    plugin.SetIndicePreset(0, 0, 0);
    EXPECT_NE(plugin.stored(5), 0.625f);  // the source preset is untouched

    // A nonzero result means nothing was written: index 3 is past the three presets, and sub-bank
    // 7 is not in the tree.
    EXPECT_EQ(plugin.WriteModularParameterAt(0, 0, 3), 1);  // past the end
    EXPECT_EQ(plugin.WriteModularParameterAt(0, 7, 0), 1);
}
