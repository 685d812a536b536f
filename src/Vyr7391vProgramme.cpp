// The plug-in's programme: the record, the chunk exchange with the host,
// re-applying a programme, the parameter setter's store and echo, and the
// parameter texts for the host and the editor.
#include "Vyr7391v.h"

#include "ParameterTable.h"
#include "ParameterTexts.h"
#include "ProgrammeChunk.h"
#include "ui/Vyr7391vEditor.h"

#include <cmath>

namespace
{
// Channel filter until a programme is applied.
constexpr int64_t kStartChannelFilter = 15;
} // namespace

void CVyr7391v::initProgrammes()
{
    fVyrEditor = new Vyr7391vEditor(this);
    setEditor(fVyrEditor);
    // The editor has no window yet: hosts are not offered one to open.
    setFlag(effFlagsHasEditor, false);

    fProgrammes = std::make_unique<ParamProgramme[]>(kNumPrograms);
    ParamProgramme& p = fProgrammes[0];
    p.setToDefaultV1();
    p.path[0] = '\0';
    for (int index : {vyr::kParamSelectBank, vyr::kParamSelectSubBank, vyr::kParamSelectPreset})
        p.params[vyr::parameterWord(index)] = 0.0f;
    p.midiChannel = 0.0f;
    p.controlMapId = 0;
    fChannelFilter.store(kStartChannelFilter, std::memory_order_relaxed);
    curProgram = 0;
}

// ---- programmes

void CVyr7391v::setProgram(VstInt32 program)
{
    // There is one programme; another number would index past it.
    if (program != 0)
        return;
    curProgram = program;
    for (int index = 0; index < vyr::kParameterCount; ++index)
        setParameterAutomated(index, getParameter(index));
}

void CVyr7391v::setProgramName(char* name)
{
    ParamProgramme& p = *getCurrentProgramme();
    vyr::copyBounded(p.name, sizeof(p.name), name);
}

void CVyr7391v::getProgramName(char* name)
{
    vyr::copyBounded(name, vyr::kHostProgramNameSize, getCurrentProgramme()->name);
}

bool CVyr7391v::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text)
{
    if (index != 0 || text == nullptr)
        return false;
    getProgramName(text);
    return true;
}

// ---- chunk

VstInt32 CVyr7391v::getChunk(void** data, bool isPreset)
{
    if (data == nullptr)
        return 0;
    *data = getCurrentProgramme();
    return static_cast<VstInt32>(sizeof(ParamProgramme));
}

VstInt32 CVyr7391v::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    // The chunk is laid over the defaults in a scratch record; the current
    // programme changes only when the chunk is accepted.
    ParamProgramme scratch = *getCurrentProgramme();
    scratch.setToDefaultV1();
    scratch.controlMapId = 0;
    if (!vyr::restoreChunk(data, byteSize, scratch))
        return 1;
    *getCurrentProgramme() = scratch;

    LectureNomProgramme();
    setProgram(0);
    // The restore truncated the channel into 0..16.
    ChangeMidiChannel(static_cast<long>(getCurrentProgramme()->midiChannel));
    if (fVyrEditor != nullptr)
        fVyrEditor->MidiChannelChanged(GetMidiChannel());
    return 0;
}

bool CVyr7391v::shouldSwapChunk(float word)
{
    return vyr::shouldSwapChunk(word) == 1;
}

void CVyr7391v::swapFloat(float* word)
{
    vyr::swapFloat(word);
}

void CVyr7391v::swapChunk()
{
    vyr::swapChunk(*getCurrentProgramme());
}

// ---- names and channel

void CVyr7391v::ChangementNomProgramme()
{
    vyr::joinProgrammePath(getCurrentProgramme()->path, fBankName.c_str(), fSubBankName.c_str(),
                           fPresetName.c_str());
}

void CVyr7391v::LectureNomProgramme()
{
    vyr::splitProgrammePath(getCurrentProgramme()->path, fBankName, fSubBankName, fPresetName);
    fSavedBankName = fBankName;
    fSavedSubBankName = fSubBankName;
    fSavedPresetName = fPresetName;
}

void CVyr7391v::ChangeMidiChannel(long channel)
{
    const long c = channel < 0 || channel > 16 ? 0 : channel;
    getCurrentProgramme()->midiChannel = static_cast<float>(c);
    fChannelFilter.store(c, std::memory_order_relaxed);
}

// ---- parameters

void CVyr7391v::setParameter(VstInt32 index, float value)
{
    setParameterEx(index, value, nullptr);
}

float CVyr7391v::getParameter(VstInt32 index)
{
    return getParameterEx(index, nullptr);
}

void CVyr7391v::setParameterAutomated(VstInt32 index, float value)
{
    if (index >= 0 && index < kNumParams)
        AudioEffectX::setParameterAutomated(index, value);
    else
        setParameter(index, value);
}

void CVyr7391v::setParameterEx(int index, float value, ParamProgramme* programme)
{
    ParamProgramme* current = getCurrentProgramme();
    ParamProgramme& record = programme != nullptr ? *programme : *current;

    // Store, with the value made safe and the two snaps applied.
    const float stored = vyr::storeParameter(record, index, value);
    if (&record != current)
        return;

    if (index >= 0 && index < vyr::kParameterCount)
        sendParameterGroup(index);

    // The editor sees the snapped value of the ratio amount, the value as
    // passed in otherwise (editor commands 266 and above included).
    if (fEditorNotify.load(std::memory_order_relaxed) && fVyrEditor != nullptr)
        fVyrEditor->setParameter(index, index == vyr::kParamSeqFmAmount ? stored : value);
}

void CVyr7391v::sendParameterGroup(int index)
{
    // Every module group reaches the engine from here; so far only the
    // plug-in's own MIDI channel is handled.
    if (index == vyr::kParamMidiChannel)
        ChangeMidiChannel(static_cast<long>(getCurrentProgramme()->midiChannel));
}

float CVyr7391v::getParameterEx(int index, ParamProgramme* programme)
{
    return vyr::readParameter(programme != nullptr ? *programme : *getCurrentProgramme(), index);
}

// ---- texts

void CVyr7391v::getParameterName(VstInt32 index, char* text)
{
    vyr::hostParameterName(index, text, vyr::kHostParameterTextSize);
}

void CVyr7391v::getParameterLabel(VstInt32 index, char* text)
{
    vyr::hostParameterLabel(index, text, vyr::kHostParameterTextSize);
}

void CVyr7391v::getParameterDisplay(VstInt32 index, char* text)
{
    vyr::hostParameterDisplay(getParameter(index), text, vyr::kHostParameterTextSize);
}

const char* CVyr7391v::ParamName(int index)
{
    vyr::copyBounded(fTextBuffer, sizeof(fTextBuffer), vyr::parameterLongName(index));
    return fTextBuffer;
}

const char* CVyr7391v::ParamToValue(int index)
{
    const bool has =
        vyr::parameterValueText(index, *getCurrentProgramme(), fTextBuffer, sizeof(fTextBuffer));
    return has ? fTextBuffer : nullptr;
}

bool CVyr7391v::TestParametreMidi(int index)
{
    return vyr::isMidiLearnable(index);
}
