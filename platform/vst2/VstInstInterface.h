// The maker's editor interface: the plug-in slots the editor and its toolkit
// call. The plug-in class implements them; several share their signature with
// its VST base, so one definition answers both.
//
// Threads: the editor's (GUI) thread.
#pragma once

#include "VstAbi.h"

class PluginSpecific;

class VstInstInterface
{
public:
    virtual ~VstInstInterface() = default;
    virtual void setParameter(VstInt32 index, float value) = 0;
    /// Indices 0..117 are also reported to the host as automation.
    virtual void setParameterAutomated(VstInt32 index, float value) = 0;
    virtual float getParameter(VstInt32 index) = 0;
    virtual void setIntParameter(int index, int value) {}
    virtual int getIntParameter(int index) { return 0; }
    /// Velocity 0 is a note off; the channel is not used.
    virtual void TraitEvenement(int note, int velocity, int channel) = 0;
    /// Texts in a buffer of the plug-in that the next call overwrites.
    virtual const char* ParamToValue(int index) = 0;
    virtual const char* ParamName(int index) = 0;
    virtual void WaitControlMidi(int index) = 0;
    virtual void StopWaitControlMidi() {}
    /// 1 when a MIDI controller may drive the index, else 0.
    virtual int TestParametreMidi(int index) = 0;
    virtual int GetEtatLed(int led) { return 0; }
    virtual bool beginEdit(VstInt32 index) = 0;
    virtual bool endEdit(VstInt32 index) = 0;
    virtual bool sizeWindow(VstInt32 width, VstInt32 height) = 0;
    virtual bool getVendorString(char* text) = 0;
    virtual bool getHostVendorString(char* text) = 0;
    virtual PluginSpecific* getPlugSpecific() = 0;
    /// Gives a programme without a vibrato route the standard one.
    virtual int adaptCurrentProgram() { return 0; }
};
