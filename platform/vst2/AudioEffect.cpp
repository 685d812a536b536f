/*
 * Bridges the C function pointers in AEffect to a C++ object. The constructor stores this in
 * cEffect.object and fills the table with free functions. Each of them recovers the object,
 * forwards to its virtual methods and catches every exception so that none reaches the host. The
 * dispatcher routes first-level opcodes to those virtuals, checking null pointers and the program
 * range before calling. Requests to the host go through callHost, and setFlag keeps cEffect.flags
 * in step with declarations such as setEditor.
 */
#include "AudioEffect.h"

#include "AEffEditor.h"

#include <cstring>

namespace {
// Recovers the object the constructor stored in AEffect::object; a null structure gives null, so
// every procedure below can return early.
AudioEffect* objectOf(AEffect* e)
{
    return e != nullptr ? static_cast<AudioEffect*>(e->object) : nullptr;
}

// The procedures in AEffect. No exception may cross into the host: one that
// escapes a plug-in operation is dropped here and the call answers 0.
VstIntPtr dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    AudioEffect* effect = objectOf(e);
    if (effect == nullptr)
        return 0;
    try
    {
        return effect->dispatcher(opcode, index, value, ptr, opt);
    }
    catch (...)
    {
        return 0;
    }
}

void processClass(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    // A frame count of zero or less skips the call, so the plug-in's process methods are never
    // handed an empty or negative block.
    if (AudioEffect* effect = objectOf(e); effect != nullptr && sampleFrames > 0)
    {
        try
        {
            effect->process(inputs, outputs, sampleFrames);
        }
        catch (...)
        {}
    }
}

void processReplacingClass(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (AudioEffect* effect = objectOf(e); effect != nullptr && sampleFrames > 0)
    {
        try
        {
            effect->processReplacing(inputs, outputs, sampleFrames);
        }
        catch (...)
        {}
    }
}

void processDoubleReplacingClass(AEffect* e, double** inputs, double** outputs, VstInt32 sampleFrames)
{
    if (AudioEffect* effect = objectOf(e); effect != nullptr && sampleFrames > 0)
    {
        try
        {
            effect->processDoubleReplacing(inputs, outputs, sampleFrames);
        }
        catch (...)
        {}
    }
}

void setParameterClass(AEffect* e, VstInt32 index, float value)
{
    if (AudioEffect* effect = objectOf(e))
    {
        try
        {
            effect->setParameter(index, value);
        }
        catch (...)
        {}
    }
}

float getParameterClass(AEffect* e, VstInt32 index)
{
    if (AudioEffect* effect = objectOf(e))
    {
        try
        {
            return effect->getParameter(index);
        }
        catch (...)
        {}
    }
    // Reached with no object or after an exception, so the host reads 0 for the parameter.
    return 0.0f;
}
}  // namespace

void vst_strncpy(char* dest, const char* text, VstInt32 maxLength)
{
    if (dest == nullptr || maxLength < 0)
        return;
    if (text == nullptr)
        text = "";
    // strnlen stops at maxLength, so with maxLength 8 and a 12-character text, 8 bytes are copied
    // and dest[8] gets the terminator; a null text yields an empty string.
    const size_t n = strnlen(text, static_cast<size_t>(maxLength));
    std::memcpy(dest, text, n);
    dest[n] = 0;
}

AudioEffect::AudioEffect(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : audioMaster(master)
    , numPrograms(programs)
    , numParams(params)
{
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    // One input and two outputs remain until setNumInputs or setNumOutputs changes them. Flags
    // start empty, so the replacing procedures are installed but not advertised until
    // canProcessReplacing or canDoubleReplacing sets their bits.
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = 0;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = vstFourCC('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingClass;
    cEffect.processDoubleReplacing = processDoubleReplacingClass;
}

AudioEffect::~AudioEffect()
{
    delete editor;
    editor = nullptr;
}

// Touches only the given bits: with flags 0x11, clearing effFlagsCanReplacing (0x10) leaves 0x01.
void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    // Handing in the current editor again keeps it alive; any other value, null included, deletes
    // the old editor first, and the editor flag then follows whether one remains.
    if (newEditor != editor)
        delete editor;
    editor = newEditor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return audioMaster != nullptr ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    setParameter(index, value);
    // The parameter already holds the new value by the time the host is told of the change.
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstInt32 AudioEffect::getMasterVersion()
{
    const VstIntPtr v = callHost(audioMasterVersion);
    // A host that answers 0 is treated as version 1; with no host at all the answer is 0.
    return v != 0 ? static_cast<VstInt32>(v) : (audioMaster != nullptr ? 1 : 0);
}

VstInt32 AudioEffect::getCurrentUniqueId()
{
    return static_cast<VstInt32>(callHost(audioMasterCurrentId));
}

void AudioEffect::masterIdle()
{
    callHost(audioMasterIdle);
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effOpen:
        open();
        return 0;
    case effClose:
        // The host gives up the effect: close it and delete it. Nothing of
        // this object may be touched afterwards.
        close();
        delete this;
        return 1;
    case effSetProgram:
        // Out-of-range programs are ignored: with numPrograms 4, a value of 4 or -1 leaves the
        // current program unchanged.
        if (value >= 0 && value < numPrograms)
            setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (ptr != nullptr)
            setProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetProgramName:
        // A null buffer answers 0, telling the host no name was written.
        if (ptr == nullptr)
            return 0;
        getProgramName(static_cast<char*>(ptr));
        return 1;
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
        if (ptr == nullptr)
            return 0;
        if (opcode == effGetParamLabel)
            getParameterLabel(index, static_cast<char*>(ptr));
        else if (opcode == effGetParamDisplay)
            getParameterDisplay(index, static_cast<char*>(ptr));
        else
            getParameterName(index, static_cast<char*>(ptr));
        return 1;
    case effGetVu:
        // Scales 0..1 to 0..32767 with truncation: 0.5 gives 16383.
        return static_cast<VstIntPtr>(getVu() * 32767.0f);
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        // Only 0 suspends; any nonzero value resumes.
        if (value == 0)
            suspend();
        else
            resume();
        return 0;
    case effEditGetRect:
        if (editor == nullptr || ptr == nullptr)
            return 0;
        // Answers 1 only when the editor's getRect reports success.
        return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return editor != nullptr && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor != nullptr)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor != nullptr)
            editor->idle();
        return 0;
    case effIdentify:
        return vstFourCC('N', 'v', 'E', 'f');
    case effGetChunk:
    {
        if (ptr == nullptr)
            return 0;
        // A nonzero index asks for the current preset rather than the bank; the plug-in stores its
        // data pointer through ptr and the answer is the size in bytes.
        return getChunk(static_cast<void**>(ptr), index != 0);
    }
    case effSetChunk:
        // A chunk needs data and a positive size, which is narrowed to 32 bits.
        if (ptr == nullptr || value <= 0)
            return 0;
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default:
        return 0;
    }
}
