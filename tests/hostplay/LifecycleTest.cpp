// Start-up and shut-down with the process-wide objects, host notifications
// during construction, automation and edits reported to the host.
#include "FileFaults.h"
#include "HostPlayFixture.h"
#include "JuceInit.h"
#include "JuceMessageThread.h"
#include "jucePreferencesManagerImplementation.h"
#include "patterns/Singleton.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace hostplay {
namespace {
using Lifecycle = HostPlay;

TEST_F(Lifecycle, InstancesShareTheProcessObjectsAndTheLastRemovesThem)
{
    ASSERT_EQ(CVyr7391v::instanceCount(), 0);
    auto first = std::make_unique<TestPlugin>();
    PresetTree* tree = CVyr7391v::ptree;
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(CVyr7391v::sPluginSpecific, nullptr);
    EXPECT_EQ(sTooltipWindow, nullptr);  // made when a window first needs it
    juceDesktopNeeded();
    ASSERT_NE(sTooltipWindow, nullptr);
    juce::TooltipWindow* tooltip = sTooltipWindow;
    EXPECT_TRUE(vyr::JuceMessageThread::isRunning());
    EXPECT_EQ(RefCountedSingleton<ControlMapRepository>::references(), 1);

    auto second = std::make_unique<TestPlugin>();
    EXPECT_EQ(CVyr7391v::instanceCount(), 2);
    EXPECT_EQ(CVyr7391v::ptree, tree);
    juceDesktopNeeded();
    EXPECT_EQ(sTooltipWindow, tooltip);
    EXPECT_EQ(RefCountedSingleton<ControlMapRepository>::references(), 2);

    first.reset();
    EXPECT_EQ(CVyr7391v::instanceCount(), 1);
    EXPECT_EQ(CVyr7391v::ptree, tree);
    EXPECT_NE(CVyr7391v::sPluginSpecific, nullptr);
    EXPECT_TRUE(vyr::JuceMessageThread::isRunning());

    second.reset();
    EXPECT_EQ(CVyr7391v::instanceCount(), 0);
    EXPECT_EQ(CVyr7391v::ptree, nullptr);
    EXPECT_EQ(CVyr7391v::sPluginSpecific, nullptr);
    EXPECT_EQ(sTooltipWindow, nullptr);
    EXPECT_EQ(shinyLook, nullptr);
    EXPECT_FALSE(vyr::JuceMessageThread::isRunning());
    EXPECT_EQ(RefCountedSingleton<ControlMapRepository>::references(), 0);

    // A new first instance in the same process starts afresh.
    auto third = std::make_unique<TestPlugin>();
    EXPECT_NE(CVyr7391v::ptree, nullptr);
    EXPECT_TRUE(vyr::JuceMessageThread::isRunning());
    EXPECT_EQ(CVyr7391v::instanceCount(), 1);
}

// A render server or a plug-in scanner loads the plug-in where no display is
// meant to be used: creating and deleting instances opens no display
// connection. The display named here is a local listener that counts the
// connections it is offered and closes each at once (so a client that did
// connect would fail fast rather than wait for a server).
TEST_F(Lifecycle, CreatingAndDeletingInstancesOpensNoDisplay)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    constexpr int kFirstDisplay = 600;
    constexpr int kDisplayPortBase = 6000;  // X displays listen on 6000 + number
    int display = -1;
    for (int d = kFirstDisplay; d < kFirstDisplay + 200 && display < 0; ++d)
    {
        address.sin_port = htons(static_cast<uint16_t>(kDisplayPortBase + d));
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            display = d;
    }
    ASSERT_GE(display, 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> connections{0};
    std::thread counter([&] {
        while (!stop.load())
        {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client >= 0)
            {
                ++connections;
                ::close(client);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const std::string saved = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    ::setenv("DISPLAY", ("127.0.0.1:" + std::to_string(display)).c_str(), 1);

    for (int round = 0; round < 2; ++round)
    {
        auto first = std::make_unique<TestPlugin>();
        auto second = std::make_unique<TestPlugin>();
        first.reset();
        second.reset();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    counter.join();
    ::close(listener);
    if (saved.empty())
        ::unsetenv("DISPLAY");
    else
        ::setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(connections.load(), 0);
    EXPECT_EQ(sTooltipWindow, nullptr);
}

// The last instance saves the preferences changed since the last save; a
// save that fails there is reported like every other failed save, one
// message for each attempt that failed (the delayed save may have tried
// first).
TEST_F(Lifecycle, AFailedPreferencesSaveAtTheLastCloseIsReported)
{
    struct Capture : juce::Logger
    {
        void logMessage(const juce::String& message) override
        {
            const std::lock_guard<std::mutex> guard(lock);
            messages += message.startsWith(jucePreferencesManagerImplementation::kSaveFailedMessage) ? 1 : 0;
        }
        std::mutex lock;
        int messages = 0;
    } capture;
    static std::atomic<int> failedSaves;
    failedSaves = 0;
    auto plugin = std::make_unique<TestPlugin>();
    juce::Logger::setCurrentLogger(&capture);
    vyr::SetFileFaultHook(
        [](vyr::FileOp op, const char* path, void*) {
            const bool fails = op == vyr::FileOp::publish && std::strstr(path, ".prefs") != nullptr;
            failedSaves += fails ? 1 : 0;
            return fails;
        },
        nullptr);
    setPrefValue("lastclosetest", juce::String(juce::Time::getMillisecondCounter()));
    plugin.reset();
    vyr::SetFileFaultHook(nullptr, nullptr);
    juce::Logger::setCurrentLogger(nullptr);
    EXPECT_GE(failedSaves.load(), 1);
    EXPECT_EQ(capture.messages, failedSaves.load());
    EXPECT_TRUE(flushPreferences());  // the change was kept: it is saved now
}

TEST_F(Lifecycle, NoHostNotificationBeforeTheHostHoldsThePlugin)
{
    TestPlugin plugin;
    EXPECT_FALSE(plugin.hostHoldsPlugin());
    plugin.updateDisplay();
    {
        const std::lock_guard<std::mutex> guard(testHost().lock);
        EXPECT_EQ(testHost().notificationsBeforeHeld, 0);
        EXPECT_TRUE(testHost().automated.empty());
        EXPECT_EQ(testHost().updateDisplays, 0);
        testHost().heldEffect = plugin.getAeffect();
    }
    // The first dispatcher call sends the display update held back.
    plugin.getAeffect()->dispatcher(plugin.getAeffect(), effGetVendorVersion, 0, 0, nullptr, 0);
    EXPECT_TRUE(plugin.hostHoldsPlugin());
    const std::lock_guard<std::mutex> guard(testHost().lock);
    EXPECT_EQ(testHost().updateDisplays, 1);
    EXPECT_EQ(testHost().notificationsBeforeHeld, 0);
}

TEST_F(Lifecycle, AutomationAndEditsReachTheHostOnlyForItsParameters)
{
    TestPlugin plugin;
    hold(plugin);
    plugin.setParameterAutomated(117, 0.5f);
    plugin.setParameterAutomated(118, 0.5f);
    plugin.setParameter(5, 0.5f);  // the host's own change is not echoed
    EXPECT_EQ(automated(), std::vector<int>{117});
    EXPECT_TRUE(plugin.beginEdit(118));
    EXPECT_TRUE(plugin.endEdit(200));
    plugin.beginEdit(5);
    const std::lock_guard<std::mutex> guard(testHost().lock);
    EXPECT_EQ(testHost().beginEdits, std::vector<int>{5});
}

TEST_F(Lifecycle, SoundMapSectionsAndIdentifiers)
{
    TestPlugin plugin;
    int walked = 0;
    int last = -1;
    for (int id = plugin.getNextParameterID(-1); id >= 0; id = plugin.getNextParameterID(id))
    {
        ++walked;
        last = id;
    }
    EXPECT_EQ(walked, 258);
    EXPECT_EQ(last, 264);
    EXPECT_EQ(plugin.getNextParameterID(117), 118);
    EXPECT_EQ(plugin.getNextParameterID(255), 263);
    EXPECT_EQ(plugin.getNextParameterID(258), -1);
    EXPECT_TRUE(plugin.isParameterAutomated(117));
    EXPECT_FALSE(plugin.isParameterAutomated(118));
    EXPECT_FALSE(plugin.isParameterAutomated(260));
    std::vector<float> vector;
    plugin.getPresetVector(vector, nullptr);
    EXPECT_EQ(vector.size(), 258u);

    int id = 0;
    SoundMapSupportImpl::encodeID(2, 7, 110, id);
    EXPECT_EQ(id, 3008111);
    int bank, sub, preset;
    SoundMapSupportImpl::decodeID(bank, sub, preset, id);
    EXPECT_EQ(bank, 2);
    EXPECT_EQ(sub, 7);
    EXPECT_EQ(preset, 110);
    EXPECT_EQ(plugin.instMap.size(), 33u);
    EXPECT_EQ(plugin.instMap.at("Keyboards"), 11);
}
}  // namespace
}  // namespace hostplay

namespace hostplay {
namespace {
using HostSurface = HostPlay;

TEST_F(HostSurface, VendorCallsLedsAndHostDetection)
{
    TestPlugin plugin;
    hold(plugin);
    const VstInt32 temx = vstFourCC('T', 'e', 'm', 'X');
    char name[64] = {};
    EXPECT_EQ(plugin.vendorSpecific(temx, 0, name, 25.0f), 1);
    EXPECT_STREQ(name, plugin.ParamName(0));
    EXPECT_EQ(plugin.vendorSpecific(temx, 0, nullptr, 0.7f), 12);
    EXPECT_EQ(plugin.vendorSpecific(temx, 0, nullptr, 99.0f), 0);
    // The host's name query writes only into the host's buffer: the text the
    // editor holds from its own ParamName call stays as it was.
    const char* editorText = plugin.ParamName(5);
    EXPECT_EQ(plugin.vendorSpecific(temx, 51, name, 25.0f), 1);
    EXPECT_STREQ(name, "Amount Audio Env.Follow.");
    EXPECT_STREQ(editorText, "Amount FM3 Osc1");
    // Selectors that are not numbers or lie far out of range select nothing.
    for (float selector : {std::nanf(""), 1e30f, -1e30f})
        EXPECT_EQ(plugin.vendorSpecific(temx, 0, name, selector), 0) << selector;
    EXPECT_EQ(plugin.vendorSpecific(vstFourCC('a', 'b', 'c', 'd'), 0, nullptr, 0.0f), 0);

    plugin.setParameter(130, 0.5f);
    plugin.setParameter(129, 0.49f);
    EXPECT_EQ(plugin.GetEtatLed(2), 1);
    EXPECT_EQ(plugin.GetEtatLed(1), 0);
    EXPECT_EQ(plugin.GetEtatLed(21), 0);

    // The test host answers no product string: treated as Logic.
    EXPECT_TRUE(plugin.isRunningLogic());
    EXPECT_FALSE(plugin.isRunningDXI());
    EXPECT_FALSE(plugin.isRunningFL4());

    MidiList midi;
    midi.add(0xB0, 7, 100);
    plugin.processEvents(midi.list());
    EXPECT_TRUE(plugin.GetEtatMidi());
    EXPECT_FALSE(plugin.GetEtatMidi());
}
}  // namespace
}  // namespace hostplay
