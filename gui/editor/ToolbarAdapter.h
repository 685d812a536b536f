// The toolbar's view of the editor's own interface and hub: forwards every
// operation by name, and does three things itself so that they never block
// or lose a sound: Save As onto an existing preset stores the current sound
// without loading that preset first, and import and export choose their
// files through the toolbar's dialogs.
//
// Interface is the editor's facade of the plug-in (getPlugin() gives the
// plug-in's VstInstInterface), Gui its hub (setPresetModifListener,
// presetClean).
#pragma once

#include "BankFileDialogs.h"
#include "SMToolbarSupport.h"
#include "ToolbarInterface.h"
#include "VstInstInterface.h"
#include "jucePreferencesManagerImplementation.h"
#include "patterns/Singleton.h"

/// A toolbar interface the toolbar owns; it shares the toolbar's dialogs.
class OwnedToolbarInterface : public ToolbarInterface
{
public:
    // The toolbar sets this after construction; while it is null, import and every export do
    // nothing.
    ADialogs* dialogs = nullptr;
};

// Forwards preset-tree and plug-in operations to Interface, and uses Gui only for the
// modified-preset listener and for clearing the mark. Both pointers are held without being owned
// and are dereferenced on every call, so the objects they point to must outlive this adapter.
template<class Interface, class Gui> class ToolbarInterfaceFor final : public OwnedToolbarInterface
{
public:
    ToolbarInterfaceFor(Interface* ii, Gui* gui)
        : ii_(ii)
        , gui_(gui)
    {}

    void setParameter(int index, float value) override { ii_->setParameter(index, value); }
    float getParameter(int index) override { return ii_->getParameter(index); }
    int getMidiActive() override { return ii_->getMidiActive(); }
    // Reads from the process-wide preferences singleton, not from the facade.
    int readPreference(const char* key, int defaultValue) override
    {
        return Singleton<jucePreferencesManagerImplementation>::getInstance().getPrefIntValue(key, defaultValue);
    }
    void GetNouveauxNoms(char* b, char* s, char* p) override { ii_->GetNouveauxNoms(b, s, p); }
    void SetNouveauxNoms(const char* b, const char* s, const char* p) override { ii_->SetNouveauxNoms(b, s, p); }
    void GetNomFichier(char* out, long bank) override { ii_->GetNomFichier(out, bank); }
    void GetNomBanque(char* out, long subBank, long bank) override { ii_->GetNomBanque(out, subBank, bank); }
    void GetNomInstrument(char* out, long preset, long bank, long subBank) override
    {
        ii_->GetNomInstrument(out, preset, bank, subBank);
    }
    long GetNbrFichier() override { return ii_->GetNbrFichier(); }
    long GetNbrBanque(long bank) override { return ii_->GetNbrBanque(bank); }
    long GetNbrInstrument(long bank, long subBank) override { return ii_->GetNbrInstrument(bank, subBank); }
    long GetIndiceFichier() override { return ii_->GetIndiceFichier(); }
    long GetIndiceBanque() override { return ii_->GetIndiceBanque(); }
    long GetIndiceInstrument() override { return ii_->GetIndiceInstrument(); }
    bool IsBankWritable(long bank) override { return ii_->IsBankWritable(bank); }
    bool bankNameExists(const char* name) override { return ii_->bankNameExists(name); }
    bool subbankNameExists(const char* name, int bank) override { return ii_->subbankNameExists(name, bank); }
    bool presetNameExists(const char* name, int bank, int subBank) override
    {
        return ii_->presetNameExists(name, bank, subBank);
    }
    void AddPresetTreeListener(PresetTreeListener* l) override { ii_->AddPresetTreeListener(l); }
    void RemovePresetTreeListener(PresetTreeListener* l) override { ii_->RemovePresetTreeListener(l); }
    // Goes to the hub rather than the facade, unlike the preset-tree listener calls above.
    void setPresetModifListener(Vyr7391PresetModifListener* l) override { gui_->setPresetModifListener(l); }

    void SetIndicePreset(long b, long s, long p) override { ii_->SetIndicePreset(b, s, p); }
    void incrementPreset() override { ii_->incrementPreset(); }
    void decrementPreset() override { ii_->decrementPreset(); }
    void createBank() override { ii_->createBank(); }
    void createSubBank(int bank) override { ii_->createSubBank(bank); }
    void createPreset(int bank, int subBank) override { ii_->createPreset(bank, subBank); }
    void deleteBank(int bank) override { ii_->deleteBank(bank); }
    void deleteSubbank(int bank, int subBank) override { ii_->deleteSubbank(bank, subBank); }
    void deletePreset(int b, int s, int p) override { ii_->deletePreset(b, s, p); }
    void save() override { ii_->save(); }
    int WriteModularParameter() override { return ii_->WriteModularParameter(); }
    // Compares each index with its own level's count, with the checks short-circuiting from bank
    // down to preset. If any index is at or past its end, the facade's saveAs creates the new
    // entry: with 3 presets in that sub-bank, preset 3 is new and preset 2 already exists. An
    // existing slot is written straight through the plug-in without loading it first.
    void saveAs(int bank, int subBank, int preset) override
    {
        const bool existing = bank < ii_->GetNbrFichier() && subBank < ii_->GetNbrBanque(bank)
            && preset < ii_->GetNbrInstrument(bank, subBank);
        if (!existing)
        {
            ii_->saveAs(bank, subBank, preset);
            return;
        }
        // A save the plug-in refused or could not write keeps the mark.
        if (VstInstInterface* plugin = ii_->getPlugin();
            plugin != nullptr && plugin->WriteModularParameterAt(bank, subBank, preset) == 0)
            gui_->presetClean();
    }
    // Passes presetClean as the callback; importBankFile decides whether and when it runs. Nothing
    // happens without a plug-in or dialogs.
    void importBank() override
    {
        if (VstInstInterface* plugin = ii_->getPlugin(); plugin != nullptr && dialogs != nullptr)
            vyr_editor::importBankFile(*dialogs, *plugin, [gui = gui_] { gui->presetClean(); });
    }
    void exportBank() override { exportAs(vyr_editor::ExportKind::Bank); }
    void exportSubbank() override { exportAs(vyr_editor::ExportKind::SubBank); }
    void exportPreset() override { exportAs(vyr_editor::ExportKind::Preset); }
    std::string takeEditRefusal() override { return ii_->takeEditRefusal(); }

    void closeLearnWindow() override { ii_->closeLearnWindow(); }
    ControlMapClient& getControlMapClient() override { return ii_->getControlMapClient(); }
    // No window is opened or closed when there is no plug-in or when it offers no sound-map
    // support.
    void showPresetBrowser(SMToolbarSupport& support) override
    {
        VstInstInterface* plugin = ii_->getPlugin();
        if (ISoundMapSupport* map = plugin != nullptr ? plugin->getSoundMapSupport() : nullptr)
            support.showPresetBrowser(*map);
    }

    std::string getHostVendor() override
    {
        // The buffer is zero-filled, so with no plug-in, or one that writes nothing, the result is
        // an empty string. Otherwise the result is the text up to the first zero byte.
        char vendor[kVendorBuffer] = {0};
        if (VstInstInterface* plugin = ii_->getPlugin())
            plugin->getHostVendorString(vendor);
        return vendor;
    }

private:
    static constexpr int kVendorBuffer = 256;

    // Shared by the three exports; it does nothing without a plug-in or dialogs.
    void exportAs(vyr_editor::ExportKind kind)
    {
        if (VstInstInterface* plugin = ii_->getPlugin(); plugin != nullptr && dialogs != nullptr)
            vyr_editor::exportBankFile(*dialogs, *plugin, kind);
    }

    Interface* ii_;
    Gui* gui_;
};
