// One instance's client: configuration management through the shared
// repository, MIDI learn, smoothing, and the audio thread against another
// instance that removes the configuration it plays.
#include "ControlFixture.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace controltest {
namespace {
constexpr ControlMap::Type CC = ControlMap::kTypeCC;

/// Records what the smoothing hands to the plug-in.
struct Recorder : ControlMapHandler
{
    void handleControl(int index, float value) override { calls.push_back({index, value}); }
    std::vector<std::pair<int, float>> calls;
};

struct Client : ControlFolder
{
    void SetUp() override
    {
        ControlFolder::SetUp();
        repository = RefCountedSingleton<ControlMapRepository>::getInstance();
    }
    void initWith(std::initializer_list<std::pair<const char*, int>> maps, const char* defaultName)
    {
        for (const auto& [name, id] : maps)
            write(juce::String(name) + ".xml", mapText(name, id, 7, 10));
        if (defaultName != nullptr)
            write("configurations.props", propsText(defaultName));
        repository->init(folder);
    }
    void TearDown() override
    {
        repository.reset();
        ASSERT_EQ(RefCountedSingleton<ControlMapRepository>::references(), 0);
        ControlFolder::TearDown();
    }
    ControlMapRepositoryRef repository;
};

TEST_F(Client, SmoothingFollowsTheReferenceLoop)
{
    ControlMapClient client;
    client.create("smooth");
    client.assign(CC, 7, 30);
    client.processControl(CC, 7, 1.0f);
    Recorder recorder;
    // The reference: current starts at 0 and moves by the fast coefficient
    // while more than 0.05 away, then by the slow one, and snaps to the
    // target once within 0.005.
    float current = 0.0f;
    int steps = 0;
    bool sawSlow = false;
    for (;;)
    {
        const float distance = 1.0f - current;
        const float coeff = distance > 0.05f ? 0.0224206f : 0.00283045f;
        sawSlow = sawSlow || coeff < 0.01f;
        float next = current + distance * coeff;
        const bool last = std::fabs(next - 1.0f) < 0.005f;
        if (last)
            next = 1.0f;
        recorder.calls.clear();
        client.processMapping(&recorder);
        ASSERT_EQ(recorder.calls.size(), 1u) << "step " << steps;
        ASSERT_EQ(recorder.calls[0].first, 30);
        ASSERT_EQ(recorder.calls[0].second, next) << "step " << steps;
        current = next;
        ++steps;
        if (last)
            break;
    }
    EXPECT_TRUE(sawSlow);
    EXPECT_GT(steps, 100);
    // Idle once there: nothing more reaches the plug-in.
    recorder.calls.clear();
    client.processMapping(&recorder);
    EXPECT_TRUE(recorder.calls.empty());
    // The first step of a jump is 2.24 % of the distance.
    client.processControl(CC, 7, 0.0f);
    client.processMapping(&recorder);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.calls[0].second, 1.0f - 0.0224206f);
    client.remove();
}

TEST_F(Client, LearningOneControl)
{
    ControlMapClient client;
    client.create("learn");
    client.setLearning(true);
    client.setLearntParameter(30);
    EXPECT_EQ(client.getControlId(30), -1);
    // Values of controller 7 while learning: one request only.
    for (float v : {0.2f, 0.4f, 0.6f})
        client.learn(CC, 7, v);
    EXPECT_EQ(client.getCurrent()->getAssignmentFifo().writeIndex(), 1u);
    EXPECT_EQ(client.getControlId(30), -1);  // not before the editor's idle
    client.handleAssignmentRequest();
    EXPECT_EQ(client.getControlId(30), 7);
    EXPECT_EQ(client.getControlType(30), CC);
    ControlMapSmoothingState::Entry entry;
    ASSERT_TRUE(client.getSmoothingEntry(30, entry));
    EXPECT_TRUE(entry.active);
    EXPECT_FLOAT_EQ(entry.target, 0.2f);  // the position that was learnt
    // Not learning: controllers queue nothing.
    client.setLearning(false);
    client.learn(CC, 9, 1.0f);
    EXPECT_EQ(client.getCurrent()->getAssignmentFifo().writeIndex(), 1u);
    // Learning the parameter on another control moves it.
    client.setLearning(true);
    client.learn(CC, 9, 1.0f);
    client.handleAssignmentRequest();
    EXPECT_EQ(client.getControlId(30), 9);
    EXPECT_FALSE(client.getCurrent()->hasEntry(CC, 7, 30));
    client.remove();
}

