/*
 * Adapts the plug-in to the toolkit's instrument interface. Parameter calls go to the plug-in,
 * except the learn window's min and max, which set the controller map's range. Controller map,
 * curve, name and count calls forward to the plug-in. Preset navigation and saving end in
 * presetClean, which clears the modified mark when the GUI interface is a Vyr7391GuiInterface.
 * Creating and deleting clear it only when the plug-in reports no refusal, and the refusal is kept
 * for takeEditRefusal. Bank files go through dialogs_, and the single learn window is owned here.
 */
#include "Vyr7391Interface.h"

#include "AEffEditor.h"
#include "BankFileDialogs.h"
#include "ControlMapClient.h"
#include "GuiEditor.h"
#include "AMidiLearnWindow.h"
#include "GuiParameters.h"
#include "Vyr7391GuiInterface.h"

#include <cstring>
#include <string>

namespace {

/// Knob mode of the hosts whose mouse handling needs linear knobs.
constexpr int kLinearKnobMode = 2;
/// The plug-in's name texts hold at most this many bytes.
constexpr int kNameBytes = 1024;

}  // namespace

Vyr7391Interface::Vyr7391Interface(VstInstInterface* plugin)
    : InstrumentInterface(plugin)
    , plugin_(plugin)
{}

Vyr7391Interface::~Vyr7391Interface()
{
    // The learn window is owned by this object, so it is closed and deleted before the interface
    // goes away.
    closeLearnWindow();
}

Vyr7391GuiInterface* Vyr7391Interface::vyrGui()
{
    // Null when there is no GUI interface or it is of another type, which turns presetClean into a
    // no-op.
    return dynamic_cast<Vyr7391GuiInterface*>(getGuiInterface());
}

void Vyr7391Interface::presetClean()
{
    if (Vyr7391GuiInterface* gui = vyrGui())
        gui->presetClean();
}

bool Vyr7391Interface::cleanUnlessRefused()
{
    // Each call takes the plug-in's current refusal into refusal_, replacing the stored one; an
    // empty refusal counts as success and clears the mark.
    refusal_ = plugin_->takeEditRefusal();
    if (!refusal_.empty())
        return false;
    presetClean();
    return true;
}

std::string Vyr7391Interface::takeEditRefusal()
{
    // A refusal the plug-in still holds is of a later edit.
    std::string why = plugin_->takeEditRefusal();
    // With no fresh refusal, the stored one is handed out by swapping, which leaves refusal_
    // empty. A fresh refusal wins and the stored one is dropped, so each refusal is returned once.
    if (why.empty())
        why.swap(refusal_);
    else
        refusal_.clear();
    return why;
}

// ---------------------------------------------------------------- parameters

void Vyr7391Interface::setParameter(int index, float value)
{
    // The learn window's range parameters never reach the plug-in; they set the range of the
    // controller map's current assignment.
    if (index == kParamLearnMin)
        setControlMin(value);
    else if (index == kParamLearnMax)
        setControlMax(value);
    else
        plugin_->setParameterAutomated(index, value);
}

float Vyr7391Interface::getParameter(int index)
{
    if (index == kParamLearnMin || index == kParamLearnMax)
    {
        // The range returned is that of the parameter being learnt, looked up by its control type
        // and number.
        const int p = getControlMapClient().getLearntParameter();
        const auto type = static_cast<Type>(getControlType(p));
        return index == kParamLearnMin ? getControlMin(type, getControlId(p), p)
                                       : getControlMax(type, getControlId(p), p);
    }
    return plugin_->getParameter(index);
}

// ---------------------------------------------------------------- controller map

ControlMapClient& Vyr7391Interface::getControlMapClient()
{
    // The plug-in's controller map client is dereferenced without a check, so it must exist for
    // every controller map call.
    return *plugin_->getControlMapClient();
}

void Vyr7391Interface::assignControl(Type type, int number, int parameter)
{
    getControlMapClient().assign(static_cast<ControlMapClient::Type>(type), number, parameter);
}

