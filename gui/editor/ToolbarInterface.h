// What the toolbar asks of the editor's facade of the plug-in: parameters,
// the MIDI activity flag, the preset tree's names and counts, navigation and
// bank management, the controller-map client and the sound-map window. The
// editor's interface answers through the plug-in; tests answer from a preset
// tree of their own.
//
// Threads: the host's GUI thread.
#pragma once

#include "Vyr7391PresetModifListener.h"

#include <string>

class ControlMapClient;
class PresetTreeListener;
class SMToolbarSupport;

class ToolbarInterface
{
public:
    virtual ~ToolbarInterface() = default;

    // ---- parameters (editor commands go out and come back as echoes)
    virtual void setParameter(int index, float value) = 0;
    virtual float getParameter(int index) = 0;
    /// Reads and clears the plug-in's MIDI activity flag.
    virtual int getMidiActive() = 0;
    /// An integer preference of the editor ("skin").
    virtual int readPreference(const char* key, int defaultValue) = 0;

    // ---- names and counts of the preset tree (texts of up to kNameBuffer bytes)
    virtual void GetNouveauxNoms(char* bank, char* subBank, char* preset) = 0;
    virtual void SetNouveauxNoms(const char* bank, const char* subBank, const char* preset) = 0;
    virtual void GetNomFichier(char* out, long bank) = 0;
    virtual void GetNomBanque(char* out, long subBank, long bank) = 0;
    virtual void GetNomInstrument(char* out, long preset, long bank, long subBank) = 0;
    /// Banks including the virtual All bank, which comes last.
    virtual long GetNbrFichier() = 0;
    virtual long GetNbrBanque(long bank) = 0;
    virtual long GetNbrInstrument(long bank, long subBank) = 0;
    virtual long GetIndiceFichier() = 0;
    virtual long GetIndiceBanque() = 0;
    virtual long GetIndiceInstrument() = 0;
    virtual bool IsBankWritable(long bank) = 0;
    virtual bool bankNameExists(const char* name) = 0;
    virtual bool subbankNameExists(const char* name, int bank) = 0;
    virtual bool presetNameExists(const char* name, int bank, int subBank) = 0;
    virtual void AddPresetTreeListener(PresetTreeListener* listener) = 0;
    virtual void RemovePresetTreeListener(PresetTreeListener* listener) = 0;
    virtual void setPresetModifListener(Vyr7391PresetModifListener* listener) = 0;

    // ---- navigation and bank management
    virtual void SetIndicePreset(long bank, long subBank, long preset) = 0;
    virtual void incrementPreset() = 0;
    virtual void decrementPreset() = 0;
    virtual void createBank() = 0;
    virtual void createSubBank(int bank) = 0;
    virtual void createPreset(int bank, int subBank) = 0;
    virtual void deleteBank(int bank) = 0;
    virtual void deleteSubbank(int bank, int subBank) = 0;
    virtual void deletePreset(int bank, int subBank, int preset) = 0;
    virtual void save() = 0;
    virtual int WriteModularParameter() = 0;
    /// Writes the current sound into (bank, subBank, preset); a position past
    /// the end of its level creates a new bank, sub-bank or preset there.
    virtual void saveAs(int bank, int subBank, int preset) = 0;
    virtual void importBank() = 0;
    virtual void exportBank() = 0;
    virtual void exportSubbank() = 0;
    virtual void exportPreset() = 0;
    /// Why the last edit changed nothing (another program changed the
    /// presets first), once; empty when it went through.
    virtual std::string takeEditRefusal() { return {}; }

    // ---- MIDI learn and the sound map
    virtual void closeLearnWindow() = 0;
    virtual ControlMapClient& getControlMapClient() = 0;
    /// Opens or closes the sound-map window that support owns.
    virtual void showPresetBrowser(SMToolbarSupport& support) = 0;
    /// The host's vendor string.
    virtual std::string getHostVendor() = 0;

    /// Size of the name buffers the toolbar passes.
    static constexpr int kNameBuffer = 1024;
};