TEST_F(Client, PendingRangeUntilTheParameterHasAControl)
{
    ControlMapClient client;
    client.create("range");
    client.setLearntParameter(40);
    client.setMin(0.3f);
    client.setMax(0.6f);
    EXPECT_EQ(client.getMin(ControlMap::kTypeNone, -1, 40), 0.3f);
    EXPECT_EQ(client.getMax(ControlMap::kTypeNone, -1, 40), 0.6f);
    client.assign(CC, 5, 40);
    EXPECT_EQ(client.getMin(CC, 5, 40), 0.0f);  // a new assignment starts at 0..1
    client.setMin(0.8f);
    client.setMax(0.1f);
    EXPECT_EQ(client.getMin(CC, 5, 40), 0.8f);
    EXPECT_EQ(client.getMax(CC, 5, 40), 0.1f);
    client.clear(40);
    EXPECT_EQ(client.getControlId(40), -1);
    EXPECT_EQ(client.getMin(CC, 5, 40), 0.0f);  // the entry went
    client.remove();
}

TEST_F(Client, CreateDuplicateRemoveAndLoad)
{
    initWith({{"alpha", 0}, {"beta", 1}}, "beta");
    ControlMapClient client;
    EXPECT_EQ(client.getCurrent(), nullptr);
    EXPECT_EQ(client.getControlId(10), -1);
    client.load("beta");
    EXPECT_EQ(client.getCurrentId(), 1);
    EXPECT_EQ(client.getControlId(10), 7);

    // create: a new name gets the smallest free id; an existing name is
    // emptied and keeps its id.
    client.create("gamma");
    EXPECT_EQ(client.getCurrentId(), 2);
    EXPECT_EQ(client.getConfigCount(), 3);
    client.create("alpha");
    EXPECT_EQ(client.getCurrentId(), 0);
    EXPECT_EQ(client.getControlId(10), -1);
    EXPECT_THROW(client.create("../alpha"), ControlMapInvalidName);

    // duplicate: a copy under a new name, or an exception and no change.
    client.load("beta");
    client.duplicate("delta");
    EXPECT_EQ(client.getControlMap("delta")->getControlId(10), 7);
    EXPECT_EQ(client.getCurrent()->getName(), "delta");
    const int deltaId = client.getCurrentId();
    EXPECT_THROW(client.duplicate("beta"), ControlMapAlreadyExists);
    EXPECT_EQ(client.getCurrentId(), deltaId);

    // load by id; an unknown name or id gives the shared empty map.
    client.load(1);
    EXPECT_EQ(client.getCurrent()->getName(), "beta");
    client.load(77);
    EXPECT_EQ(client.getCurrent(), repository->getEmptyMap());
    client.load("nothing");
    EXPECT_EQ(client.getCurrent(), repository->getEmptyMap());
    EXPECT_THROW(client.remove(), ControlMapNotFound);

    // remove: the default becomes current; the last one leaves none.
    client.load("beta");
    client.remove();
    EXPECT_EQ(repository->getDefaultName(), "delta");
    EXPECT_EQ(client.getCurrent()->getName(), "delta");
    while (client.getCurrent() != nullptr)
        client.remove();
    EXPECT_EQ(client.getConfigCount(), 0);
}

TEST_F(Client, SaveHandsTheCurrentMapToTheRepository)
{
    initWith({{"alpha", 0}}, nullptr);
    {
        ControlMapClient client;
        client.load("alpha");
        client.assign(ControlMap::kTypeNRPN, 300, 20);
        client.save();
    }
    repository.reset();  // the last reference writes the folder
    ControlMapRepository again;
    again.init(folder);
    EXPECT_EQ(again.get("alpha")->getControlId(20), 300);
    repository = RefCountedSingleton<ControlMapRepository>::getInstance();
}

// Another instance removes (and replaces) the configuration this instance
// plays while its audio thread keeps sending controller values and
// smoothing: the map it plays stays alive until it lets go of it.
TEST_F(Client, NoDanglingMapWhenAnotherInstanceRemovesTheConfiguration)
{
    initWith({{"shared", 0}}, "shared");
    ControlMapClient player;
    player.load("shared");
    player.assign(CC, 7, 10);
    std::atomic<bool> stop{false};
    std::atomic<long> steps{0};
    std::thread audio([&] {
        Recorder recorder;
        recorder.calls.reserve(1 << 16);
        float v = 0.0f;
        while (!stop)
        {
            player.processControl(CC, 7, v);
            player.learn(CC, 8, v);
            player.processMapping(&recorder);
            v = v > 0.9f ? 0.0f : v + 0.1f;
            if (recorder.calls.size() > 60000)
                recorder.calls.clear();
            ++steps;
        }
    });
    ControlMapClient other;
    for (int round = 0; round < 200; ++round)
    {
        other.load("shared");
        other.remove();
        other.create("shared");
        other.assign(CC, 7, 11);
    }
    // The audio thread has played on meanwhile; a busy machine may have held
    // it back, so it gets time far beyond what that costs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (steps < 1000 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_GT(steps.load(), 0);
    // The player still works on the map it had, which no longer is the
    // repository's.
    EXPECT_EQ(player.getControlId(10), 7);
    EXPECT_NE(player.getCurrent(), repository->get("shared"));
    player.load("shared");
    EXPECT_EQ(player.getControlId(11), 7);
}
}  // namespace
}  // namespace controltest