void Vyr7391Interface::clearControl(int parameter)
{
    getControlMapClient().clear(parameter);
}

int Vyr7391Interface::getControlType(int parameter)
{
    return getControlMapClient().getControlType(parameter);
}

int Vyr7391Interface::getControlId(int parameter)
{
    return getControlMapClient().getControlId(parameter);
}

void Vyr7391Interface::setControlMin(float value)
{
    getControlMapClient().setMin(value);
}

void Vyr7391Interface::setControlMax(float value)
{
    getControlMapClient().setMax(value);
}

float Vyr7391Interface::getControlMin(Type type, int number, int parameter)
{
    return getControlMapClient().getMin(static_cast<ControlMapClient::Type>(type), number, parameter);
}

float Vyr7391Interface::getControlMax(Type type, int number, int parameter)
{
    return getControlMapClient().getMax(static_cast<ControlMapClient::Type>(type), number, parameter);
}

bool Vyr7391Interface::isLearningControl()
{
    return getControlMapClient().isLearning();
}

void Vyr7391Interface::startLearningControl(int parameter)
{
    // The target is set first, so learning is never switched on with the previous target still in
    // place.
    getControlMapClient().setLearntParameter(parameter);
    getControlMapClient().setLearning(true);
}

void Vyr7391Interface::stopLearningControl(int)
{
    // The parameter is ignored, so learning stops whichever parameter it was for.
    getControlMapClient().setLearning(false);
}

void Vyr7391Interface::openLearnWindow(AAssignableComponent* component, int parameter)
{
    // Any open learn window is closed first, so at most one exists; the new window writes its
    // range through kParamLearnMin and kParamLearnMax.
    closeLearnWindow();
    learnWindow_ = AMidiLearnWindow::open(this, component, parameter, kParamLearnMin, kParamLearnMax);
}

void Vyr7391Interface::openLearnWindow(APanel* panel, CPoint where, int parameter)
{
    closeLearnWindow();
    learnWindow_ = AMidiLearnWindow::open(this, panel, where, parameter, kParamLearnMin, kParamLearnMax);
}

void Vyr7391Interface::closeLearnWindow()
{
    if (learnWindow_ == nullptr)
        return;
    learnWindow_->close();
    delete learnWindow_;
    learnWindow_ = nullptr;
}

int Vyr7391Interface::getKnobMode()
{
    // These hosts always get linear knob mode; all other hosts use the editor's global knob mode.
    if (plugin_->isRunningDXI() || plugin_->isRunningRTAS() || plugin_->isRunningMAS() || plugin_->isRunningFL4()
        || plugin_->isRunningLogic() || plugin_->isRunningAudioUnit())
        return kLinearKnobMode;
    return static_cast<int>(AEffGUIEditor::getKnobMode());
}

// ---------------------------------------------------------------- forwards

int Vyr7391Interface::GetNbPointPerCurve()
{
    return plugin_->GetNbPointPerCurve();
}

float* Vyr7391Interface::GetCurve(int curve)
{
    return plugin_->GetCurve(curve);
}

void Vyr7391Interface::SetCurve(long curve, float* data)
{
    plugin_->SetCurve(curve, data);
}

float Vyr7391Interface::GetTrackingPos(int curve, long& direction)
{
    return plugin_->GetTrackingPos(curve, direction);
}

bool Vyr7391Interface::GetTrackingActif(int curve)
{
    return plugin_->GetTrackingActif(curve);
}

int Vyr7391Interface::getMidiActive()
{
    return plugin_->GetEtatMidi() ? 1 : 0;
}

void Vyr7391Interface::GetNouveauxNoms(char* bank, char* subBank, char* preset)
{
    plugin_->GetNouveauxNoms(bank, subBank, preset);
}

void Vyr7391Interface::SetNouveauxNoms(const char* bank, const char* subBank, const char* preset)
{
    plugin_->SetNouveauxNoms(bank, subBank, preset);
}

