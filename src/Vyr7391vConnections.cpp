// Patch connections: turning jack values into connections of the engine,
// with the normalled sources, dummy plugs, the envelope-trigger routing and
// the electronic-switch clock rule. Called by the parameter setter with the
// engine gate held.
#include "Vyr7391vConnections.h"

#include "JackIds.h"
#include "ParameterTable.h"
#include "PatchOutputs.h"
#include "Vyr7391v.h"

#include <cmath>

// The programme layer's names of engine outputs are the engine's identifiers.
static_assert(long{vyr::kPatchOutTrack1} == long{vyr::kJackOutTrack1});
static_assert(long{vyr::kPatchOutTrack4} == long{vyr::kJackOutTrack4});
static_assert(vyr::kLastEngineOutput == vyr::kJackOutputCount - 1);

// clang-format off
const long sTableDefautConnection[vyr::kJackInputCount] = {
    54, 29, 16, 5, -1, -1,      // 0..5   oscillator 1: modulation 1..4, width, sync
    54, 29, 16, 3, 27, -1,      // 6..11  oscillator 2
    54, 27, 16, 5, 5, -1,       // 12..17 oscillator 3
    26, 3, 8, 11, 27,           // 18..22 filter audio inputs
    55, 16, 5,                  // 23..25 filter modulation
    57, 57,                     // 26, 27 envelope triggers
    15, 26, 17, 16,             // 28..31 amplifier
    -1, 15, 18, -1, -1,         // 32..36 mixer: pan, inputs 1, 2, left, right
    39, -1, 24, 1, 5,           // 37..41 vibrato, reverb, follower, ring modulator
    27, -1, -1, -1, -1,         // 42..46 sample and hold, electronic switch
    -1, -1, -1, -1, -1, -1, -1, -1,  // 47..54 voltage processors
    -1, -1, -1, -1,             // 55..58 tracking generators
    54, 44,                     // 59, 60 sequencer keyboard, clock modulation
    -1, -1, -1, -1, -1, -1, -1, -1,  // 61..68 sequencer inputs
    -1, -1,                     // 69, 70 keyboard repeat clock, LFO amplitude
    -1, -1, -1, -1,             // 71..74 voltage processor AM inputs
    -1, -1,                     // 75, 76 portamento trigger, keyboard latch
};
// clang-format on

namespace {
using vyr::kJackOutGate;
using vyr::kJackOutSampleHoldClock;
constexpr long kOutputCount = vyr::kJackOutputCount;

// A jack value truncated toward zero; values that are not numbers count as
// the normalled source.
long jackSource(float value)
{
    if (std::isnan(value))
        return -1;
    if (value >= static_cast<float>(kOutputCount))
        return kOutputCount;
    if (value <= -2.0f)
        return static_cast<long>(value) == -2 ? -2 : -1;
    return static_cast<long>(value);
}
}  // namespace

void CVyr7391v::connectOutput(long output, long input)
{
    if (fEngine.RetourneConnectionEntree(input) == output)
        return;
    fEngine.LibereConnectionEntree(input);
    if (output >= 0 && output < kOutputCount)
        fEngine.ValideConnection(output, input);
}

void CVyr7391v::restoreNormalled(long input)
{
    const long normalled = sTableDefautConnection[input];
    if (fEngine.RetourneConnectionEntree(input) == normalled)
        return;
    fEngine.LibereConnectionEntree(input);
    if (normalled >= 0)
        fEngine.ValideConnection(normalled, input);
}

void CVyr7391v::GestionConnection(float jackValue, float amount, long input)
{
    if (input < 0 || input >= kEngineInputs)
        return;
    const long d = jackSource(jackValue);
    const bool amountOn = amount != 0.0f;  // not-a-number counts as on
    if (d >= 0 && amountOn)
    {
        // Outputs the engine does not have leave the input free.
        connectOutput(d < kOutputCount ? d : -1, input);
    }
    else if (d < 0 && d != -2 && amountOn)
    {
        restoreNormalled(input);
    }
    else if (fEngine.RetourneConnectionEntree(input) >= 0)
    {
        fEngine.LibereConnectionEntree(input);
    }
}

void CVyr7391v::SynthetiseurDefaut()
{
    // Built aside and copied in, so that readers on other threads meet whole
    // parameter words.
    const std::lock_guard<std::mutex> guard(fRecordLock);
    ParamProgramme& current = *getCurrentProgramme();
    ParamProgramme defaults;
    vyr::copyProgramme(defaults, current);
    defaults.setToDefaultV1();
    defaults.controlMapId = 0;
    vyr::copyProgramme(current, defaults);
}

bool CVyr7391v::isLfoUsed()
{
    for (int index = vyr::kFirstJackParameter; index <= vyr::kLastJackParameter; ++index)
    {
        if (index == vyr::kParamVcaMode1 || index == vyr::kParamVcaMode2)
            continue;
        const float v = getParameter(index);
        for (const long lfo :
             {vyr::kJackOutLfoTriangle, vyr::kJackOutLfoSquare, vyr::kJackOutLfoSaw, vyr::kJackOutLfoSine})
            if (v == static_cast<float>(lfo))
                return true;
    }
    return false;
}

void CVyr7391v::envelopeTriggerRouting()
{
    const ParamProgramme& p = *getCurrentProgramme();
    const float t = vyr::readParameter(p, vyr::kParamEnvTrigger);
    const float a = vyr::readParameter(p, vyr::kParamEnvTrigJackA);
    const float b = vyr::readParameter(p, vyr::kParamEnvTrigJackB);
    auto route = [this](float jack, long input, long otherwise) {
        if (jack >= 0.0f)
            GestionConnection(jack, 1.0f, input);
        else if (jack == vyr::kCableDummyPlug)
        {
            if (fEngine.RetourneConnectionEntree(input) >= 0)
                fEngine.LibereConnectionEntree(input);
        }
        else
            connectOutput(otherwise, input);
    };
    if (t >= 0.5f)
    {
        // Keyboard trigger: the AR envelope always follows the keyboard gate.
        connectOutput(kJackOutGate, vyr::kJackInArTrigger);
        route(a, vyr::kJackInAdsrTrigger, kJackOutGate);
    }
    else
    {
        // Sample-and-hold trigger; the ADSR follows the AR's source unless
        // it has a cable of its own.
        route(b, vyr::kJackInArTrigger, kJackOutSampleHoldClock);
        if (a >= 0.0f || a == vyr::kCableDummyPlug)
            route(a, vyr::kJackInAdsrTrigger, kJackOutSampleHoldClock);
        else
            route(b, vyr::kJackInAdsrTrigger, kJackOutSampleHoldClock);
    }
}

void CVyr7391v::switchJackRouting()
{
    const ParamProgramme& p = *getCurrentProgramme();
    const float a = vyr::readParameter(p, vyr::kParamSwitchJackA);
    const float b = vyr::readParameter(p, vyr::kParamSwitchJackB);
    GestionConnection(a, 1.0f, vyr::kJackInSwitchA);
    GestionConnection(b, 1.0f, vyr::kJackInSwitchB);
    if (a >= 0.0f || b >= 0.0f)
        GestionConnection(vyr::readParameter(p, vyr::kParamSwitchJackOut), 1.0f, vyr::kJackInSwitchOut);
    else if (fEngine.RetourneConnectionEntree(vyr::kJackInSwitchOut) >= 0)
        fEngine.LibereConnectionEntree(vyr::kJackInSwitchOut);
}
