// One configuration: assignments, ranges, the learnt-request ring, the
// controller values and the XML file.
#include "ControlMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr ControlMap::Type CC = ControlMap::kTypeCC;
constexpr ControlMap::Type NRPN = ControlMap::kTypeNRPN;

/// The controls and parameters of a map as (type, number, parameter) in
/// the map's order.
std::vector<std::array<int, 3>> listing(const ControlMap& map)
{
    std::vector<std::array<int, 3>> out;
    for (const auto& [key, entry] : map.getEntries())
        out.push_back({key.first, key.second, entry.parameter});
    return out;
}

struct Op
{
    enum Kind
    {
        add,
        removeEntry,
        removeParameter,
        clear
    } kind;
    ControlMap::Type type;
    int number;
    int parameter;
};

struct AssignmentCase
{
    const char* name;
    std::vector<Op> ops;
    std::vector<std::array<int, 3>> expected;
};

class Assignment : public ::testing::TestWithParam<AssignmentCase>
{};

TEST_P(Assignment, EntriesAndParameterIndexAgree)
{
    const AssignmentCase& c = GetParam();
    ControlMap map(1, "m");
    for (const Op& op : c.ops)
    {
        switch (op.kind)
        {
        case Op::add:
            map.addEntry(op.type, op.number, op.parameter);
            break;
        case Op::removeEntry:
            map.removeEntry(op.type, op.number, op.parameter);
            break;
        case Op::removeParameter:
            map.removeParameter(op.parameter);
            break;
        case Op::clear:
            map.clear();
            break;
        }
    }
    EXPECT_EQ(listing(map), c.expected);
    // The parameter index lists exactly the parameters of the entries.
    ASSERT_EQ(map.getParameterKeys().size(), c.expected.size());
    for (const auto& e : c.expected)
    {
        EXPECT_EQ(map.getControlType(e[2]), e[0]);
        EXPECT_EQ(map.getControlId(e[2]), e[1]);
        EXPECT_TRUE(map.hasEntry(static_cast<ControlMap::Type>(e[0]), e[1], e[2]));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Assignment,
    ::testing::Values(
        AssignmentCase{"one control drives several parameters in assignment order",
                       {{Op::add, CC, 7, 20}, {Op::add, CC, 7, 10}},
                       {{CC, 7, 20}, {CC, 7, 10}}},
        AssignmentCase{"a parameter learnt twice for one control keeps one entry",
                       {{Op::add, CC, 7, 10}, {Op::add, CC, 7, 10}},
                       {{CC, 7, 10}}},
        AssignmentCase{"a parameter moves to its new control, others stay",
                       {{Op::add, CC, 5, 10}, {Op::add, CC, 5, 11}, {Op::add, CC, 7, 10}},
                       {{CC, 5, 11}, {CC, 7, 10}}},
        AssignmentCase{"controls ordered by type then number",
                       {{Op::add, NRPN, 261, 1}, {Op::add, CC, 74, 2}, {Op::add, CC, 1, 3}},
                       {{CC, 1, 3}, {CC, 74, 2}, {NRPN, 261, 1}}},
        AssignmentCase{"removing a control with a negative parameter frees all of it",
                       {{Op::add, CC, 7, 10}, {Op::add, CC, 7, 20}, {Op::add, CC, 8, 30}, {Op::removeEntry, CC, 7, -1}},
                       {{CC, 8, 30}}},
        AssignmentCase{"removing one entry of a control",
                       {{Op::add, CC, 7, 10}, {Op::add, CC, 7, 20}, {Op::removeEntry, CC, 7, 10}},
                       {{CC, 7, 20}}},
        AssignmentCase{"removing an entry that is not there changes nothing",
                       {{Op::add, CC, 7, 10}, {Op::removeEntry, CC, 7, 11}, {Op::removeEntry, NRPN, 7, 10}},
                       {{CC, 7, 10}}},
        AssignmentCase{"removing a parameter",
                       {{Op::add, CC, 7, 10}, {Op::add, CC, 7, 20}, {Op::removeParameter, CC, 0, 10}},
                       {{CC, 7, 20}}},
        AssignmentCase{"clear", {{Op::add, CC, 7, 10}, {Op::add, NRPN, 300, 20}, {Op::clear, CC, 0, 0}}, {}}),
    [](const auto& p) { return "case" + std::to_string(p.index); });

TEST(ControlMap, ClearFreesEveryParameter)
{
    ControlMap map;
    map.addEntry(CC, 7, 10);
    map.addEntry(NRPN, 261, 20);
    map.clear();
    for (int p : {10, 20})
    {
        EXPECT_EQ(map.getControlId(p), -1);
        EXPECT_EQ(map.getControlType(p), ControlMap::kTypeNone);
    }
}

TEST(ControlMap, ControlValueSetsEveryTargetThroughItsRange)
{
    ControlMap map;
    map.addEntry(CC, 7, 10);
    map.addEntry(CC, 7, 20);
    map.setMin(CC, 7, 20, 0.8f);  // inverted: min above max
    map.setMax(CC, 7, 20, 0.2f);
    map.setMin(CC, 9, 20, 0.5f);  // no such entry: nothing
    EXPECT_EQ(map.getMin(CC, 7, 20), 0.8f);
    EXPECT_EQ(map.getMax(CC, 7, 20), 0.2f);
    EXPECT_EQ(map.getMin(CC, 9, 20), 0.0f);
    EXPECT_EQ(map.getMax(CC, 9, 20), 1.0f);

    ControlMapSmoothingState state;
    state.insert(10);
    state.insert(20);
    const struct
    {
        float value, target10, target20;
    } cases[] = {{1.0f, 1.0f, 0.2f}, {0.0f, 0.0f, 0.8f}, {0.5f, 0.5f, 0.5f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        map.processControl(&state, CC, 7, c.value);
        EXPECT_FLOAT_EQ(state.find(10)->target, c.target10);
        EXPECT_FLOAT_EQ(state.find(20)->target, c.target20);
        EXPECT_TRUE(state.find(10)->active);
    }
    // Another control, or an NRPN of the same number, reaches nothing.
    state.find(10);
    ControlMapSmoothingState other;
    other.insert(10);
    map.processControl(&other, NRPN, 7, 1.0f);
    map.processControl(&other, CC, 8, 1.0f);
    EXPECT_FALSE(other.find(10)->active);
}

TEST(ControlMap, ControlValueIsDroppedWhileAnotherThreadHoldsTheMaps)
{
    ControlMap map;
    map.addEntry(CC, 7, 10);
    ControlMapSmoothingState state;
    state.insert(10);
    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        const std::lock_guard<std::recursive_mutex> guard(gControlMapMutex);
        held = true;
        while (!done)
            std::this_thread::yield();
    });
    while (!held)
        std::this_thread::yield();
    map.processControl(&state, CC, 7, 1.0f);
    EXPECT_FALSE(state.find(10)->active);
    done = true;
    holder.join();
    map.processControl(&state, CC, 7, 1.0f);
    EXPECT_TRUE(state.find(10)->active);
}

