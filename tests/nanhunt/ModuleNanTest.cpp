// Modules with state driven directly: one block holding NaN on an input does
// not leave the module handing out NaN (or nothing but silence) once its
// inputs are finite again.
#include "../modules/ModuleTestUtils.h"
#include "CFiltrage.h"
#include "COscillateur.h"
#include "CSuperMixe.h"
#include "CVca.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <ostream>

using namespace vyrtest;

namespace {

// A module rig: `feed` fills the test's inputs with one value for a block,
// `render` runs one block and returns the output descriptor.
struct Rig
{
    virtual ~Rig() = default;
    virtual void Feed(float v) = 0;
    virtual const BufferAudio* Render() = 0;
};

// Amplifier: audio input 1 at 0.5, control input 2 exponential at amount 1.
struct VcaRig : Rig
{
    CVca vca;
    ParamVca rec{};
    Source audio{0}, control{1};
    BufferAudio* out = nullptr;
    VcaRig()
    {
        rec.voiceCount = 1;
        vca.Init(&rec, 100, 44100);
        out = vca.GetAdrOutput(2, 0);
        vca.SetAdrBufferInput(0, &audio.desc, 0);
        vca.SetAdrBufferInput(4, &control.desc, 0);
        rec.voice = 0;
        rec.voiceState = vyr::kVoiceRunning;
        vca.Parametrage(&rec, 101);
        rec.level1 = 1.0f;
        rec.cvAmount2 = 1.0f;
        rec.exponential2 = 1;
        vca.Parametrage(&rec, 102);
    }
    ~VcaRig() override { vca.Fin(); }
    void Feed(float v) override
    {
        audio.Set(0.5f);
        control.Set(v);
    }
    const BufferAudio* Render() override
    {
        vca.GestionVca();
        return out;
    }
};

// Mixer channel 0: input at 0.5, modulated at audio rate.
struct MixerRig : Rig
{
    CSuperMixe mix;
    ParamSuperMixe rec{};
    Source in{0}, mod{0};
    BufferAudio* out = nullptr;
    MixerRig()
    {
        rec.voiceCount = 1;
        mix.Init(&rec, 116, 44100);
        rec.voice = 0;
        rec.voiceState = vyr::kVoiceRunning;
        mix.Parametrage(&rec, 118);
        out = mix.GetAdrOutput(0, 0);
        mix.SetAdrBufferInput(0, &in.desc, 0);
        mix.SetAdrBufferModulation(0, &mod.desc, 0);
    }
    ~MixerRig() override { mix.Fin(); }
    void Feed(float v) override
    {
        in.Set(0.5f);
        mod.Set(v);
    }
    const BufferAudio* Render() override
    {
        mix.GestionSuperMixe();
        return out;
    }
};

// Filter: 12 dB low-pass (then the ladder) on audio input 1.
struct FilterRig : Rig
{
    CFiltrage filter;
    ParamFiltrage rec{};
    Source in{0};
    const BufferAudio* out = nullptr;
    explicit FilterRig(long type)
    {
        rec.voiceCount = 1;
        filter.Init(&rec, 3, 44100);
        rec.amounts[0] = 1.0f;
        filter.Parametrage(&rec, 1);
        filter.SetAdrBufferInput(3, &in.desc, 0);
        out = filter.GetAdrOutput(0);
        rec.voice = 0;
        rec.voiceState = vyr::kVoiceRunning;
        filter.Parametrage(&rec, 4);
        rec.filterType = type;
        rec.cutoff = 1000.0f;
        rec.resonance = 1.0f;
    }
    ~FilterRig() override { filter.Fin(); }
    void Feed(float v) override
    {
        in.Fill([v](long i) { return i % 2 == 0 ? v : 0.25f; });
    }
    const BufferAudio* Render() override
    {
        filter.Parametrage(&rec, 0);
        filter.Filtrage();
        return out;
    }
};

// Filter: low-pass on a constant audio input, FM input 2 modulated.
struct FilterFmRig : Rig
{
    FilterRig base{6};
    Source fm{0};
    FilterFmRig()
    {
        base.filter.SetAdrBufferInput(1, &fm.desc, 0);
        base.rec.amounts[0] = 0.0f;
        base.rec.amounts[1] = 0.5f;
        base.rec.amounts[2] = 0.0f;
        base.filter.Parametrage(&base.rec, 2);
    }
    void Feed(float v) override
    {
        base.Feed(0.5f);
        fm.Set(v);
    }
    const BufferAudio* Render() override { return base.Render(); }
};

// Oscillator 1 at 300 Hz, saw output, FM input 2 and the pulse-width input
// modulated.
struct OscRig : Rig
{
    COscillateur osc;
    ParamOscillateur rec{};
    Source fm{0}, pwm{1};
    const BufferAudio* out = nullptr;
    OscRig()
    {
        rec.voiceCount = 1;
        osc.Init(&rec, 2, 44100, 1);
        osc.SetAdrBufferInput(10, &fm.desc, 0);
        osc.SetAdrBufferInput(14, &pwm.desc, 0);
        rec.amounts[1] = 0.5f;
        osc.Parametrage(&rec, 5);
        rec.amounts[0] = 0.5f;  // pulse-width amount
        osc.Parametrage(&rec, 6);
        rec.amounts[0] = 0.0f;
        osc.Parametrage(&rec, 5);
        rec.voice = 0;
        rec.voiceState = vyr::kVoiceRunning;
        osc.Parametrage(&rec, 4);
        rec.frequency = 300.0f;
        rec.pulseWidth = 0.3f;
        osc.Parametrage(&rec, 3);
        out = osc.GetAdrOutput(1, 0);  // saw
    }
    ~OscRig() override { osc.Fin(); }
    void Feed(float v) override
    {
        fm.Set(v);
        pwm.Set(v);
    }
    const BufferAudio* Render() override
    {
        osc.Synthese();
        return out;
    }
};

struct Case
{
    const char* name;
    std::function<Rig*()> make;
    float value;  // the input's finite value
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ModuleNan : public ::testing::TestWithParam<Case>
{};

}  // namespace

TEST_P(ModuleNan, RecoversAfterANanBlock)
{
    const Case& c = GetParam();
    std::unique_ptr<Rig> rig(c.make());
    for (long b = 0; b < 20; ++b)
    {
        rig->Feed(c.value);
        rig->Render();
    }
    rig->Feed(std::nanf(""));
    rig->Render();
    // The filter reads its input mix 10 samples late: a few blocks to clear.
    for (long b = 0; b < 50; ++b)
    {
        rig->Feed(c.value);
        rig->Render();
    }
    rig->Feed(c.value);
    const BufferAudio* out = rig->Render();
    float peak = 0.0f;
    for (long i = 0; i < out->blockLength; ++i)
    {
        ASSERT_TRUE(std::isfinite(out->data[i])) << i;
        peak = std::fmax(peak, std::fabs(out->data[i]));
    }
    EXPECT_GT(peak, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(
    Stateful, ModuleNan,
    ::testing::Values(Case{"VcaExponentialControl", [] { return static_cast<Rig*>(new VcaRig); }, 1.0f},
                      Case{"MixerModulation", [] { return static_cast<Rig*>(new MixerRig); }, 0.5f},
                      Case{"FilterBiquad", [] { return static_cast<Rig*>(new FilterRig(6)); }, 0.5f},
                      Case{"FilterLadder", [] { return static_cast<Rig*>(new FilterRig(12)); }, 0.5f},
                      Case{"FilterFm", [] { return static_cast<Rig*>(new FilterFmRig); }, 0.1f},
                      Case{"OscillatorFmAndPwm", [] { return static_cast<Rig*>(new OscRig); }, 0.1f}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
