// The maker's editor interface: the plug-in slots the editor and its toolkit
// call. The plug-in class implements them; several share their signature with
// its VST base, so one definition answers both. The first nineteen slots are
// the maker's (the toolkit's parameters, notes, texts and lamps among them);
// the rest are the plug-in's own editor's operations (host detection, idle
// work, tracking curves, preset navigation and bank management, MIDI learn
// and the sound map), the editor's only way into the plug-in. Their defaults
// (nothing, 0, false, null) serve stand-ins.
//
// Threads: the editor's (GUI) thread.
#pragma once

#include "VstAbi.h"

#include <cstdint>
#include <string>

class CCPFileIO;
class ControlMapClient;
class ISoundMapSupport;
class PluginSpecific;
class PresetTreeListener;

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

    // ---- the plug-in's own editor
    /// Host detection, each comparing the host's strings exactly.
    virtual bool isRunningDXI() { return false; }
    virtual bool isRunningRTAS() { return false; }
    virtual bool isRunningMAS() { return false; }
    virtual bool isRunningAudioUnit() { return false; }
    virtual bool isRunningLogic() { return false; }
    virtual bool isRunningFL4() { return false; }
    /// The editor's origin the host last set.
    virtual void getViewPosition(int64_t& x, int64_t& y) const
    {
        x = 0;
        y = 0;
    }
    /// The plug-in's idle work (the editor's idle, about every 50 ms).
    virtual void IdleFunction() {}
    /// Reads the shared preset tree again when another session changed it
    /// (the editor's idle, every 40 passes); takes the tree lock.
    virtual void UpdateSessionTree() {}
    /// Reads and clears the MIDI activity flag.
    virtual bool GetEtatMidi() { return false; }
    /// The controller-map client (MIDI learn); null in a stand-in.
    virtual ControlMapClient* getControlMapClient() { return nullptr; }
    /// The sound-map support the sound-map window works on; null in a stand-in.
    virtual ISoundMapSupport* getSoundMapSupport() { return nullptr; }

    /// Tracking curves of the current programme: points per curve, curve n
    /// (valid while the programme lives), writing one (the plug-in reloads it
    /// and echoes 259 + n), the play position (-1..1, +100 moving up, -100
    /// moving down) and whether the curve module runs.
    virtual int GetNbPointPerCurve() const { return 0; }
    virtual float* GetCurve(int n) { return nullptr; }
    virtual void SetCurve(long n, const float* values) {}
    virtual float GetTrackingPos(int n, long& direction) { return 0.0f; }
    virtual bool GetTrackingActif(int n) { return false; }

    /// Preset navigation: current indices, counts (banks include the All
    /// bank), names copied whole into `out` (a negative bank or sub-bank is
    /// the current one), the names the next save gives, writability.
    virtual long GetIndiceFichier() const { return 0; }
    virtual long GetIndiceBanque() const { return 0; }
    virtual long GetIndiceInstrument() const { return 0; }
    virtual long GetNbrFichiers() { return 0; }
    virtual long GetNbrBanque(long bank) { return 0; }
    virtual long GetNbrInstrument(long bank, long subBank) { return 0; }
    virtual void GetNomFichier(char* out, long bank) {}
    virtual void GetNomBanque(char* out, long subBank, long bank) {}
    virtual void GetNomInstrument(char* out, long preset, long bank, long subBank) {}
    virtual void SetNouveauxNoms(const char* bank, const char* subBank, const char* preset) {}
    virtual void GetNouveauxNoms(char* bank, char* subBank, char* preset) {}
    virtual bool IsBankWritable(long bank) { return false; }
    virtual void AddPresetTreeListener(PresetTreeListener* listener) {}
    virtual void RemovePresetTreeListener(PresetTreeListener* listener) {}
    /// Select and load (the preset within the current sub-bank, or all three
    /// levels).
    virtual int SetIndiceInstrument(long preset) { return 0; }
    virtual int SetIndicePreset(long bank, long subBank, long preset) { return 0; }

    /// Bank management: new elements, deletions, saves (0 on success), and
    /// bank files the caller opened (export 0 on success; import as a new
    /// bank).
    virtual void NewFichier() {}
    virtual void NewBanque(long bank) {}
    virtual void NewInstrument(long bank, long subBank) {}
    virtual void SupprimeRepertoireFichier(long bank) {}
    virtual void SupprimeRepertoireBanque(long bank, long subBank) {}
    virtual void SupprimeRepertoireInstrument(long bank, long subBank, long preset) {}
    virtual int WriteModularParameter() { return 1; }
    virtual int WriteModularParameterAt(long bank, long subBank, long preset) { return 1; }
    virtual int ExportBank(CCPFileIO* file) { return 1; }
    virtual int ExportSubbank(CCPFileIO* file) { return 1; }
    virtual int ExportPreset(CCPFileIO* file) { return 1; }
    virtual long ImportBank(CCPFileIO* file) { return 0; }
    /// Why the last of these edits changed nothing (another program changed
    /// the presets first, or holds them), once: the text is cleared as it is
    /// read; empty when the edit was not refused.
    virtual std::string takeEditRefusal() { return {}; }
    /// The oldest message the plug-in has for this editor's user (a bank
    /// file it could not import), its own before one
    /// about the process, as a box's title and text, taken as answered:
    /// false, both left as they were, when there is none.
    /// The operation that had it has returned; the editor shows it in its
    /// own box.
    virtual bool takeMessage(std::string& title, std::string& text) { return false; }
    /// Every message the plug-in has for this editor's user, as one box's
    /// title and text (false when there is none). They stay the plug-in's
    /// until the editor tells that the user answered the box, or that it
    /// went unanswered (the editor closed first), when they wait for the
    /// next editor that opens.
    virtual bool showMessages(std::string& title, std::string& text) { return false; }
    /// Leaves a message of the editor's own (about the file `subject`) with
    /// the plug-in's, for the box that shows them.
    virtual void postMessage(const std::string& title, const std::string& text, const std::string& subject) {}
    virtual void messagesAnswered() {}
    virtual void messagesUnanswered() {}
    /// Why the last ExportBank, ExportSubbank or ExportPreset failed, when
    /// the plug-in knows (a name a bank file cannot carry), as a box's title
    /// and text, taken: false, both left as they were, when it gave none.
    /// No other message is touched.
    virtual bool takeExportMessage(std::string& title, std::string& text) { return false; }
};
