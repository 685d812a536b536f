// A small plug-in used by the host tests: it makes what the host sends
// visible in its output, through the project's own VST 2.x layer.
//  - output 0: at the frame of each note on, velocity / 127 (else 0);
//  - output 1: input 0 passed through;
//  - the tempo of the host's time information is kept for vendorSpecific 'Prob';
//  - the chunk is whatever was last set (initially "probe");
//  - its editor answers a 320x200 rectangle, opens into any parent window
//    and counts its idle calls (vendorSpecific 'Idle' answers the count);
//  - vendorSpecific 'Auto' (value = index, opt = value) edits a parameter as
//    a user would: begin edit, automated set, end edit.
#include "AEffEditor.h"
#include "AudioEffectX.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
class ProbeEditor : public AEffEditor
{
public:
    using AEffEditor::AEffEditor;
    bool getRect(ERect** rect) override
    {
        *rect = &area;
        return true;
    }
    bool open(void* ptr) override
    {
        AEffEditor::open(ptr);
        return ptr != nullptr;
    }
    void idle() override
    {
        if (isOpen())
            ++idleCalls;
    }
    long idleCalls = 0;

private:
    ERect area{0, 0, 200, 320};
};

class ProbePlugin : public AudioEffectX
{
public:
    explicit ProbePlugin(audioMasterCallback master)
        : AudioEffectX(master, 1, 4)
    {
        setNumInputs(2);
        setNumOutputs(2);
        canProcessReplacing(true);
        programsAreChunks(true);
        isSynth(true);
        setUniqueID(vstFourCC('P', 'r', 'o', 'b'));
        probeEditor = new ProbeEditor(this);
        setEditor(probeEditor);
        const char initial[] = "probe";
        chunk.assign(initial, initial + 5);
    }

    bool getEffectName(char* name) override
    {
        vst_strncpy(name, "Probe", kVstMaxEffectNameLen);
        return true;
    }
    void setParameter(VstInt32 index, float value) override
    {
        if (index >= 0 && index < 4)
            params[index] = value;
    }
    float getParameter(VstInt32 index) override { return index >= 0 && index < 4 ? params[index] : 0.0f; }
    VstInt32 getChunk(void** data, bool) override
    {
        *data = chunk.data();
        return static_cast<VstInt32>(chunk.size());
    }
    VstInt32 setChunk(void* data, VstInt32 size, bool) override
    {
        const auto* b = static_cast<const char*>(data);
        chunk.assign(b, b + size);
        return 0;
    }
    VstInt32 processEvents(VstEvents* events) override
    {
        for (VstInt32 i = 0; i < events->numEvents && pending < kMaxPending; ++i)
        {
            if (events->events[i]->type != kVstMidiType)
                continue;
            const auto* m = reinterpret_cast<VstMidiEvent*>(events->events[i]);
            const int status = m->midiData[0] & 0xF0;
            if (status == 0x90 && (m->midiData[2] & 0x7F) != 0)
                due[pending++] = {m->deltaFrames, (m->midiData[2] & 0x7F) / 127.0f};
        }
        return 1;
    }
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override
    {
        if (VstTimeInfo* t = getTimeInfo(kVstTempoValid); t != nullptr && (t->flags & kVstTempoValid))
            tempo = t->tempo;
        std::fill(outputs[0], outputs[0] + frames, 0.0f);
        for (int i = 0; i < pending; ++i)
            if (due[i].frame >= 0 && due[i].frame < frames)
                outputs[0][due[i].frame] = due[i].value;
            else
                outputs[0][0] = -1.0f;  // an event outside the block: a host fault
        pending = 0;
        std::copy(inputs[0], inputs[0] + frames, outputs[1]);
    }
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override
    {
        if (index == vstFourCC('P', 'r', 'o', 'b'))
        {
            if (ptr != nullptr)
                std::strcpy(static_cast<char*>(ptr), "probe answer");
            return static_cast<VstIntPtr>(tempo * 1000.0) + value;
        }
        if (index == vstFourCC('I', 'd', 'l', 'e'))
            return probeEditor->idleCalls;
        if (index == vstFourCC('A', 'u', 't', 'o'))
        {
            const auto param = static_cast<VstInt32>(value);
            beginEdit(param);
            setParameterAutomated(param, opt);
            endEdit(param);
            return 1;
        }
        return 0;
    }

private:
    static constexpr int kMaxPending = 256;
    struct Due
    {
        VstInt32 frame;
        float value;
    };
    Due due[kMaxPending] = {};
    int pending = 0;
    float params[4] = {};
    double tempo = 0.0;
    std::vector<char> chunk;
    ProbeEditor* probeEditor = nullptr;  // owned by the effect
};
}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    if (audioMaster == nullptr || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    return new ProbePlugin(audioMaster);
}
