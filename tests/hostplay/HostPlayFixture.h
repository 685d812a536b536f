// A plug-in instance driven directly, with a small host that records what
// the plug-in tells it and answers a settable tempo.
#pragma once

#include "MidiList.h"
#include "ParameterTable.h"
#include "PluginEntry.h"
#include "Vyr7391v.h"
#include "Vyr7391vEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace hostplay {
struct TestHost
{
    std::mutex lock;
    std::vector<int> automated;
    std::vector<int> beginEdits;
    int updateDisplays = 0;
    VstTimeInfo time{};
    bool answerTime = true;
    const AEffect* heldEffect = nullptr;  // null until the host holds the plug-in
    int notificationsBeforeHeld = 0;
};

inline TestHost& testHost()
{
    static TestHost host;
    return host;
}

inline VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float)
{
    TestHost& h = testHost();
    const std::lock_guard<std::mutex> guard(h.lock);
    switch (opcode)
    {
    case audioMasterVersion:
        return 2400;
    case audioMasterAutomate:
        if (h.heldEffect == nullptr || effect != h.heldEffect)
            ++h.notificationsBeforeHeld;
        h.automated.push_back(index);
        return 0;
    case audioMasterBeginEdit:
        h.beginEdits.push_back(index);
        return 1;
    case audioMasterUpdateDisplay:
        if (h.heldEffect == nullptr || effect != h.heldEffect)
            ++h.notificationsBeforeHeld;
        ++h.updateDisplays;
        return 1;
    case audioMasterGetTime:
        return h.answerTime ? reinterpret_cast<VstIntPtr>(&h.time) : 0;
    default:
        return 0;
    }
}

/// Opens the protected state the tests look at.
struct TestPlugin : CVyr7391v
{
    TestPlugin()
        : CVyr7391v(hostCallback, &vyr7391vGui())
    {}
    using CVyr7391v::fBankCount;
    using CVyr7391v::fChannelFilter;
    using CVyr7391v::fControlManager;
    using CVyr7391v::fCurrentBank;
    using CVyr7391v::fCurrentPreset;
    using CVyr7391v::fCurrentSubBank;
    using CVyr7391v::fHostTempo;
    using CVyr7391v::fMailbox;
    using CVyr7391v::fPresetCount;
    using CVyr7391v::fProgramChangePending;
    using CVyr7391v::fSubBankCount;

    float stored(int index) { return getParameter(index); }
    /// MIDI messages waiting in the instance's MIDI list.
    int64_t queuedMidi() { return static_cast<int64_t>(getTestParameter("heldEvents")); }
    long source(long input) { return engine().RetourneConnectionEntree(input); }

    /// Renders `frames` with processReplacing into scratch buffers.
    void renderFrames(int frames)
    {
        left.assign(static_cast<size_t>(frames), 1.0f);
        right.assign(static_cast<size_t>(frames), 1.0f);
        float* out[2] = {left.data(), right.data()};
        processReplacing(nullptr, out, frames);
    }
    std::vector<float> left, right;
};

/// Ends an instance as a host does: effClose, so that it closes while the
/// whole object is there (its loader thread may still be loading), and then
/// deletes itself.
struct HostClose
{
    void operator()(CVyr7391v* plugin) const { plugin->dispatcher(effClose, 0, 0, nullptr, 0.0f); }
};
template<class Plugin> using HostHeld = std::unique_ptr<Plugin, HostClose>;
template<class Plugin = TestPlugin> HostHeld<Plugin> hostOpen()
{
    HostHeld<Plugin> plugin(new Plugin);
    plugin->startWork();  // as the module entry does once the object is whole
    return plugin;
}

using vyrtest::MidiList;

struct HostPlay : ::testing::Test
{
    void SetUp() override
    {
        TestHost& h = testHost();
        const std::lock_guard<std::mutex> guard(h.lock);
        h.automated.clear();
        h.beginEdits.clear();
        h.updateDisplays = 0;
        h.notificationsBeforeHeld = 0;
        h.time = VstTimeInfo{};
        h.time.tempo = 120.0;
        h.time.flags = kVstTempoValid;
        h.answerTime = true;
        h.heldEffect = nullptr;
    }

    /// Makes the host hold the plug-in, as after its first dispatcher call.
    void hold(TestPlugin& p)
    {
        {
            const std::lock_guard<std::mutex> guard(testHost().lock);
            testHost().heldEffect = p.getAeffect();
        }
        p.getAeffect()->dispatcher(p.getAeffect(), effOpen, 0, 0, nullptr, 0.0f);
        const std::lock_guard<std::mutex> guard(testHost().lock);
        testHost().automated.clear();
        testHost().beginEdits.clear();
    }

    std::vector<int> automated()
    {
        const std::lock_guard<std::mutex> guard(testHost().lock);
        return testHost().automated;
    }
};
}  // namespace hostplay
