// The plug-in class: one object per plug-in instance the host creates.
//
// Threads: the host constructs and destroys instances on a thread of its
// choice; dispatcher operations come from the host's GUI or worker threads;
// processEvents, process and processReplacing from its audio thread.
#pragma once

#include "AudioEffectX.h"
#include "ParamProgramme.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class Vyr7391vEditor;

class CVyr7391v : public AudioEffectX
{
public:
    static constexpr VstInt32 kNumPrograms = 1;
    static constexpr VstInt32 kNumParams = 118;   // host-visible parameters
    static constexpr VstInt32 kNumOutputs = 2;
    static constexpr VstInt32 kVendorVersion = 7391;
    /// Answer to vendorSpecific 'TemX' with selector -1.
    static constexpr VstInt32 kTemXIdentification = 0x54654D58; // "TeMX"
    static constexpr VstInt32 kTemXVersion = 12;

    explicit CVyr7391v(audioMasterCallback audioMaster);
    ~CVyr7391v() override;

    // ---- host surface
    bool getEffectName(char* name) override;
    bool getProductString(char* text) override;
    bool getVendorString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    float getVu() override { return 0.5f; }
    bool hasMidiProgramsChanged(VstInt32 channel) override { return false; }
    bool getMidiKeyName(VstInt32 channel, MidiKeyName* keyName) override { return false; }
    VstInt32 getCurrentMidiProgram(VstInt32 channel, MidiProgramName* current) override
    {
        return -1;
    }
    VstInt32 getMidiProgramName(VstInt32 channel, MidiProgramName* name) override { return -1; }
    VstInt32 getMidiProgramCategory(VstInt32 channel, MidiProgramCategory* category) override
    {
        return 0;
    }
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // ---- audio and MIDI
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 size) override;
    /// Asks the host for MIDI events.
    void resume() override;
    /// Audio thread.
    VstInt32 processEvents(VstEvents* events) override;
    /// Audio thread: adds the rendered audio to outputs.
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    /// Audio thread: writes the rendered audio to outputs.
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;

    // ---- programme, chunk, parameters and their texts (Vyr7391vProgramme.cpp)
    // Host threads unless said otherwise; none of these takes a lock.
    /// Only programme 0 exists: re-applies parameters 0..264; any other
    /// number is ignored.
    void setProgram(VstInt32 program) override;
    /// Copies at most 47 characters into the current programme's name.
    void setProgramName(char* name) override;
    /// Copies the name into the host's 24-byte buffer (23 characters at most).
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    /// Hands out the live record (5276 bytes); isPreset is ignored.
    VstInt32 getChunk(void** data, bool isPreset) override;
    /// 0 when the chunk was applied, 1 when rejected (the current programme
    /// is then untouched); isPreset is ignored.
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

    /// The parameter setter on the current programme (any thread).
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    /// Indices 0..117 are also reported to the host as automation.
    void setParameterAutomated(VstInt32 index, float value) override;
    /// Host texts, at most 8 characters each.
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;

    /// The one parameter setter: stores into `programme` (null: the current
    /// one) and, for the current programme, sends the change on and echoes
    /// it to the editor. Any thread.
    void setParameterEx(int index, float value, ParamProgramme* programme);
    /// Stored value of an index in `programme` (null: the current one).
    float getParameterEx(int index, ParamProgramme* programme);

    /// Editor texts in the plug-in's text buffer, valid until the next call
    /// (GUI thread). ParamToValue answers null for indices without a text.
    const char* ParamName(int index);
    const char* ParamToValue(int index);
    bool TestParametreMidi(int index);

    /// Rebuilds the programme path from the current names, and the reverse.
    void ChangementNomProgramme();
    void LectureNomProgramme();
    /// Channel 0 = all, 1..16; stored into the record and the channel filter.
    void ChangeMidiChannel(long channel);
    long GetMidiChannel() const
    {
        return static_cast<long>(fChannelFilter.load(std::memory_order_relaxed));
    }

    /// Byte-order helpers of the chunk restore.
    bool shouldSwapChunk(float word);
    void swapFloat(float* word);
    void swapChunk();

    ParamProgramme* getCurrentProgramme() { return fProgrammes.get(); }
    Vyr7391vEditor* getVyrEditor() { return fVyrEditor; }
    AEffEditor* getAudioGuiEditor() { return getEditor(); }

protected:
    /// Allocates the programme record with its defaults and creates the
    /// editor object (constructor only).
    void initProgrammes();
    /// The module group of an index to the engine (step after the store).
    void sendParameterGroup(int index);

    std::unique_ptr<ParamProgramme[]> fProgrammes;
    Vyr7391vEditor* fVyrEditor = nullptr;  // owned by AudioEffect as its editor
    std::atomic<int64_t> fChannelFilter{0};  // 0 or less: all channels; read by the audio thread
    std::atomic<bool> fEditorNotify{true};   // echo setter calls to the editor
    std::string fBankName, fSubBankName, fPresetName;                 // current names
    std::string fSavedBankName, fSavedSubBankName, fSavedPresetName;  // re-find names
    char fTextBuffer[1024] = {};

    float fSampleRate = 44100.0f;
    float fSamplePeriod = 1.0f / 44100.0f;
    VstInt32 fBlockSize = 0;
    VstInt32 fNbOutputs = kNumOutputs;
};
