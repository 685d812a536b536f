#include "JuceMessageThread.h"
#include "TestData.h"
#include "jucePreferencesManagerImplementation.h"
#include "patterns/Singleton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace presettest;

namespace {
// A save timer fired by hand.
class ManualTimer : public ISaveTimer
{
public:
    void setClient(Client* c) override { client = c; }
    void start(int delayMs) override
    {
        running = true;
        lastDelay = delayMs;
        ++starts;
    }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }

    /// The delay passes.
    void fire()
    {
        if (running && client != nullptr)
        {
            running = false;
            client->saveTimerFired();
        }
    }

    Client* client = nullptr;
    bool running = false;
    int lastDelay = 0;
    int starts = 0;
};

// Counts the saves that reach the final step, and can interrupt them there.
class CountingStore : public jucePreferencesManagerImplementation
{
public:
    explicit CountingStore(ManualTimer*& timerOut)
        : jucePreferencesManagerImplementation(makeTimer(timerOut))
    {}

    int replacements = 0;
    bool interrupt = false;

protected:
    bool replacePreferenceFile(const juce::File& written, const juce::File& target) override
    {
        ++replacements;
        if (interrupt)
            return false;  // the process stopped between writing and renaming
        return jucePreferencesManagerImplementation::replacePreferenceFile(written, target);
    }

private:
    static std::unique_ptr<ISaveTimer> makeTimer(ManualTimer*& out)
    {
        auto t = std::make_unique<ManualTimer>();
        out = t.get();
        return t;
    }
};

class Prefs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = dataFolder().getChildFile("prefs/VYR 7391 V2.prefs");
        file.getParentDirectory().deleteRecursively();
        store = std::make_unique<CountingStore>(timer);
    }

    std::string fileBytes() const { return readBytes(file); }

    juce::File file;
    ManualTimer* timer = nullptr;
    std::unique_ptr<CountingStore> store;
};

TEST_F(Prefs, LoadingRules)
{
    writeBytes("prefs/VYR 7391 V2.prefs", "page:1:x\n:ignored\rskin\r\nSkin:1\r\nwindowheight:600\nskin:2");
    store->setPreferenceFile(file);
    EXPECT_EQ(store->getAllProperties().size(), 3);
    EXPECT_EQ(store->getPrefValueIfExists("page", {}), "1:x");
    EXPECT_EQ(store->getPrefValueIfExists("SKIN", {}), "2");
    EXPECT_EQ(store->getAllProperties().getAllKeys()[1], "skin");  // first spelling kept
    EXPECT_EQ(store->getPrefValueIfExists("windowheight", {}), "600");
    EXPECT_EQ(store->getPrefValueIfExists("", {}), "");
    EXPECT_FALSE(store->hasPendingChanges());  // loading is not a change
    EXPECT_EQ(timer->starts, 0);
}

TEST_F(Prefs, MalformedUtf8IsReplacedNotOverread)
{
    // A lead byte announcing more bytes than the line has, then a good line.
    writeBytes("prefs/VYR 7391 V2.prefs", std::string("skin:1\nname:\xff\xf4\nwindowheight:600"));
    store->setPreferenceFile(file);
    EXPECT_EQ(store->getPrefValueIfExists("name", {}),
              juce::String(juce::CharPointer_UTF8("\xef\xbf\xbd\xef\xbf\xbd")));
    EXPECT_EQ(store->getPrefValueIfExists("windowheight", {}), "600");
    EXPECT_EQ(store->getPrefValueIfExists("skin", {}), "1");
}

TEST_F(Prefs, CaseVariantsShareOnePair)
{
    writeBytes("prefs/VYR 7391 V2.prefs", "Skin:1\nskin:2\n");
    store->setPreferenceFile(file);
    ASSERT_EQ(store->getAllProperties().size(), 1);
    EXPECT_EQ(store->getAllProperties().getAllKeys()[0], "Skin");
    EXPECT_EQ(store->getPrefValueIfExists("skin", {}), "2");
}

