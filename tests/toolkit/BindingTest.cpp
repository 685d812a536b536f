// Parameter binding: receptor fan-out, style tables, host codes, the shared
// bitmap cache and the editor's mailbox.
#include "EditorMailbox.h"
#include "ToolkitFixture.h"

#include <thread>

using namespace toolkit_test;

namespace {

// Records every callback as a line in a shared log so tests can check who heard what and in which
// order; the value is scaled by ten and truncated, so 0.5 logs as "5" and 1.0 as "10".
class Receptor : public AParameterReceptor
{
public:
    Receptor(std::string name, std::vector<std::string>* log)
        : name_(std::move(name))
        , log_(log)
    {}
    void setParameter(int index, float value) override
    {
        log_->push_back(name_ + " " + std::to_string(index) + "=" + std::to_string(int(value * 10)));
    }
    // The highlight is truncated to an int, so 2.0 logs as "hl2".
    void setHighlight(float h) override { log_->push_back(name_ + " hl" + std::to_string(int(h))); }

private:
    std::string name_;
    // Not owned: the vector must outlive the receptor.
    std::vector<std::string>* log_;
};

TEST(Binding, ReceptorsHearTheirIndexInRegistrationOrder)
{
    GuiInterface gi;
    std::vector<std::string> log;
    Receptor first("first", &log), second("second", &log), other("other", &log);
    // The second receptor is registered on index 12 before the first, so the expected "second"
    // then "first" shows that registration order decides, not declaration order.
    gi.addParameterListener(12, &second);
    gi.addParameterListener(13, &other);
    gi.addParameterListener(12, &first);
    gi.setParameter(12, 0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"second 12=5", "first 12=5"}));
    log.clear();
    gi.setHighlight(13, 2.0f);
    EXPECT_EQ(log, std::vector<std::string>{"other hl2"});
    gi.removeParameterListener(12, &second);
    // Removing a receptor from an index it never joined leaves the remaining receptor on 12 in
    // place.
    gi.removeParameterListener(12, &other);  // not registered there: nothing
    log.clear();
    gi.setParameter(12, 1.0f);
    EXPECT_EQ(log, std::vector<std::string>{"first 12=10"});
    // An index with no receptors adds nothing, so the log keeps its single entry.
    gi.setParameter(99, 1.0f);
    EXPECT_EQ(log.size(), 1u);
}

// Counts how often the style table is built and fills it with two knob styles; reserve(2) means
// the two emplace_back calls cause no reallocation while it is filled.
class CountingHub : public GuiInterface
{
public:
    void CreateKnobStyles() override
    {
        ++builds;
        knobStyles.reserve(2);
        knobStyles.emplace_back(nullptr, 40, 40, 64, false, nullptr);
        knobStyles.emplace_back(nullptr, 20, 20, 32, false, nullptr);
    }
    int builds = 0;
};

// The first GetKnobStyle builds the table; later requests, for the same or another index, reuse
// it, and the returned pointer stays the same.
TEST(Binding, StyleTablesAreBuiltOnceAtFirstRequest)
{
    CountingHub hub;
    AKnobStyle* first = hub.GetKnobStyle(0);
    EXPECT_EQ(hub.builds, 1);
    EXPECT_EQ(hub.GetKnobStyle(0), first);
    EXPECT_EQ(hub.GetKnobStyle(1)->frameCount, 32);
    EXPECT_EQ(hub.builds, 1);
    // The first style was given 40 by 40, and the expected centre is 20, half of that width; the
    // default value of 0.5 is not passed in here.
    EXPECT_EQ(first->centerX, 20);
    EXPECT_FLOAT_EQ(first->defaultValue, 0.5f);
}

TEST(Binding, HostCodesFromTheVendorString)
{
    // The expected codes show that a name only counts at the start of the string ("My ProTools"
    // gives 0, "ProTools" gives 2), that a cut-off name such as "Logi" matches nothing, and that
    // the empty string falls back to 0.
    const std::pair<const char*, int> cases[] = {
        {"Logic Pro X", 6},
        {"My ProTools", 0},
        {"ProTools", 2},
        {"Image-Line", 3},
        {"FXpansion Audio", 4},
        {"DigitalPerformer", 5},
        {"TembrixAudioUnit", 1},
        {"Tembrix Marvessa", 7},
        {"", 0},
        {"Logi", 0},
    };
    FakePlugin plugin;
    TestInstrument ii(&plugin);
    // One instrument serves every case, so the test relies on getHost reading the plugin's current
    // vendor on each call.
    for (const auto& [vendor, code] : cases)
    {
        SCOPED_TRACE(vendor);
        plugin.vendor = vendor;
        EXPECT_EQ(ii.getHost(), code);
    }
    // The qualified call reaches the base class's knob mode, whatever TestInstrument overrides.
    EXPECT_EQ(ii.InstrumentInterface::getKnobMode(), 2);
}

