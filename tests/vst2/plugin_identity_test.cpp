// Both plug-in modules seen by a host through the binary interface only:
// identity, declarations, entry points, unloading and robustness of the
// dispatcher at any time.
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#ifdef VYR_SANITIZED
#include <sanitizer/lsan_interface.h>
#endif
#include <fstream>
#include <string>

using vsthost::HostedPlugin;

namespace {
struct BuildCase
{
    const char* label;
    const char* path;
    VstInt32 uniqueId;
    VstInt32 flags;
    const char* effectName;
};

constexpr VstInt32 kCommonFlags = effFlagsCanMono | effFlagsCanReplacing | effFlagsProgramChunks;

const BuildCase kBuilds[] = {
    {"instrument", VYR_INSTRUMENT_SO, vstFourCC('V', 'Y', 'R', '2'), kCommonFlags | effFlagsIsSynth, "VYR 7391 V2"},
    {"effect", VYR_EFFECT_SO, vstFourCC('V', 'Y', 'E', '2'), kCommonFlags, "VYR 7391 V2 Efx"},
};

void PrintTo(const BuildCase& b, std::ostream* os)
{
    *os << b.label;
}

bool moduleMapped(const std::string& path)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos)
            return true;
    return false;
}

class PluginBuild : public ::testing::TestWithParam<BuildCase>
{
protected:
    std::unique_ptr<HostedPlugin> load(VstIntPtr version = 2400)
    {
        std::string error;
        auto p = HostedPlugin::load(GetParam().path, error, version);
        if (version != 0)
        {
            EXPECT_NE(p, nullptr) << error;
        }
        return p;
    }
};
}  // namespace

TEST_P(PluginBuild, DeclaresIdentityThroughTheBinaryInterface)
{
    const BuildCase& b = GetParam();
    auto p = load();
    ASSERT_NE(p, nullptr);
    AEffect* e = p->effect();
    EXPECT_EQ(p->entryName(), "VSTPluginMain");
    EXPECT_EQ(e->magic, vstFourCC('V', 's', 't', 'P'));
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numParams, 118);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags & ~effFlagsHasEditor, b.flags);
    EXPECT_EQ(e->uniqueID, b.uniqueId);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_EQ(p->text(effGetEffectName), b.effectName);
    EXPECT_EQ(p->text(effGetVendorString), "Tembrix");
    EXPECT_EQ(p->text(effGetProductString), "VYR 7391 V2");
    EXPECT_EQ(p->dispatch(effGetVendorVersion), 7391);
    EXPECT_EQ(p->dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(p->dispatch(effGetPlugCategory), (b.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown);
}

TEST_P(PluginBuild, HostAnsweringVersionZeroGetsNoPlugin)
{
    std::string error;
    EXPECT_EQ(HostedPlugin::load(GetParam().path, error, 0), nullptr);
    EXPECT_NE(error.find("declined"), std::string::npos) << error;
}

TEST_P(PluginBuild, ExportsOnlyTheEntryPointsAndUnloads)
{
#ifdef VYR_SANITIZED
    // The plug-in keeps some process-wide objects for the life of the process;
    // once its module is really unloaded they can no longer be reached.
    __lsan::ScopedDisabler unreachableAfterUnload;
#endif
    const std::string path = GetParam().path;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto vstMain = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(module, "VSTPluginMain"));
    auto oldMain = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(module, "main"));
    EXPECT_NE(vstMain, nullptr);
    ASSERT_NE(oldMain, nullptr);
    // Internal symbols stay hidden.
    EXPECT_EQ(dlsym(module, "_Z20createEffectInstancePFlP7AEffectiilPvfE"), nullptr);

    // The old entry point builds a working plug-in too.
    auto callback = [](AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) -> VstIntPtr {
        return opcode == audioMasterVersion ? 2400 : 0;
    };
    AEffect* e = oldMain(callback);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->uniqueID, GetParam().uniqueId);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);

    // A host that reloads the module gets fresh state: it really unloads.
    ASSERT_EQ(dlclose(module), 0);
    EXPECT_FALSE(moduleMapped(path));
}

// Hosts call any opcode before effOpen, and close without switching on.
TEST_P(PluginBuild, AnswersEveryOpcodeAtAnyTime)
{
    for (int phase = 0; phase < 2; ++phase)
    {
        SCOPED_TRACE(phase == 0 ? "before effOpen" : "while running");
        auto p = load();
        ASSERT_NE(p, nullptr);
        if (phase == 1)
            p->start(48000.0, 256);
        for (VstInt32 op = 0; op < kVstNumEffectOpcodes + 20; ++op)
        {
            // Closing ends the object; opening the editor needs a real
            // parent window (the GUI tests open it).
            if (op == effClose || op == effEditOpen)
                continue;
            SCOPED_TRACE(op);
            p->dispatch(op, 0, 0, nullptr, 0.0f);
            p->dispatch(op, 1000, 1, nullptr, 1.0f);
            alignas(16) char buffer[4096] = {};
            p->dispatch(op, 0, 0, buffer, 0.0f);
            p->dispatch(op, -1, -1, buffer, -1.0f);
            std::memset(buffer, 0, sizeof buffer);
            p->dispatch(op, 0, sizeof buffer, buffer, 0.0f);  // e.g. a chunk of zeros
        }
        // Still in one piece: it renders and answers.
        float left[64], right[64];
        float* outs[] = {left, right};
        float inL[64] = {}, inR[64] = {};
        float* ins[] = {inL, inR};
        std::memset(left, 0x7f, sizeof left);
        p->effect()->processReplacing(p->effect(), ins, outs, 64);
        EXPECT_EQ(left[0], 0.0f);
        EXPECT_EQ(p->text(effGetVendorString), "Tembrix");
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, PluginBuild, ::testing::ValuesIn(kBuilds),
                         [](const ::testing::TestParamInfo<BuildCase>& c) { return std::string(c.param.label); });
