// The plug-in class: one object per plug-in instance the host creates.
//
// Threads: the host constructs and destroys instances on a thread of its
// choice; dispatcher operations come from the host's GUI or worker threads;
// processEvents, process and processReplacing from its audio thread.
#pragma once

#include "AudioEffectX.h"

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

protected:
    float fSampleRate = 44100.0f;
    float fSamplePeriod = 1.0f / 44100.0f;
    VstInt32 fBlockSize = 0;
    VstInt32 fNbOutputs = kNumOutputs;
};