TEST(ControlMap, RingKeepsSixteenRequestsAndDropsTheSeventeenth)
{
    ControlMap map;
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(map.requestForAssignment(CC, i, i, 1.0f), i < 16) << i;
    ControlMapSmoothingState state;
    map.handleAssignmentRequest(&state);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(map.getControlId(i), i);
        ASSERT_NE(state.find(i), nullptr);
        // The controller's position is the parameter's target at once.
        EXPECT_TRUE(state.find(i)->active);
        EXPECT_EQ(state.find(i)->target, 1.0f);
    }
    EXPECT_EQ(map.getControlId(16), -1);
    EXPECT_EQ(state.find(16), nullptr);
    // The ring is empty again and takes new requests, across its wrap.
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_TRUE(map.requestForAssignment(NRPN, 300 + round, 40, 0.5f));
        map.handleAssignmentRequest(nullptr);
        EXPECT_EQ(map.getControlId(40), 300 + round);
    }
}

TEST(ControlMap, CopyCarriesEntriesIdNameAndRing)
{
    ControlMap map(4, "four");
    map.addEntry(CC, 7, 10);
    map.setMax(CC, 7, 10, 0.25f);
    map.requestForAssignment(CC, 9, 11, 1.0f);
    ControlMap copy(map);
    EXPECT_EQ(copy.getId(), 4);
    EXPECT_EQ(copy.getName(), "four");
    EXPECT_EQ(copy.getMax(CC, 7, 10), 0.25f);
    EXPECT_EQ(copy.getAssignmentFifo().writeIndex(), 1u);
    copy.handleAssignmentRequest(nullptr);
    EXPECT_EQ(copy.getControlId(11), 9);
    EXPECT_EQ(map.getControlId(11), -1);
}

// ---- XML

