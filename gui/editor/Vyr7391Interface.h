// The editor's facade of the plug-in: the toolkit's InstrumentInterface with
// the routing of the editor's own parameters, the controller-map operations
// of MIDI learn, the knob mode by host, and the preset navigation and bank
// management of the toolbar, all through the plug-in's VstInstInterface
// (the editor does not know the plug-in class).
//
// Threads: the host's GUI thread.
#pragma once

#include "ParameterBinding.h"

#include <string>

class ADialogs;
class AMidiLearnWindow;
class ControlMapClient;
class PresetTreeListener;
class Vyr7391GuiInterface;

class Vyr7391Interface : public InstrumentInterface
{
public:
    /// `plugin` must answer getControlMapClient (the plug-in does).
    explicit Vyr7391Interface(VstInstInterface* plugin);
    ~Vyr7391Interface() override;

    /// 279 and 280 set the learnt controller's range; every other index goes
    /// to the plug-in as an automated change (echoed back to the editor).
    void setParameter(int index, float value) override;
    float getParameter(int index) override;

    // ---- controller map (MIDI learn)
    void assignControl(Type type, int number, int parameter) override;
    void clearControl(int parameter) override;
    int getControlType(int parameter) override;
    int getControlId(int parameter) override;
    void setControlMin(float value) override;
    void setControlMax(float value) override;
    float getControlMin(Type type, int number, int parameter) override;
    float getControlMax(Type type, int number, int parameter) override;
    bool isLearningControl() override;
    void startLearningControl(int parameter) override;
    void stopLearningControl(int parameter) override;
    /// Closes an open learn window, then opens one beside the component (or
    /// at the point) whose range controls are parameters 279 and 280.
    void openLearnWindow(AAssignableComponent* component, int parameter) override;
    void openLearnWindow(APanel* panel, CPoint where, int parameter) override;
    void closeLearnWindow() override;
    /// Linear (2) in the hosts that need it, otherwise the host's choice.
    int getKnobMode() override;
    virtual ControlMapClient& getControlMapClient();

    // ---- forwards to the plug-in
    int getMidiActive();
    void GetNouveauxNoms(char* bank, char* subBank, char* preset);
    void SetNouveauxNoms(const char* bank, const char* subBank, const char* preset);
    void GetNomFichier(char* out, long bank);
    void GetNomBanque(char* out, long subBank, long bank);
    void GetNomInstrument(char* out, long preset, long bank, long subBank);
    long GetNbrFichier();
    long GetNbrBanque(long bank);
    long GetNbrInstrument(long bank, long subBank);
    long GetIndiceFichier();
    long GetIndiceBanque();
    long GetIndiceInstrument();
    bool IsBankWritable(long bank);
    bool bankNameExists(const char* name);
    bool subbankNameExists(const char* name, int bank);
    bool presetNameExists(const char* name, int bank, int subBank);
    void AddPresetTreeListener(PresetTreeListener* listener);
    void RemovePresetTreeListener(PresetTreeListener* listener);

    // ---- navigation and bank management (each clears the modified mark,
    // except an edit the plug-in refused or a save that was not written:
    // that changed nothing)
    void SetIndicePreset(long bank, long subBank, long preset);
    void incrementPreset();
    void decrementPreset();
    void createBank();
    void createSubBank(int bank);
    void createPreset(int bank, int subBank);
    void deleteBank(int bank);
    void deleteSubbank(int bank, int subBank);
    void deletePreset(int bank, int subBank, int preset);
    void save();
    int WriteModularParameter();
    /// Writes the current sound into (bank, subBank, preset); a position past
    /// the end of its level creates a new bank, sub-bank or preset there.
    void saveAs(int bank, int subBank, int preset);
    /// Import and export through the editor's dialogs (BankFileDialogs.h);
    /// nothing without them.
    void importBank();
    /// Why the plug-in refused the last edit (see VstInstInterface); cleared
    /// as it is read.
    std::string takeEditRefusal();
    void exportBank();
    void exportSubbank();
    void exportPreset();
    // ---- tracking curves of the current programme (the curve editors)
    virtual int GetNbPointPerCurve();
    /// The curve's points, valid while the programme lives.
    virtual float* GetCurve(int curve);
    /// Copies GetNbPointPerCurve() points into the curve; the plug-in then
    /// reloads it in the engine and echoes 259 + curve.
    virtual void SetCurve(long curve, float* data);
    /// Play position in -1..1, +100 moving up, -100 moving down.
    virtual float GetTrackingPos(int curve, long& direction);
    virtual bool GetTrackingActif(int curve);

    /// Called after a modal box closed.
    virtual void restoreAfterModal() {}
    /// The editor's dialogs (not owned; null while the editor has none).
    void setDialogs(ADialogs* dialogs) { dialogs_ = dialogs; }
    ADialogs* getDialogs() const { return dialogs_; }

private:
    void presetClean();
    /// After an edit: clears the modified mark unless the plug-in refused
    /// the edit, whose reason is then kept for takeEditRefusal. True when
    /// not refused.
    bool cleanUnlessRefused();
    Vyr7391GuiInterface* vyrGui();

    VstInstInterface* plugin_;
    std::string refusal_;                      ///< taken from the plug-in by cleanUnlessRefused
    AMidiLearnWindow* learnWindow_ = nullptr;  // owned; null when none is open
    ADialogs* dialogs_ = nullptr;
};