void Vyr7391Interface::GetNomFichier(char* out, long bank)
{
    plugin_->GetNomFichier(out, bank);
}

void Vyr7391Interface::GetNomBanque(char* out, long subBank, long bank)
{
    plugin_->GetNomBanque(out, subBank, bank);
}

void Vyr7391Interface::GetNomInstrument(char* out, long preset, long bank, long subBank)
{
    plugin_->GetNomInstrument(out, preset, bank, subBank);
}

long Vyr7391Interface::GetNbrFichier()
{
    return plugin_->GetNbrFichiers();
}

long Vyr7391Interface::GetNbrBanque(long bank)
{
    return plugin_->GetNbrBanque(bank);
}

long Vyr7391Interface::GetNbrInstrument(long bank, long subBank)
{
    return plugin_->GetNbrInstrument(bank, subBank);
}

long Vyr7391Interface::GetIndiceFichier()
{
    return plugin_->GetIndiceFichier();
}

long Vyr7391Interface::GetIndiceBanque()
{
    return plugin_->GetIndiceBanque();
}

long Vyr7391Interface::GetIndiceInstrument()
{
    return plugin_->GetIndiceInstrument();
}

bool Vyr7391Interface::IsBankWritable(long bank)
{
    return plugin_->IsBankWritable(bank);
}

bool Vyr7391Interface::bankNameExists(const char* name)
{
    // Each name is read into a cleared buffer, so a getter that writes nothing compares as an
    // empty name; the loop returns at the first exact, case-sensitive match.
    char text[kNameBytes];
    for (long b = 0; b < plugin_->GetNbrFichiers(); ++b)
    {
        text[0] = '\0';
        plugin_->GetNomFichier(text, b);
        if (std::strcmp(text, name) == 0)
            return true;
    }
    return false;
}

bool Vyr7391Interface::subbankNameExists(const char* name, int bank)
{
    char text[kNameBytes];
    for (long s = 0; s < plugin_->GetNbrBanque(bank); ++s)
    {
        text[0] = '\0';
        plugin_->GetNomBanque(text, s, bank);
        if (std::strcmp(text, name) == 0)
            return true;
    }
    return false;
}

bool Vyr7391Interface::presetNameExists(const char* name, int bank, int subBank)
{
    char text[kNameBytes];
    for (long p = 0; p < plugin_->GetNbrInstrument(bank, subBank); ++p)
    {
        text[0] = '\0';
        plugin_->GetNomInstrument(text, p, bank, subBank);
        if (std::strcmp(text, name) == 0)
            return true;
    }
    return false;
}

void Vyr7391Interface::AddPresetTreeListener(PresetTreeListener* listener)
{
    plugin_->AddPresetTreeListener(listener);
}

void Vyr7391Interface::RemovePresetTreeListener(PresetTreeListener* listener)
{
    plugin_->RemovePresetTreeListener(listener);
}

// ---------------------------------------------------------------- navigation

void Vyr7391Interface::SetIndicePreset(long bank, long subBank, long preset)
{
    plugin_->SetIndicePreset(bank, subBank, preset);
    presetClean();
}

void Vyr7391Interface::incrementPreset()
{
    // At the last preset of the current sub-bank nothing changes and the mark stays;
    // decrementPreset does the same at preset 0.
    const long next = plugin_->GetIndiceInstrument() + 1;
    if (next < plugin_->GetNbrInstrument(plugin_->GetIndiceFichier(), plugin_->GetIndiceBanque()))
    {
        plugin_->SetIndiceInstrument(next);
        presetClean();
    }
}

void Vyr7391Interface::decrementPreset()
{
    const long current = plugin_->GetIndiceInstrument();
    if (current >= 1)
    {
        plugin_->SetIndiceInstrument(current - 1);
        presetClean();
    }
}

void Vyr7391Interface::createBank()
{
    plugin_->NewFichier();
    // A refused creation leaves the modified mark and keeps the reason for takeEditRefusal.
    cleanUnlessRefused();
}