// A missing file is written whole at the first save, never made empty
// ahead of it: a start cut short leaves no empty file read as no settings.
TEST_F(Prefs, MissingFileIsWrittenWholeAtTheFirstSaveOfSevenBytes)
{
    store->setPreferenceFile(file);
    EXPECT_TRUE(file.getParentDirectory().isDirectory());
    EXPECT_EQ(fileBytes(), "<missing>");
    store->setPrefIntValue("page", 1);
    EXPECT_EQ(timer->lastDelay, 300);
    EXPECT_EQ(fileBytes(), "<missing>");  // nothing before the delay passes
    timer->fire();
    EXPECT_EQ(fileBytes(), "page:1\n");
    EXPECT_FALSE(store->hasPendingChanges());
}

TEST_F(Prefs, OneSavePerBurstInKeyOrder)
{
    store->setPreferenceFile(file);
    store->setPrefValue("skin", "1");
    store->setPrefValue("page", "0");
    store->setPrefValue("Skin", "2");
    EXPECT_EQ(timer->starts, 3);  // every change restarts the delay
    EXPECT_TRUE(timer->isRunning());
    timer->fire();
    EXPECT_EQ(store->replacements, 1);
    EXPECT_EQ(fileBytes(), "skin:2\npage:0\n");
    timer->fire();  // not running any more
    EXPECT_EQ(store->replacements, 1);
}

TEST_F(Prefs, NothingChangedNothingSaved)
{
    writeBytes("prefs/VYR 7391 V2.prefs", "page:1\n");
    store->setPreferenceFile(file);
    store->setPrefValue("page", "1");  // the same text again
    store->setPrefValue("", "x");      // an empty key is ignored
    EXPECT_EQ(timer->starts, 0);
    EXPECT_TRUE(store->ensureWrittenToFile());
    EXPECT_EQ(store->replacements, 0);
    EXPECT_EQ(store->getPrefValueIfExists("absent", "default"), "");
    EXPECT_EQ(timer->starts, 0);
}

// Reading a setting never writes it: an absent key answers its default
// and stays absent, with no save to wait for.
TEST_F(Prefs, ReadingAnAbsentKeyStoresNothing)
{
    store->setPreferenceFile(file);
    EXPECT_EQ(store->getPrefIntValue("windowheight", Vyr7391vPrefs::kVyrDefaultWindowHeight), 527);
    EXPECT_EQ(store->getPrefValue("skin", "1"), "1");
    EXPECT_FALSE(timer->isRunning());
    EXPECT_EQ(timer->starts, 0);
    EXPECT_FALSE(store->hasPendingChanges());
    EXPECT_EQ(store->getPrefValueIfExists("windowheight", {}), "");
    EXPECT_TRUE(store->ensureWrittenToFile());
    EXPECT_EQ(store->replacements, 0);
    EXPECT_EQ(fileBytes(), "<missing>");
    store->setPrefValue("page", "2abc");
    EXPECT_EQ(store->getPrefIntValue("page", 0), 2);
    store->setPrefValue("page", "abc");
    EXPECT_EQ(store->getPrefIntValue("page", 7), 0);
    store->setPrefValue("configimported", "1");
    EXPECT_TRUE(store->getBoolValue("configimported", false));
}

TEST_F(Prefs, OccupiedSiblingNameIsSkipped)
{
    writeBytes("prefs/VYR 7391 V2.prefs", "skin:0\n");
    store->setPreferenceFile(file);
    const juce::File firstChoice = file.getNonexistentSibling();
    ASSERT_TRUE(firstChoice.replaceWithText("other"));
    store->setPrefValue("skin", "1");
    timer->fire();
    EXPECT_EQ(fileBytes(), "skin:1\n");
    EXPECT_EQ(readBytes(firstChoice), "other");
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 2);
}

TEST_F(Prefs, InterruptedSaveKeepsTheOldFileAndStaysPending)
{
    writeBytes("prefs/VYR 7391 V2.prefs", "skin:0\n");
    store->setPreferenceFile(file);
    store->setPrefValue("skin", "2");
    store->interrupt = true;
    timer->fire();
    EXPECT_EQ(fileBytes(), "skin:0\n");
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1);  // no leftover
    EXPECT_TRUE(store->hasPendingChanges());
    store->interrupt = false;
    EXPECT_TRUE(store->ensureWrittenToFile());
    EXPECT_EQ(fileBytes(), "skin:2\n");
}

