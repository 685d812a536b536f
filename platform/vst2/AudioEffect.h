// Plug-in side of the VST 2.x interface, first level: the AEffect structure,
// the basic dispatcher operations, parameters, programs, chunks and audio.
// A plug-in derives from AudioEffectX (the second level) and overrides the
// virtual operations it answers; every default is safe to call at any time,
// before effOpen and after effMainsChanged(0) alike.
//
// Threads: the host calls the dispatcher from its GUI or worker threads and
// process/processReplacing from its audio thread; this layer takes no locks.
#pragma once

#include "VstAbi.h"

class AEffEditor;

class AudioEffect
{
public:
    /// Fills the AEffect structure. audioMaster may be null (no host).
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    /// Deletes the editor last.
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    /// The structure handed to the host.
    AEffect* getAeffect() { return &cEffect; }

    // ---- called by the host (through the dispatcher or AEffect's procs)
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}

    virtual void setParameter(VstInt32 index, float value) {}
    virtual float getParameter(VstInt32 index) { return 0.0f; }
    /// Sets a parameter and tells the host it changed (automation).
    virtual void setParameterAutomated(VstInt32 index, float value);

    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    /// Texts are at most kVstMaxProgNameLen characters.
    virtual void setProgramName(char* name) {}
    virtual void getProgramName(char* name) { *name = 0; }
    /// Texts are at most kVstMaxParamStrLen characters (hosts often give more room).
    virtual void getParameterLabel(VstInt32 index, char* label) { *label = 0; }
    virtual void getParameterDisplay(VstInt32 index, char* text) { *text = 0; }
    virtual void getParameterName(VstInt32 index, char* text) { *text = 0; }

    /// Chunks: *data stays owned by the plug-in; answers the size in bytes.
    virtual VstInt32 getChunk(void** data, bool isPreset = false)
    {
        *data = nullptr;
        return 0;
    }
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false) { return 0; }

    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(VstInt32 size) { blockSize = size; }
    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }

    /// Audio thread. process adds to outputs, processReplacing overwrites them.
    virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames) {}
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {}
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) {}

    /// Old VU query: 0..1 (the dispatcher scales it to 0..32767).
    virtual float getVu() { return 0.0f; }

    // ---- declarations, normally made once in the constructor
    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setNumInputs(VstInt32 n) { cEffect.numInputs = n; }
    void setNumOutputs(VstInt32 n) { cEffect.numOutputs = n; }
    void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
    void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    void canDoubleReplacing(bool state = true) { setFlag(effFlagsCanDoubleReplacing, state); }
    void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    void hasVu(bool state = true) { setFlag(effFlagsHasVu, state); }
    void hasClip(bool state = true) { setFlag(effFlagsHasClip, state); }
    void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }
    void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }
    /// Takes ownership; sets or clears the editor flag.
    void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() { return editor; }

    // ---- requests to the host (0 when there is no host)
    virtual VstInt32 getMasterVersion();
    virtual VstInt32 getCurrentUniqueId();
    virtual void masterIdle();

    audioMasterCallback getAudioMaster() const { return audioMaster; }

protected:
    void setFlag(VstInt32 flag, bool state);
    /// Calls the host; 0 when there is none. Every call of the host goes
    /// through here, so a plug-in can let go around it what another host
    /// thread may wait for.
    virtual VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                               float opt = 0.0f);

    audioMasterCallback audioMaster = nullptr;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 1024;
    VstInt32 numPrograms = 0;
    VstInt32 numParams = 0;
    VstInt32 curProgram = 0;
    AEffect cEffect{};
};

/// Copies at most maxLength characters of text and always terminates dest
/// (dest holds maxLength + 1 bytes).
void vst_strncpy(char* dest, const char* text, VstInt32 maxLength);

/// The plug-in's factory, defined by the plug-in: answers a new plug-in object,
/// or null when it declines the host.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);