void Vyr7391Interface::createSubBank(int bank)
{
    plugin_->NewBanque(bank);
    cleanUnlessRefused();
}

void Vyr7391Interface::createPreset(int bank, int subBank)
{
    plugin_->NewInstrument(bank, subBank);
    cleanUnlessRefused();
}

void Vyr7391Interface::deleteBank(int bank)
{
    // A bank is deleted only when it is writable and at least two writable banks exist, so the
    // last writable bank is never deleted; counting stops at two.
    if (!plugin_->IsBankWritable(bank))
        return;
    int writable = 0;
    for (long b = 0; b < plugin_->GetNbrFichiers() && writable < 2; ++b)
        if (plugin_->IsBankWritable(b))
            ++writable;
    if (writable < 2)
        return;
    plugin_->SupprimeRepertoireFichier(bank);
    cleanUnlessRefused();
}

void Vyr7391Interface::deleteSubbank(int bank, int subBank)
{
    // Nothing is deleted when the bank is read-only or holds a single sub-bank; deletePreset keeps
    // the last preset the same way.
    if (!plugin_->IsBankWritable(bank) || plugin_->GetNbrBanque(bank) < 2)
        return;
    plugin_->SupprimeRepertoireBanque(bank, subBank);
    cleanUnlessRefused();
}

void Vyr7391Interface::deletePreset(int bank, int subBank, int preset)
{
    if (!plugin_->IsBankWritable(bank) || plugin_->GetNbrInstrument(bank, subBank) < 2)
        return;
    plugin_->SupprimeRepertoireInstrument(bank, subBank, preset);
    cleanUnlessRefused();
}

void Vyr7391Interface::save()
{
    // The write result is dropped; callers that need it use WriteModularParameter.
    WriteModularParameter();
}

int Vyr7391Interface::WriteModularParameter()
{
    // Result 0 counts as written and clears the mark; any other result leaves the mark and is
    // returned.
    const int result = plugin_->WriteModularParameter();
    if (result == 0)
        presetClean();
    return result;
}

void Vyr7391Interface::saveAs(int bank, int subBank, int preset)
{
    // A new element the plug-in refused to create changed nothing: the
    // sound is then saved nowhere else.
    if (bank >= plugin_->GetNbrFichiers())
    {
        // Only the first index past its count is checked: a new bank is made without looking at
        // subBank or preset, and the given indices are not selected before the write.
        plugin_->NewFichier();
        if (!cleanUnlessRefused())
            return;
    }
    else if (subBank >= plugin_->GetNbrBanque(bank))
    {
        plugin_->NewBanque(bank);
        if (!cleanUnlessRefused())
            return;
    }
    else if (preset >= plugin_->GetNbrInstrument(bank, subBank))
    {
        plugin_->NewInstrument(bank, subBank);
        if (!cleanUnlessRefused())
            return;
    }
    else
    {
        // An existing slot is selected before writing, and this path does not check for a refusal.
        plugin_->SetIndicePreset(bank, subBank, preset);
    }
    WriteModularParameter();  // clears the mark only when written
}

// ---------------------------------------------------------------- bank files

void Vyr7391Interface::importBank()
{
    // Without dialogs_ the bank file calls do nothing; an import clears the mark through its
    // callback.
    if (dialogs_ != nullptr)
        vyr_editor::importBankFile(*dialogs_, *plugin_, [this] { presetClean(); });
}

void Vyr7391Interface::exportBank()
{
    if (dialogs_ != nullptr)
        vyr_editor::exportBankFile(*dialogs_, *plugin_, vyr_editor::ExportKind::Bank);
}

void Vyr7391Interface::exportSubbank()
{
    if (dialogs_ != nullptr)
        vyr_editor::exportBankFile(*dialogs_, *plugin_, vyr_editor::ExportKind::SubBank);
}

void Vyr7391Interface::exportPreset()
{
    if (dialogs_ != nullptr)
        vyr_editor::exportBankFile(*dialogs_, *plugin_, vyr_editor::ExportKind::Preset);
}