TEST_F(Prefs, RebindingSavesPendingChangesFirst)
{
    writeBytes("prefs/VYR 7391 V2.prefs", "page:0\n");
    store->setPreferenceFile(file);
    store->setPrefValue("page", "1");
    store->setPreferenceFile(file);  // a new instance binds the same file before the delay passed
    EXPECT_EQ(store->getPrefValueIfExists("page", {}), "1");
    EXPECT_EQ(fileBytes(), "page:1\n");
    EXPECT_FALSE(store->hasPendingChanges());
}

// A save waiting when the timer is replaced waits on the new one.
TEST_F(Prefs, AnotherTimerTakesTheWaitingSave)
{
    store->setPreferenceFile(file);
    store->setPrefValue("skin", "1");
    auto replacement = std::make_unique<ManualTimer>();
    timer = replacement.get();
    store->setSaveTimer(std::move(replacement));
    EXPECT_TRUE(timer->isRunning());
    EXPECT_EQ(timer->lastDelay, jucePreferencesManagerImplementation::kSaveDelayMs);
    timer->fire();
    EXPECT_EQ(fileBytes(), "skin:1\n");
    store->setPrefValue("skin", "2");
    EXPECT_EQ(timer->starts, 2);
}

TEST_F(Prefs, DestructionSavesPendingChanges)
{
    store->setPreferenceFile(file);
    store->setPrefValue("skin", "1");
    store.reset();
    EXPECT_EQ(fileBytes(), "skin:1\n");
}

// The process-wide store on JUCE's timer, with the plug-ins' message thread.
class SignallingStore : public jucePreferencesManagerImplementation
{
public:
    juce::WaitableEvent saved;

protected:
    bool replacePreferenceFile(const juce::File& written, const juce::File& target) override
    {
        const bool ok = jucePreferencesManagerImplementation::replacePreferenceFile(written, target);
        saved.signal();
        return ok;
    }
};

TEST(PrefsOnMessageThread, DelayedSaveRunsOnTheMessageThread)
{
    vyr::JuceMessageThread::start();
    const juce::File file = dataFolder().getChildFile("prefs-mt/VYR 7391 V2.prefs");
    {
        SignallingStore store;
        store.setPreferenceFile(file);
        store.setPrefValue("page", "1");
        EXPECT_TRUE(store.saved.wait(10000));
        EXPECT_EQ(readBytes(file), "page:1\n");
    }
    vyr::JuceMessageThread::stop();
}

// The save on JUCE's timer comes the save delay after the last change of a
// burst, never sooner: JUCE's timer thread alone may fire up to 100 ms
// early, and a change during the wait must start it again.
struct SaveTiming
{
    const char* label;
    int changes;
    int gapMs;  ///< before each change (the store is idle before the first)
};

void PrintTo(const SaveTiming& timing, std::ostream* os)
{
    *os << timing.label;
}

class TimedStore : public jucePreferencesManagerImplementation
{
public:
    juce::WaitableEvent saved;
    std::atomic<int> saves{0};
    std::atomic<double> savedAtMs{0.0};

protected:
    bool replacePreferenceFile(const juce::File& written, const juce::File& target) override
    {
        savedAtMs = juce::Time::getMillisecondCounterHiRes();
        ++saves;
        const bool ok = jucePreferencesManagerImplementation::replacePreferenceFile(written, target);
        saved.signal();
        return ok;
    }
};

class PrefsSaveDelay : public ::testing::TestWithParam<SaveTiming>
{};

