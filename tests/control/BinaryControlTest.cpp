// Controller maps through the instrument's binary interface, loaded by the
// command-line host's library: a configuration of the data folder's
// "control" folder maps controller 7 to a parameter, which then glides
// along the smoothing curve; the chunk carries the map identifier and a
// restored chunk brings its configuration back. A hostile
// "configurations.props" beside a valid map does not bring the command-line
// host down when it loads and unloads the instrument.
#include "CCPFileIO.h"
#include "HostileFiles.h"
#include "PluginHost.h"
#include "Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <string>
#include <vector>

extern char** environ;

namespace {
constexpr int kVolume = 116;
constexpr int kTune = 117;
constexpr size_t kControlMapIdOffset = 5272;

struct BinaryMaps : ::testing::Test
{
    void SetUp() override
    {
        control = PluginDataDirectory::getPath("VYR 7391 V2").getChildFile("control");
        ASSERT_TRUE(control.createDirectory());
        write("live.xml",
              R"(<map name="live" id="5"><map name="map">)"
              R"(<control type="cc" id="7"><entry param="116" min="0" max="1"/></control>)"
              R"(</map></map>)");
        write("other.xml",
              R"(<map name="other" id="9"><map name="map">)"
              R"(<control type="cc" id="7"><entry param="117" min="0" max="1"/></control>)"
              R"(</map></map>)");
        write("configurations.props", R"(<PROPERTIES><VALUE name="default" val="live"/></PROPERTIES>)");
        std::string error;
        plugin = vsthost::HostedPlugin::load(VYR_INSTRUMENT_SO, error);
        ASSERT_NE(plugin, nullptr) << error;
        plugin->start(44100.0, 44);
    }
    void TearDown() override
    {
        plugin.reset();
        control.deleteRecursively();
    }
    void write(const char* name, const char* text) { ASSERT_TRUE(control.getChildFile(name).replaceWithText(text)); }

    /// Renders 10 ms (10 audio calls of 44 frames and one of 1), with
    /// controller 7 at `value` first when value is 0 or more.
    void renderAfterController(int value)
    {
        vsthost::RenderOptions options;
        options.blockSize = 44;
        options.seconds = 0.01;
        if (value >= 0)
        {
            vsthost::MidiMessage m;
            m.bytes[0] = 0xB0;
            m.bytes[1] = 7;
            m.bytes[2] = static_cast<uint8_t>(value);
            m.size = 3;
            options.midi.push_back(m);
        }
        vsthost::render(*plugin, options);
    }

    /// The smoothing curve from 0 toward a target, one value per step.
    static std::vector<float> curve(float target)
    {
        std::vector<float> values;
        float current = 0.0f;
        for (;;)
        {
            const float distance = target - current;
            const float coeff = std::fabs(distance) > 0.05f ? 0.0224206f : 0.00283045f;
            float next = current + distance * coeff;
            const bool last = std::fabs(next - target) < 0.005f;
            values.push_back(last ? target : next);
            if (last)
                return values;
            current = next;
        }
    }

    int32_t chunkMapId()
    {
        const std::vector<uint8_t> chunk = plugin->getChunk();
        EXPECT_GE(chunk.size(), kControlMapIdOffset + 4);
        int32_t id = 0;
        if (chunk.size() >= kControlMapIdOffset + 4)
            std::memcpy(&id, chunk.data() + kControlMapIdOffset, sizeof(id));
        return id;
    }

    juce::File control;
    std::unique_ptr<vsthost::HostedPlugin> plugin;
};

TEST_F(BinaryMaps, ControllerSevenMovesItsParameterAlongTheSmoothingCurve)
{
    const float target = 127.0f * (1.0f / 127.0f);
    const std::vector<float> reference = curve(target);
    const float tuneBefore = plugin->getParameter(kTune);
    renderAfterController(127);
    size_t position = 0;
    int calls = 0;
    float value = plugin->getParameter(kVolume);
    while (value != target && calls < 200)
    {
        SCOPED_TRACE(calls);
        // Every value the host reads lies on the curve, further along.
        const auto found = std::find(reference.begin() + static_cast<long>(position), reference.end(), value);
        ASSERT_NE(found, reference.end()) << value;
        position = static_cast<size_t>(found - reference.begin()) + 1;
        renderAfterController(-1);
        value = plugin->getParameter(kVolume);
        ++calls;
    }
    EXPECT_EQ(value, target);
    EXPECT_GT(calls, 5);
    EXPECT_EQ(plugin->getParameter(kTune), tuneBefore);  // not mapped in this configuration
}

TEST_F(BinaryMaps, ChunkCarriesAndRestoresTheMapIdentifier)
{
    EXPECT_EQ(chunkMapId(), 5);
    std::vector<uint8_t> chunk = plugin->getChunk();
    const int32_t other = 9;
    std::memcpy(chunk.data() + kControlMapIdOffset, &other, sizeof(other));
    ASSERT_EQ(plugin->setChunk(chunk), 0);
    EXPECT_EQ(chunkMapId(), 9);
    // Controller 7 now drives the other configuration's parameter.
    const float volume = plugin->getParameter(kVolume);
    renderAfterController(0);
    renderAfterController(127);
    for (int i = 0; i < 20; ++i)
        renderAfterController(-1);
    EXPECT_EQ(plugin->getParameter(kVolume), volume);
    EXPECT_GT(plugin->getParameter(kTune), 0.1f);
}

struct HostileMapFolder : ::testing::TestWithParam<controltest::HostileText>
{
    void SetUp() override
    {
        control = PluginDataDirectory::getPath("VYR 7391 V2").getChildFile("control");
        control.deleteRecursively();
        ASSERT_TRUE(control.createDirectory());
    }
    void TearDown() override { control.deleteRecursively(); }