TEST(ControlMapFile, LayoutOfASavedMap)
{
    ControlMap map(3, "Live set");
    map.addEntry(NRPN, 261, 118);
    map.addEntry(CC, 7, 116);
    map.addEntry(CC, 7, 0);
    map.setMin(CC, 7, 0, 0.25f);
    const juce::String text = map.toText();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    const std::unique_ptr<juce::XmlElement> root = juce::parseXML(text);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "map");
    EXPECT_EQ(root->getAttributeName(0), "name");
    EXPECT_EQ(root->getAttributeValue(0), "Live set");
    EXPECT_EQ(root->getAttributeName(1), "id");
    EXPECT_EQ(root->getAttributeValue(1), "3");
    const juce::XmlElement* inner = root->getChildByName("map");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getStringAttribute("name"), "map");
    std::vector<juce::String> controls;
    for (const auto* control : inner->getChildIterator())
    {
        juce::String line = control->getStringAttribute("type") + " " + control->getStringAttribute("id");
        for (const auto* entry : control->getChildIterator())
            line << " [" << entry->getStringAttribute("param") << " " << entry->getStringAttribute("min") << " "
                 << entry->getStringAttribute("max") << "]";
        controls.push_back(line);
    }
    EXPECT_EQ(controls, (std::vector<juce::String>{"cc 7 [116 0 1] [0 0.25 1]", "nrpn 261 [118 0 1]"}));
}

TEST(ControlMapFile, SavedAndLoadedBitExactly)
{
    const float awkward[] = {0.1f,        1.0f / 3.0f,
                             1e-7f,       -0.0f,
                             0.99999994f, std::numeric_limits<float>::denorm_min(),
                             -2.5f,       std::numeric_limits<float>::max()};
    ControlMap map(12, "exact");
    int parameter = 0;
    for (float v : awkward)
    {
        map.addEntry(CC, parameter, parameter);
        map.setMin(CC, parameter, parameter, v);
        map.setMax(CC, parameter, parameter, -v);
        ++parameter;
    }
    const juce::File file = juce::File::createTempFile("xml").getSiblingFile("exact-map-test.xml");
    ASSERT_TRUE(map.save(file));
    ControlMap loaded;
    ASSERT_TRUE(loaded.load(file));
    EXPECT_EQ(loaded.getId(), 12);
    EXPECT_EQ(loaded.getName(), "exact");
    parameter = 0;
    for (float v : awkward)
    {
        SCOPED_TRACE(v);
        const float min = loaded.getMin(CC, parameter, parameter);
        const float max = loaded.getMax(CC, parameter, parameter);
        EXPECT_EQ(std::memcmp(&min, &v, sizeof(float)), 0);
        const float negated = -v;
        EXPECT_EQ(std::memcmp(&max, &negated, sizeof(float)), 0);
        ++parameter;
    }
    // Saving the loaded map writes the same bytes.
    EXPECT_EQ(loaded.toText(), map.toText());
    file.deleteFile();
}

struct FileCase
{
    const char* name;
    const char* xml;
    int id;
    std::vector<std::array<int, 3>> entries;   // type, number, parameter
    std::vector<std::array<float, 2>> bounds;  // min, max per entry
};

class FileFields : public ::testing::TestWithParam<FileCase>
{};