TEST_P(PrefsSaveDelay, SaveComesTheFullDelayAfterTheLastChange)
{
    // Rounds, because how early JUCE's timer fires depends on where its
    // thread stands when the timer starts.
    constexpr int kRounds = 3;
    // Counters in milliseconds: the change is stamped just before it starts
    // the wait, so a test thread held up right after the change (a busy
    // machine) cannot shorten the measured delay.
    constexpr double kClockSlackMs = 1.0;
    // How early JUCE's timer may fire, and how many rounds may run until
    // kRounds of them had their changes as close as the burst spaces them.
    constexpr double kTimerEarlyMs = 100.0;
    constexpr int kMostRounds = 20;
    vyr::JuceMessageThread::start();
    const SaveTiming& timing = GetParam();
    const juce::File file =
        dataFolder().getChildFile(juce::String("prefs-delay-") + timing.label + "/VYR 7391 V2.prefs");
    {
        TimedStore store;
        store.setPreferenceFile(file);
        for (int round = 0, judged = 0; judged < kRounds; ++round)
        {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_LT(round, kMostRounds) << "every round had a change held back as long as the delay";
            store.saves = 0;
            double lastChangeMs = 0.0;
            double longestGapMs = 0.0;
            for (int change = 0; change < timing.changes; ++change)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(timing.gapMs));  // the burst's spacing
                const double nowMs = juce::Time::getMillisecondCounterHiRes();
                if (change > 0)
                    longestGapMs = std::max(longestGapMs, nowMs - lastChangeMs);
                lastChangeMs = nowMs;
                store.setPrefIntValue("page", round * 10 + change);
            }
            ASSERT_TRUE(store.saved.wait(10000));
            if (longestGapMs >= jucePreferencesManagerImplementation::kSaveDelayMs - kTimerEarlyMs)
            {
                // A busy machine held this thread between two changes about
                // as long as the delay: a save may rightly have come between
                // them. The round judges nothing; its saves end, then it is
                // run again.
                if (store.saves.load() == 1)
                    store.saved.wait(10 * jucePreferencesManagerImplementation::kSaveDelayMs);
                store.saved.reset();
                continue;
            }
            ++judged;
            EXPECT_EQ(store.saves.load(), 1);
            EXPECT_GE(store.savedAtMs - lastChangeMs,
                      jucePreferencesManagerImplementation::kSaveDelayMs - kClockSlackMs);
        }
    }
    vyr::JuceMessageThread::stop();
}

INSTANTIATE_TEST_SUITE_P(Bursts, PrefsSaveDelay,
                         ::testing::Values(SaveTiming{"oneChange", 1, 70}, SaveTiming{"twoChanges100msApart", 2, 100},
                                           SaveTiming{"threeChanges50msApart", 3, 50}),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST(PrefsOnMessageThread, LastInstanceFlushesTheProcessWideStore)
{
    EXPECT_TRUE(flushPreferences());  // nothing created yet: nothing to do
    EXPECT_EQ(Singleton<jucePreferencesManagerImplementation>::getInstanceWithoutCreating(), nullptr);
    vyr::JuceMessageThread::start();
    const juce::File file = dataFolder().getChildFile("prefs-sg/VYR 7391 V2.prefs");
    auto& store = Singleton<jucePreferencesManagerImplementation>::getInstance();
    EXPECT_EQ(&store, Singleton<jucePreferencesManagerImplementation>::theInstance_.load());
    store.setPreferenceFile(file);
    setPrefValue("configimported", "1");
    EXPECT_TRUE(flushPreferences());
    EXPECT_EQ(readBytes(file), "configimported:1\n");
    vyr::JuceMessageThread::stop();
}

TEST(JuceMessageThreadTest, DispatchesOnItsOwnThreadAndRestarts)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        vyr::JuceMessageThread::start();
        vyr::JuceMessageThread::start();  // a second start does nothing
        ASSERT_TRUE(vyr::JuceMessageThread::isRunning());
        juce::WaitableEvent done;
        std::atomic<bool> onMessageThread{false};
        const auto caller = juce::Thread::getCurrentThreadId();
        juce::MessageManager::callAsync([&] {
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread()
                && juce::Thread::getCurrentThreadId() != caller;
            done.signal();
        });
        EXPECT_TRUE(done.wait(10000));
        EXPECT_TRUE(onMessageThread.load());
        vyr::JuceMessageThread::stop();
        EXPECT_FALSE(vyr::JuceMessageThread::isRunning());
        EXPECT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    }
}
}  // namespace

// A host may exit with plug-ins still open: the process ends without
// waiting for the dispatch thread, which is blocked waiting for events.
TEST(JuceMessageThreadTest, ExitWhileRunningDoesNotHang)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            vyr::JuceMessageThread::start();
            std::exit(vyr::JuceMessageThread::isRunning() ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}
