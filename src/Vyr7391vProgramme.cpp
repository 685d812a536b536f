// The plug-in's programme: the record, the chunk exchange with the host,
// re-applying a programme, the parameter setter's store and echo, and the
// parameter texts for the host and the editor.
#include "PluginWork.h"
#include "Vyr7391v.h"

#include "EditorNotifications.h"
#include "ParameterTable.h"
#include "ParameterTexts.h"
#include "PluginGui.h"
#include "ProgrammeChunk.h"

#include <cmath>

namespace {
// Channel filter until a programme is applied.
constexpr int64_t kStartChannelFilter = 15;
static_assert(vyr::kSelectMarkBank == MidiHandOff::kBank && vyr::kSelectMarkSubBank == MidiHandOff::kSubBank,
              "the select mark keeps the levels of a select as the hand-off names them");
}  // namespace

void CVyr7391v::createEditor(const PluginGui* gui)
{
    if (gui == nullptr || gui->createEditor == nullptr)
        return;
    const PluginGui::Editor made = gui->createEditor(this, this);
    fEditor = made.notifications;
    setEditor(made.editor);  // sets the editor flag the host reads
}

void CVyr7391v::initProgrammes()
{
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
    EngineEntry entry(*this, true);
    curProgram = program;
    reapplyProgramme();
}

void CVyr7391v::reapplyProgramme()
{
    fPresetLoading = true;
    for (int index = 0; index < vyr::kParameterCount; ++index)
        setParameterAutomated(index, getParameter(index));
    fPresetLoading = false;
}

void CVyr7391v::setProgramName(char* name)
{
    EngineEntry entry(*this, true);
    const std::lock_guard<std::mutex> guard(fRecordLock);
    ParamProgramme& p = *getCurrentProgramme();
    vyr::copyBounded(p.name, sizeof(p.name), name);
}

void CVyr7391v::getProgramName(char* name)
{
    // No gate: hosts poll the name from their GUI thread, and every hold of
    // the gate there may cost the audio thread a silent block.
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
    // A copy, so that the host reads a whole record while parameter changes
    // go on. The engine is not entered: saving a project costs no buffer.
    const std::lock_guard<std::mutex> guard(fRecordLock);
    // The configuration in use goes with the sound.
    const int mapId = fControlManager.client.getCurrentId();
    if (mapId >= 0)
        getCurrentProgramme()->controlMapId = mapId;
    vyr::copyProgramme(fChunkCopy, *getCurrentProgramme());
    // Whether a select waits for its program change; the words alone do
    // not tell (another place may be the tree having changed since).
    vyr::writeSelectMark(fChunkCopy, fSelectedLevels.load() & (MidiHandOff::kBank | MidiHandOff::kSubBank));
    *data = &fChunkCopy;
    return static_cast<VstInt32>(sizeof(ParamProgramme));
}

VstInt32 CVyr7391v::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    // The chunk is laid over the defaults in a scratch record; the current
    // programme changes only when the chunk is accepted. The names follow
    // the chunk's path, so the tree lock is taken first.
    const std::lock_guard<std::recursive_mutex> tree(treeLock());
    EngineEntry entry(*this, true);
    // Every note is released and the delay and chorus lines are cleared,
    // whether or not the chunk is accepted.
    fEngine.PanicReStart();
    ParamProgramme scratch;
    {
        const std::lock_guard<std::mutex> guard(fRecordLock);
        vyr::copyProgramme(scratch, *getCurrentProgramme());
    }
    scratch.setToDefaultV1();
    scratch.controlMapId = 0;
    // A chunk too short to carry the configuration gets the default one.
    if (const ControlMapClient::MapPtr defaultMap = fControlManager.client.getDefault())
        scratch.controlMapId = defaultMap->getId();
    if (!vyr::restoreChunk(data, byteSize, scratch))
        return 1;
    const vyr::SelectMark mark = vyr::readSelectMark(scratch);
    vyr::clearSelectMark(scratch);
    {
        const std::lock_guard<std::mutex> guard(fRecordLock);
        vyr::copyProgramme(*getCurrentProgramme(), scratch);
    }

    // The names come from the chunk now, not from a preset MIDI loaded.
    fAppliedPreset.store(0, std::memory_order_relaxed);
    LectureNomProgramme();
    setProgram(0);
    takeRestoredSelection(mark);
    // The restore truncated the channel into 0..16.
    ChangeMidiChannel(static_cast<long>(getCurrentProgramme()->midiChannel));
    if (fEditor != nullptr)
        fEditor->MidiChannelChanged(GetMidiChannel());
    fControlManager.client.load(static_cast<int>(getCurrentProgramme()->controlMapId));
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
    const std::lock_guard<std::mutex> guard(fRecordLock);
    vyr::joinProgrammePath(getCurrentProgramme()->path, fBankName.c_str(), fSubBankName.c_str(), fPresetName.c_str());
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
    // The setter's store and engine steps without its echo: the channel is
    // made safe like any stored 264, and its group sets the channel filter.
    EngineEntry entry(*this, true);
    vyr::storeParameter(*getCurrentProgramme(), vyr::kParamMidiChannel, static_cast<float>(channel));
    sendParameterGroup(vyr::kParamMidiChannel);
}

