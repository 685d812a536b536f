// What stands between widgets and the plug-in: the receptor interface a
// widget implements, the editor-side hub that fans parameter changes out to
// receptors and keeps the style tables, the editor's view of the plug-in and
// the process-wide bitmap cache.
//
// Threads: everything here runs on the toolkit's thread. Changes that the
// plug-in reports from other threads go through the editor's mailbox
// (EditorMailbox.h), which the idle drains into GuiInterface::setParameter,
// so receptors and the receptor map are only ever touched on one thread.
#pragma once

#include "Styles.h"
#include "VstAbi.h"
#include "VstInstInterface.h"

#include <map>
#include <string>
#include <vector>

class APanel;
class AAssignableComponent;
class CableConnectionManager;

class AParameterReceptor
{
public:
    virtual ~AParameterReceptor() = default;
    virtual void setParameter(int index, float value) = 0;
    virtual void setIntParameter(int index, int value) {}
    virtual void setHighlight(float h) = 0;
};

class InstrumentInterface;

class GuiInterface
{
public:
    GuiInterface();
    virtual ~GuiInterface();
    GuiInterface(const GuiInterface&) = delete;
    GuiInterface& operator=(const GuiInterface&) = delete;

    virtual void CreateSliderStyles() {}
    virtual void CreateKnobStyles() {}
    virtual void CreateSwitchStyles() {}
    virtual void CreateConnectorStyles() {}
    virtual void CreateButtonStyles() {}
    virtual void CreateDisplayStyles() {}
    virtual void CreateChoiceStyles() {}

    virtual void setInstrumentInterface(InstrumentInterface* ii) { instrument_ = ii; }
    virtual InstrumentInterface* getInstrumentInterface() { return instrument_; }

    /// Calls every receptor registered for index, in registration order.
    virtual void setParameter(int index, float value);
    virtual void setIntParameter(int index, int value);
    virtual void setHighlight(int index, float h);

    // Entry i of a table, built at the first request (the index is not
    // range-tested).
    virtual ASliderStyle* GetSliderStyle(int i);
    virtual AKnobStyle* GetKnobStyle(int i);
    virtual ASwitchStyle* GetSwitchStyle(int i);
    virtual ACableConnectorStyle* GetConnectorStyle(int i);
    virtual AButtonStyle* GetButtonStyle(int i);
    virtual ADisplayStyle* GetDisplayStyle(int i);
    virtual AChoiceStyle* GetChoiceStyle(int i);

    /// Adds r under index (twice added, twice called).
    void addParameterListener(int index, AParameterReceptor* r);
    /// Removes the first entry with this index and receptor.
    void removeParameterListener(int index, AParameterReceptor* r);
    int listenerCount(int index) const;

    /// The root content panel (set by the editor's content panel).
    APanel* contentPanel = nullptr;

protected:
    // Tables hold records by value; a vector never grows after its build, so
    // pointers to entries stay valid (styles are added only while filling).
    std::vector<ASliderStyle> sliderStyles;
    std::vector<AKnobStyle> knobStyles;
    std::vector<ASwitchStyle> switchStyles;
    std::vector<ACableConnectorStyle> connectorStyles;
    std::vector<AButtonStyle> buttonStyles;
    std::vector<ADisplayStyle> displayStyles;
    std::vector<AChoiceStyle> choiceStyles;

private:
    std::multimap<int, AParameterReceptor*> receptors_;
    InstrumentInterface* instrument_ = nullptr;
};

/// Control type of a MIDI control number: 1 controller, 2 NRPN.
enum ControlType
{
    kControlNone = 0,
    kControlCC = 1,
    kControlNRPN = 2,
};

class InstrumentInterface
{
public:
    using Type = ControlType;

    explicit InstrumentInterface(VstInstInterface* plugin);
    virtual ~InstrumentInterface();
    InstrumentInterface(const InstrumentInterface&) = delete;
    InstrumentInterface& operator=(const InstrumentInterface&) = delete;

    virtual void setGuiInterface(GuiInterface* gi) { gui_ = gi; }
    virtual GuiInterface* getGuiInterface() { return gui_; }
    virtual void setConnectionManager(CableConnectionManager* cm) { connections_ = cm; }
    virtual CableConnectionManager* getConnectionManager() { return connections_; }

    virtual void setParameter(int index, float value);
    virtual void setIntParameter(int index, int value);
    virtual float getParameter(int index);
    virtual int getIntParameter(int index);
    virtual void getMultiParameter(int index, float& value, bool& multiple);
    virtual int getEtatLed(int led);
    virtual void sendNoteOn(int note, int velocity, int channel);
    virtual void sendNoteOff(int note, int channel);
    virtual std::string ParamName(long index);
    virtual std::string ParamToValue(long index);
    virtual void setFrameSize(int width, int height);
    virtual bool isMidiControlable(int index);
    virtual void startMidiLearn(int index);
    virtual void stopMidiLearn(int index);

    virtual void assignControl(Type type, int number, int index) = 0;
    virtual void clearControl(int index) = 0;
    virtual int getControlType(int index) = 0;
    virtual int getControlId(int index) = 0;
    virtual void setControlMin(float v) = 0;
    virtual void setControlMax(float v) = 0;
    virtual float getControlMin(Type type, int number, int index) = 0;
    virtual float getControlMax(Type type, int number, int index) = 0;
    virtual bool isLearningControl() = 0;
    virtual void startLearningControl(int index) = 0;
    virtual void stopLearningControl(int index) = 0;
    virtual void openLearnWindow(AAssignableComponent* component, int index) = 0;
    virtual void openLearnWindow(APanel* panel, CPoint where, int index) = 0;
    virtual void closeLearnWindow() = 0;

    /// The host by its vendor string (0 for any host not listed).
    virtual int getHost();
    /// Drag mode of knobs: 0 circular, 1 relative circular, 2 linear.
    virtual int getKnobMode();
    virtual bool isParameterAutomatable(int index) { return false; }
    virtual void beginParameterAutomated(int index);
    virtual void endParameterAutomated(int index);
    virtual bool controlPopupOnMouseOver() { return true; }
    virtual bool controlPopupOnMouseClic() { return true; }

    VstInstInterface* getPlugin() const { return plugin_; }

private:
    VstInstInterface* plugin_;
    GuiInterface* gui_ = nullptr;
    CableConnectionManager* connections_ = nullptr;
};

/// Codes of getHost().
int hostCodeForVendor(const char* vendor);

/// The process-wide cache of bitmaps by resource number, shared by every
/// editor; released when the last registered editor goes.
class BitmapManager
{
public:
    static CBitmap* getBitmap(int id);
    /// As getBitmap; a bitmap this call creates gets pure green as its
    /// transparent colour (the first request for a number decides).
    static CBitmap* getTransparentBitmap(int id);
    static void regist();
    static void unregist();
    static void forgetAll();
    static int registrations();
    static int cachedCount();
};