TEST_P(FileFields, MissingAndDamagedFields)
{
    const FileCase& c = GetParam();
    ControlMap map(-1, "");
    ASSERT_TRUE(map.loadFromText(c.xml));
    EXPECT_EQ(map.getId(), c.id);
    EXPECT_EQ(listing(map), c.entries);
    std::size_t i = 0;
    for (const auto& [key, entry] : map.getEntries())
    {
        ASSERT_LT(i, c.bounds.size());
        EXPECT_EQ(entry.min, c.bounds[i][0]) << i;
        EXPECT_EQ(entry.max, c.bounds[i][1]) << i;
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileFields,
    ::testing::Values(
        FileCase{
            "no max gives 0",
            R"(<map name="a" id="2"><map name="map"><control type="cc" id="7"><entry param="5" min="0.5"/></control></map></map>)",
            2,
            {{CC, 7, 5}},
            {{0.5f, 0.0f}}},
        FileCase{"missing id, param, control id",
                 R"(<map><map name="map"><control type="nrpn"><entry min="0" max="1"/></control></map></map>)",
                 -1,
                 {{NRPN, 0, 0}},
                 {{0.0f, 1.0f}}},
        FileCase{
            "an unknown type text is type 0",
            R"(<map id="1"><map name="map"><control type="CC" id="7"><entry param="5" min="0" max="1"/></control></map></map>)",
            1,
            {{0, 7, 5}},
            {{0.0f, 1.0f}}},
        FileCase{
            "parameters no controller may drive are skipped",
            R"(<map id="1"><map name="map"><control type="cc" id="7"><entry param="178" min="0" max="1"/><entry param="266" min="0" max="1"/><entry param="-1" min="0" max="1"/><entry param="177" min="0" max="1"/></control></map></map>)",
            1,
            {{CC, 7, 177}},
            {{0.0f, 1.0f}}},
        FileCase{
            "bounds that are not finite take the defaults",
            R"(<map id="1"><map name="map"><control type="cc" id="1"><entry param="1" min="nan" max="inf"/></control><control type="cc" id="2"><entry param="2" min="-1e99" max="1e99"/></control><control type="cc" id="3"><entry param="3" min="x" max=" +0.5 "/></control></map></map>)",
            1,
            {{CC, 1, 1}, {CC, 2, 2}, {CC, 3, 3}},
            {{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.5f}}},
        FileCase{
            "other children and other inner maps are ignored",
            R"(<map id="1"><junk/><map name="other"><control type="cc" id="1"><entry param="1"/></control></map><map name="map"><x/><control type="cc" id="2"><y/><entry param="2" min="0" max="1"/></control></map></map>)",
            1,
            {{CC, 2, 2}},
            {{0.0f, 1.0f}}},
        FileCase{"another root tag reads only name and id",
                 R"(<conf id="8"><map name="map"><control type="cc" id="2"><entry param="2"/></control></map></conf>)",
                 8,
                 {},
                 {}}),
    [](const auto& p) { return "case" + std::to_string(p.index); });

TEST(ControlMapFile, UnreadableTextLeavesTheMapAsItWas)
{
    const char* texts[] = {
        "",
        "not xml",
        R"(<map id="9"><map name="map"><control type="cc" id="2"><entry param="2"/></control></map>)",
        // A processing instruction inside an element: the XML parser would loop for ever.
        R"(<p n=""d=""><??>")",
        R"(<?xml version="1.0" encoding="UTF-8"?><map id="9"><?x?></map>)",
    };
    juce::String deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<map>";
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        ControlMap map(4, "kept");
        map.addEntry(CC, 7, 10);
        EXPECT_FALSE(map.loadFromText(text));
        EXPECT_EQ(map.getId(), 4);
        EXPECT_EQ(map.getName(), "kept");
        EXPECT_EQ(listing(map), (std::vector<std::array<int, 3>>{{CC, 7, 10}}));
    }
    ControlMap map(4, "kept");
    EXPECT_FALSE(map.loadFromText(deep));
    EXPECT_FALSE(map.load(juce::File("/nonexistent/folder/map.xml")));
}

TEST(ControlMapFile, LoadingAddsToTheEntriesAlreadyThere)
{
    ControlMap map(4, "kept");
    map.addEntry(CC, 7, 10);
    map.addEntry(CC, 8, 11);
    ASSERT_TRUE(map.loadFromText(
        R"(<map name="new"><map name="map"><control type="cc" id="9"><entry param="11" min="0" max="1"/></control></map></map>)"));
    EXPECT_EQ(map.getName(), "new");
    EXPECT_EQ(map.getId(), 4);
    EXPECT_EQ(listing(map), (std::vector<std::array<int, 3>>{{CC, 7, 10}, {CC, 9, 11}}));
}
}  // namespace

namespace {
// Only a regular file is read: opening a FIFO would block, and reading a
// device might never end.
TEST(ControlMapFile, OnlyRegularFilesAreRead)
{
    const juce::File folder = juce::File::createTempFile("xml").getSiblingFile("special-map-test");
    folder.deleteRecursively();
    ASSERT_TRUE(folder.createDirectory());
    const juce::File fifo = folder.getChildFile("fifo.xml");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const juce::File device = folder.getChildFile("device.xml");
    ASSERT_EQ(::symlink("/dev/zero", device.getFullPathName().toRawUTF8()), 0);
    for (const juce::File& file : {fifo, device})
    {
        SCOPED_TRACE(file.getFileName());
        juce::String text;
        EXPECT_FALSE(ControlMap::readTextFile(file, text));
        ControlMap map;
        EXPECT_FALSE(map.load(file));
    }
    folder.deleteRecursively();
}

TEST(ControlMapFile, OnlyUtf8TextReachesTheParser)
{
    const std::string valid = "\xEF\xBB\xBF<map name=\"\xC3\x84rger\" id=\"1\"/>";
    juce::String text;
    ASSERT_TRUE(ControlMap::textFromBytes(valid.data(), valid.size(), text));
    ControlMap map;
    ASSERT_TRUE(map.loadFromText(text));
    EXPECT_EQ(map.getName(), juce::String::fromUTF8("\xC3\x84rger"));
    const std::string invalid[] = {"<ma\x90\xf8 naa\x90\xf8 ", "<map name=\"\xC3\"/>",
                                   "<map name=\"\xF8\x88\x80\x80\x80\"/>", "\xFF\xFE<\0m\0"};
    for (const std::string& bytes : invalid)
        EXPECT_FALSE(ControlMap::textFromBytes(bytes.data(), bytes.size(), text));
}
}  // namespace