// ---- parameters

void CVyr7391v::setParameter(VstInt32 index, float value)
{
    const vyr::PluginWork work;
    setParameterEx(index, value, nullptr);
}

float CVyr7391v::getParameter(VstInt32 index)
{
    const vyr::PluginWork work;
    return getParameterEx(index, nullptr);
}

void CVyr7391v::setParameterAutomated(VstInt32 index, float value)
{
    setParameter(index, value);
    // Automation reaches the host only for its own parameters, and only
    // once the host holds the plug-in (not during construction).
    if (index < 0 || index >= kNumParams)
        return;
    if (fHostHoldsPlugin)
        callHost(audioMasterAutomate, index, 0, nullptr, value);
    else
        fDisplayUpdateOwed = true;  // one display update once the host holds us
}

void CVyr7391v::setParameterEx(int index, float value, ParamProgramme* programme)
{
    ParamProgramme* current = getCurrentProgramme();
    if (programme != nullptr && programme != current)
    {
        // Another record (the sound map's): stored there, nothing else.
        vyr::storeParameter(*programme, index, value);
        return;
    }
    if (current == nullptr)
        return;

    const vyr::ParameterInfo* info = vyr::parameterInfo(index);
    const bool toEngine = index >= 0 && index < vyr::kParameterCount && info != nullptr;
    // The preset selectors may load a preset: a whole-programme operation.
    const bool selector = toEngine && info->group == vyr::ModuleGroup::Nav;
    const bool deferred = !selector && !onAudioThread() && !fGate.heldByThisThread() && processing();
    if (!toEngine || deferred)
    {
        // The record word now, the engine at the audio thread's next call.
        const float stored = vyr::storeParameter(*current, index, value);
        if (toEngine)
            markPending(index);
        echoParameter(index, value, stored);
        return;
    }

    EngineEntry entry(*this);
    const float stored = vyr::storeParameter(*current, index, value);
    if (entry.entered())
        sendParameterGroup(index);
    else
        markPending(index);  // the audio thread while another thread holds the engine
    echoParameter(index, value, stored);
}

void CVyr7391v::echoParameter(int index, float value, float stored)
{
    // The editor sees the snapped value of the ratio amount, the value as
    // passed in otherwise (editor commands 266 and above included).
    if (fEditorNotify.load(std::memory_order_relaxed) && fEditor != nullptr)
        fEditor->setParameter(index, index == vyr::kParamSeqFmAmount ? stored : value);
}

float CVyr7391v::getParameterEx(int index, ParamProgramme* programme)
{
    return getParameterValue(index, programme);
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
    const bool has = vyr::parameterValueText(index, *getCurrentProgramme(), fTextBuffer, sizeof(fTextBuffer));
    return has ? fTextBuffer : nullptr;
}

int CVyr7391v::TestParametreMidi(int index)
{
    return vyr::isMidiLearnable(index) ? 1 : 0;
}