TEST(Binding, InstrumentInterfaceReachesThePluginSlots)
{
    FakePlugin plugin;
    TestInstrument ii(&plugin);
    ii.setParameter(5, 0.25f);
    ii.beginParameterAutomated(5);
    ii.endParameterAutomated(5);
    ii.sendNoteOn(60, 100, 0);
    ii.sendNoteOff(60, 0);
    // Five calls are recorded in order: the set, the begin and end of automation, the note on and
    // the note off, whose value is 0.
    ASSERT_EQ(plugin.calls.size(), 5u);
    EXPECT_EQ(plugin.calls[0].what, "set");
    EXPECT_EQ(plugin.calls[4].value, 0.0f);
    float v = 0;
    // Starts true so that the call is seen to clear it.
    bool multiple = true;
    ii.getMultiParameter(5, v, multiple);
    EXPECT_EQ(v, 0.25f);
    EXPECT_FALSE(multiple);
    // 177 and 178 mark the boundary of the controllable range.
    EXPECT_TRUE(ii.isMidiControlable(177));
    EXPECT_FALSE(ii.isMidiControlable(178));
    EXPECT_EQ(ii.ParamName(3), "Param 3");
}

TEST(Binding, BitmapsAreSharedAndReloadedAfterTheLastEditor)
{
    // Bitmap 700 comes from a source that makes a blank 2 by 2 ARGB image; loadCount is global, so
    // the test works from the count taken before.
    drawing::bitmaps::registerSource(
        700, [](int) { return juce::Image(juce::Image::ARGB, 2, 2, true, juce::SoftwareImageType()); });
    const int loads = drawing::bitmaps::loadCount();
    // Two registrations stand for two open editors; the cache must survive until both unregister.
    BitmapManager::regist();
    BitmapManager::regist();
    CBitmap* a = BitmapManager::getTransparentBitmap(700);
    EXPECT_EQ(BitmapManager::getBitmap(700), a);
    EXPECT_TRUE(a->hasTransparentColor()) << "the first request decides";
    EXPECT_EQ(drawing::bitmaps::loadCount(), loads + 1);
    // One editor still registered: the bitmap stays cached.
    BitmapManager::unregist();
    EXPECT_EQ(BitmapManager::cachedCount(), 1);
    BitmapManager::unregist();
    EXPECT_EQ(BitmapManager::cachedCount(), 0);
    // After the cache was emptied, a plain getBitmap loads afresh, without the transparency the
    // first load had, and the load count rises again.
    BitmapManager::regist();
    CBitmap* again = BitmapManager::getBitmap(700);
    EXPECT_FALSE(again->hasTransparentColor());
    EXPECT_EQ(drawing::bitmaps::loadCount(), loads + 2);
    BitmapManager::unregist();
    // Removes source 700 so that later tests start without it.
    drawing::bitmaps::clearSources();
}

TEST(Mailbox, EchoesFromAnyThreadAreDrainedLatestValueOnce)
{
    EditorMailbox box;
    // Index 3 is posted twice; only the later value, 0.7, is expected at the drain.
    box.postParameter(3, 0.1f);
    box.postParameter(3, 0.7f);
    box.postParameter(280, 1.0f);
    // 280 is accepted while 281 and -1 are dropped, so the accepted indices run from 0 to 280.
    box.postParameter(281, 1.0f);  // outside: ignored
    box.postParameter(-1, 1.0f);
    std::vector<std::pair<int, float>> got;
    // The drain reports how many indices it delivered, in index order, and a second drain finds
    // nothing left.
    EXPECT_EQ(box.drainParameters([&](int i, float v) { got.emplace_back(i, v); }), 2);
    EXPECT_EQ(got, (std::vector<std::pair<int, float>>{{3, 0.7f}, {280, 1.0f}}));
    EXPECT_EQ(box.drainParameters([](int, float) {}), 0);

    box.postNote(60, true);
    box.postNote(61, true);
    // Note 61 goes on and off before the drain; only its last state, off, is delivered.
    box.postNote(61, false);
    std::vector<std::pair<int, bool>> notes;
    box.drainNotes([&](int n, bool on) { notes.emplace_back(n, on); });
    EXPECT_EQ(notes, (std::vector<std::pair<int, bool>>{{60, true}, {61, false}}));
    // Going by the expected result, -1 with false turns off each note the box last held as on: 61
    // is already off, so only 60 is delivered.
    box.postNote(-1, false);
    notes.clear();
    box.drainNotes([&](int n, bool on) { notes.emplace_back(n, on); });
    EXPECT_EQ(notes, (std::vector<std::pair<int, bool>>{{60, false}}));

    // takeModified returns the flag and clears it, so a second take after one post is false.
    EXPECT_FALSE(box.takeModified());
    box.postModified();
    EXPECT_TRUE(box.takeModified());
    EXPECT_FALSE(box.takeModified());
}

TEST(Mailbox, ConcurrentWritersWhileTheGuiDrains)
{
    EditorMailbox box;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        for (int round = 1; round <= 20000; ++round)
        {
            // Each value encodes its index: round modulo kParameterCount. Every round up to 20000
            // is an integer a float holds exactly, so the final check can recover it.
            box.postParameter(round % EditorMailbox::kParameterCount, static_cast<float>(round));
            box.postNote(round % 128, (round & 1) != 0);
        }
        // Set only after the last post, so once the loop below ends and the thread is joined, the
        // final drain picks up whatever is left.
        stop = true;
    });
    int drained = 0;
    while (!stop)
        drained += box.drainParameters([](int, float) {});
    audio.join();
    // A value found under the wrong index, or torn between writes, would fail this check.
    drained += box.drainParameters([&](int i, float v) {
        // The last write of each index wins.
        EXPECT_EQ(static_cast<int>(v) % EditorMailbox::kParameterCount, i);
    });
    EXPECT_GT(drained, 0);
}
}  // namespace
