// The controller maps inside the plug-in: the default configuration at
// start-up, controller values smoothed onto parameters by the audio thread
// without allocating, the map identifier in the chunk, and the one-time
// import of the old controller file.
#include "../engine/AllocationCounter.h"
#include "../hostplay/HostPlayFixture.h"

#include "OldControlFile.h"
#include "jucePreferencesManagerImplementation.h"
#include "patterns/Singleton.h"

namespace hostplay {
namespace {
constexpr int kVolume = 116;  // VOLUME_GENERAL, host-visible

// Before each test the fixture writes two maps and a properties file that names "live" as the
// default. A plug-in built afterwards therefore starts on map id 5.
struct PluginMaps : HostPlay
{
    void SetUp() override
    {
        HostPlay::SetUp();
        data = juce::File(CVyr7391v::getPluginDataDirectory());
        control = data.getChildFile("control");
        control.deleteRecursively();
        ASSERT_TRUE(control.createDirectory());
        // The live map sends CC 7 to parameter 116 over 0..1 and CC 74 to parameter 0 with min 1
        // and max 0, an inverted range. It also sends NRPN 261 to parameter 10.
        write("live.xml",
              R"(<map name="live" id="5"><map name="map">)"
              R"(<control type="cc" id="7"><entry param="116" min="0" max="1"/></control>)"
              R"(<control type="cc" id="74"><entry param="0" min="1" max="0"/></control>)"
              R"(<control type="nrpn" id="261"><entry param="10" min="0" max="1"/></control>)"
              R"(</map></map>)");
        // The other map, id 9, sends CC 7 to parameter 117, so a switch to it shows in the chunk's
        // map id.
        write("other.xml",
              R"(<map name="other" id="9"><map name="map">)"
              R"(<control type="cc" id="7"><entry param="117" min="0" max="1"/></control>)"
              R"(</map></map>)");
        write("configurations.props", R"(<PROPERTIES><VALUE name="default" val="live"/></PROPERTIES>)");
    }
    void TearDown() override { control.deleteRecursively(); }
    void write(const char* name, const char* text) { ASSERT_TRUE(control.getChildFile(name).replaceWithText(text)); }
    juce::File data, control;
};

TEST_F(PluginMaps, AudioThreadSmoothsMappedControllersWithoutAllocating)
{
    TestPlugin plugin;
    hold(plugin);
    plugin.setSampleRate(44100.0f);
    plugin.resume();
    ControlMapClient& client = plugin.fControlManager.client;
    ASSERT_EQ(client.getCurrentId(), 5);
    // Learning runs alongside: parameter 30 waits for a control.
    client.setLearning(true);
    client.setLearntParameter(30);

    constexpr int kFrames = 256;
    // All 64 event lists are built before the allocation baseline, so building them is not
    // counted.
    std::vector<MidiList> lists(64);
    std::vector<VstEvents*> events;
    for (size_t i = 0; i < lists.size(); ++i)
    {
        // v runs 0, 2, …, 126 across the lists and so stays within the 7-bit data range.
        const int v = static_cast<int>(i * 2);
        lists[i].add(0xB0, 7, v);
        lists[i].add(0xB0, 74, 127 - v);
        // Controllers 99, 98 and 6 form a MIDI NRPN select-and-data sequence. The smoothing check
        // on parameter 10 below relies on it reaching the mapped NRPN.
        lists[i].add(0xB0, 99, 1);
        lists[i].add(0xB0, 98, 5);
        lists[i].add(0xB0, 6, v);
        // Controllers 20 to 22 rotate across the lists and are unmapped. With learning on, one of
        // them answers the pending request for parameter 30, hence the later check that its
        // control is at least 20.
        lists[i].add(0xB0, 20 + static_cast<int>(i % 3), v);
        lists[i].add(0x90, 60, 100);
        events.push_back(lists[i].list());
    }
    // One block is rendered before volumeBefore and the baseline are taken, so the measured window
    // starts after it.
    plugin.renderFrames(kFrames);
    const float volumeBefore = plugin.getParameter(kVolume);

    // Only allocations on this thread are counted. The 400 calls cycle through the 64 lists by
    // call % 64.
    const std::size_t before = alloccount::ThisThreadAllocations();
    for (int call = 0; call < 400; ++call)
    {
        plugin.processEvents(events[static_cast<size_t>(call) % events.size()]);
        float* out[2] = {plugin.left.data(), plugin.right.data()};
        plugin.processReplacing(nullptr, out, kFrames);
    }
    EXPECT_EQ(alloccount::ThisThreadAllocations() - before, 0u);

    // The path ran: the mapped parameters moved, and a request was learnt.
    EXPECT_NE(plugin.getParameter(kVolume), volumeBefore);
    ControlMapSmoothingState::Entry entry;
    ASSERT_TRUE(client.getSmoothingEntry(10, entry));
    EXPECT_GT(entry.current, 0.0f);
    // The learnt request is turned into an assignment here, outside the measured loop, so that
    // step's allocations do not count.
    client.handleAssignmentRequest();
    EXPECT_GE(client.getControlId(30), 20);
}

TEST_F(PluginMaps, ChunkCarriesAndRestoresTheMapIdentifier)
{
    TestPlugin plugin;
    hold(plugin);
    ControlMapClient& client = plugin.fControlManager.client;
    // The lambda checks that the chunk is exactly one ParamProgramme and returns the map id stored
    // in it.
    auto chunkId = [&plugin]() {
        void* data = nullptr;
        const VstInt32 size = plugin.getChunk(&data, false);
        EXPECT_EQ(size, static_cast<VstInt32>(sizeof(ParamProgramme)));
        return static_cast<const ParamProgramme*>(data)->controlMapId;
    };
    EXPECT_EQ(chunkId(), 5);
    void* data = nullptr;
    plugin.getChunk(&data, false);
    // The chunk is copied into a buffer owned by the test, and each case feeds that copy to
    // setChunk.
    ParamProgramme chunk = *static_cast<const ParamProgramme*>(data);

    // A 300-byte chunk is too short to carry the id, so the default map (5) becomes current. For
    // id 42, which no configuration has, the client's id is -1, yet the next chunk still carries
    // 42, so the unknown id survives a save.
    struct Case
    {
        const char* name;
        int32_t id;
        int size;
        int current;    // the client's map id afterwards
        int32_t saved;  // controlMapId of the next getChunk
    } cases[] = {
        {"another configuration", 9, static_cast<int>(sizeof(ParamProgramme)), 9, 9},
        {"back", 5, static_cast<int>(sizeof(ParamProgramme)), 5, 5},
        {"too short to carry it: the default", 9, 300, 5, 5},
        {"an id no configuration has: the empty map", 42, static_cast<int>(sizeof(ParamProgramme)), -1, 42},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        chunk.controlMapId = c.id;
        ASSERT_EQ(plugin.setChunk(&chunk, c.size, false), 0);
        EXPECT_EQ(client.getCurrentId(), c.current);
        EXPECT_EQ(chunkId(), c.saved);
    }
}

TEST_F(PluginMaps, ConstructionImportsTheOldControllerFileOnce)
{
    auto& prefs = Singleton<jucePreferencesManagerImplementation>::getInstance();
    // The preferences are pointed at the plug-in's own file and the flag is cleared, so
    // constructing the plug-in runs the import.
    prefs.setPreferenceFile(juce::File(CVyr7391v::getFichierPreference()));
    prefs.setValue(Vyr7391vPrefs::kVyrPrefConfigImported, false);
    const juce::File old = data.getChildFile("save/controlMidi");
    ASSERT_TRUE(old.create());
    ASSERT_TRUE(old.replaceWithText("WIDTH_OSC1 74\nRANGE_OSC1 131\n"));
    {
        TestPlugin plugin;
        EXPECT_TRUE(prefs.getBoolValue(Vyr7391vPrefs::kVyrPrefConfigImported, false));
        const auto map = plugin.fControlManager.client.getControlMap(OldControlFile::kImportedName);
        EXPECT_EQ(map->getControlId(0), 74);
        EXPECT_EQ(map->getControlId(118), 131);
        // The smallest id the folder's configurations leave free.
        EXPECT_EQ(map->getId(), 0);
    }
    // The imported configuration's file, its name plus ".xml", exists once the first plug-in is
    // gone.
    EXPECT_TRUE(control.getChildFile(juce::String(OldControlFile::kImportedName) + ".xml").existsAsFile());
    // The file is deleted before the second plug-in is built, with the flag already set. That
    // shows the import does not run again: the map has no parameters and no file comes back.
    control.getChildFile(juce::String(OldControlFile::kImportedName) + ".xml").deleteFile();
    {
        TestPlugin plugin;
        EXPECT_FALSE(
            plugin.fControlManager.client.getControlMap(OldControlFile::kImportedName)->getParameters().size());
    }
    EXPECT_FALSE(control.getChildFile(juce::String(OldControlFile::kImportedName) + ".xml").exists());
    old.deleteFile();
}
}  // namespace
}  // namespace hostplay
