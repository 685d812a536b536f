#include "Vyr7391v.h"

#include "AEffEditor.h"
#include "Vyr7391vVariant.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kProductName = "VYR 7391 V2";
const char* const kVendorName = "Tembrix";
} // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    // A host that does not answer the version query (or passes no callback)
    // gets no plug-in.
    if (audioMaster == nullptr || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    return new CVyr7391v(audioMaster);
}

CVyr7391v::CVyr7391v(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParams)
{
    if (audioMaster != nullptr)
    {
        const Vyr7391vVariant& variant = vyr7391vVariant();
        setNumInputs(2);
        setNumOutputs(kNumOutputs);
        canProcessReplacing(true);
        hasVu(false);
        hasClip(false);
        canMono(true);
        programsAreChunks(true);
        isSynth(variant.synth);
        setUniqueID(variant.uniqueId);
    }
    initProgrammes();
    suspend();
}

CVyr7391v::~CVyr7391v() = default;

bool CVyr7391v::getEffectName(char* name)
{
    vst_strncpy(name, vyr7391vVariant().effectName, kVstMaxEffectNameLen);
    return true;
}

bool CVyr7391v::getProductString(char* text)
{
    vst_strncpy(text, kProductName, kVstMaxProductStrLen);
    return true;
}

bool CVyr7391v::getVendorString(char* text)
{
    vst_strncpy(text, kVendorName, kVstMaxVendorStrLen);
    return true;
}

VstInt32 CVyr7391v::getVendorVersion()
{
    return kVendorVersion;
}

VstInt32 CVyr7391v::canDo(char* text)
{
    static const char* const yes[] = {"receiveVstEvents", "receiveVstMidiEvent",
                                      "midiProgramNames", "1in2out"};
    for (const char* s : yes)
        if (std::strcmp(text, s) == 0)
            return 1;
    if (std::strcmp(text, "hasCockosViewAsConfig") == 0)
        return static_cast<VstInt32>(0xBEEF0000u);
    return -1;
}

bool CVyr7391v::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    if (index < 0 || index >= fNbOutputs)
        return false;
    std::snprintf(properties->label, sizeof properties->label, "VYR 7391 V2 % 1d",
                  static_cast<int>(index + 1));
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

VstIntPtr CVyr7391v::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Mouse wheel forwarded by hosts that do not pass it to the editor window.
    if (editor != nullptr && index == vstFourCC('s', 't', 'C', 'A')
        && value == vstFourCC('W', 'h', 'e', 'e'))
        return editor->onWheel(opt) ? 1 : 0;
    if (index != vstFourCC('T', 'e', 'm', 'X'))
        return 0;
    switch (static_cast<int>(opt))
    {
    case 0:
        return kTemXVersion;
    case -1:
        return kTemXIdentification;
    default:
        return 0;
    }
}

void CVyr7391v::setSampleRate(float rate)
{
    AudioEffectX::setSampleRate(rate);
    fSampleRate = std::max(1.0f, rate);
    fSamplePeriod = 1.0f / fSampleRate;
}

void CVyr7391v::setBlockSize(VstInt32 size)
{
    AudioEffectX::setBlockSize(size);
    fBlockSize = size;
}

void CVyr7391v::resume()
{
    wantEvents(1);
}

VstInt32 CVyr7391v::processEvents(VstEvents* events)
{
    return 1;
}

void CVyr7391v::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    // Nothing is rendered yet: adding silence leaves the outputs as they are.
}

void CVyr7391v::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (outputs == nullptr || sampleFrames <= 0)
        return;
    for (VstInt32 c = 0; c < fNbOutputs; ++c)
        if (outputs[c] != nullptr)
            std::fill(outputs[c], outputs[c] + sampleFrames, 0.0f);
}