    /// Runs the command-line host on the instrument (load, print, unload)
    /// and waits at most `limit`: its exit status, 128 + the signal that
    /// ended it, or -1 when it had to be killed.
    static int loadAndUnloadOnce(std::chrono::seconds limit)
    {
        const char* argv[] = {VYR_VSTHOST, VYR_INSTRUMENT_SO, "--info", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -2;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(child, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    juce::File control;
};

TEST_P(HostileMapFolder, LoadingAndUnloadingTheInstrumentLeavesTheFileAsItWas)
{
    const std::string& bytes = GetParam().bytes;
    const juce::File props = control.getChildFile("configurations.props");
    ASSERT_TRUE(props.replaceWithData(bytes.data(), bytes.size()));
    ASSERT_TRUE(control.getChildFile("live.xml")
                    .replaceWithText(R"(<map name="live" id="5"><map name="map">)"
                                     R"(<control type="cc" id="7"><entry param="116" min="0" max="1"/></control>)"
                                     R"(</map></map>)"));
    EXPECT_EQ(loadAndUnloadOnce(std::chrono::seconds(120)), 0) << "-1: hung, above 128: ended by a signal";
    juce::MemoryBlock onDisk;
    ASSERT_TRUE(props.loadFileAsData(onDisk));
    EXPECT_TRUE(onDisk.matches(bytes.data(), bytes.size())) << "the file was changed";
    EXPECT_TRUE(control.getChildFile("live.xml").existsAsFile());
}

INSTANTIATE_TEST_SUITE_P(Files, HostileMapFolder, ::testing::ValuesIn(controltest::hostileProperties()),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// The smoothing takes one step per engine block (44 frames), however the
// host cuts its buffers: after 50 blocks' worth of frames from the
// controller on, the parameter stands at the curve's 50th value at every
// block size.
struct SmoothingPerBlock : BinaryMaps, ::testing::WithParamInterface<int>
{};

TEST_P(SmoothingPerBlock, StepsOncePerEngineBlockAtAnyHostBlockSize)
{
    constexpr int kEngineBlock = 44;
    constexpr int kSteps = 50;
    const int block = GetParam();
    const std::vector<float> reference = curve(1.0f);
    ASSERT_GT(reference.size(), static_cast<size_t>(kSteps));
    vsthost::RenderOptions options;
    options.blockSize = block > 0 ? block : 4096;
    options.randomBlocks = block == 0;
    options.seed = 11;
    options.seconds = kSteps * kEngineBlock / 44100.0 + 1e-9;
    vsthost::MidiMessage m;
    m.bytes[0] = 0xB0;
    m.bytes[1] = 7;
    m.bytes[2] = 127;
    m.size = 3;
    options.midi.push_back(m);
    const vsthost::RenderResult result = vsthost::render(*plugin, options);
    ASSERT_EQ(result.output.frames(), static_cast<size_t>(kSteps * kEngineBlock));
    const float value = plugin->getParameter(kVolume);
    const auto found = std::find(reference.begin(), reference.end(), value);
    ASSERT_NE(found, reference.end()) << value;
    EXPECT_EQ(found - reference.begin() + 1, kSteps) << "steps over " << result.blocks << " audio calls";
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, SmoothingPerBlock, ::testing::Values(1, 32, 44, 64, 100, 512, 0),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return i.param > 0 ? "Block" + std::to_string(i.param) : std::string("RandomBlocks");
                         });
}  // namespace
