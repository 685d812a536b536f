// The registry of every jack by kind, the mouse protocol that makes and
// breaks connections, the connection menus, and the periodic rebuild that
// turns the jack parameters into the set of drawn cables. The patch lives in
// the input jacks' parameters only: a connection is a parameter write.
#pragma once

#include "ACable.h"
#include "CableSimulation.h"
#include "Menu.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Listens to its menu controls through valueChanged, and acts as a parameter receptor whose
// setParameter and setHighlight do nothing. Audio and trigger jacks are each held twice: in maps
// keyed by id, and grouped by category name for the category submenus. Sync jacks have only the id
// maps. A drag is held in dragging_, the source jack, the start and end points and the dragged
// cable, which the public accessors read back. The four menu pointers are reached by MenuTag value
// through menuFor and ensureMenu.
class CableConnectionManager : public CControlListener, public AParameterReceptor
{
public:
    enum MenuTag
    {
        kMenuInputs = -1000,
        kMenuAudioOutputs = -999,
        kMenuInputCategory = -998,
        kMenuOutputCategory = -997,
        kMenuTriggerOutputs = -996,
        kMenuSyncOutputs = -994,
        kMenuContainer = -1,
    };
    /// Entries of the menus chosen by index.
    static constexpr int kRemoveEntry = 2;
    static constexpr int kBypassEntry = 3;
    // Interval that idle checks against lastRebuild_, in the same millisecond clock as its now
    // argument.
    static constexpr std::int64_t kRebuildPeriodMs = 500;

    CableConnectionManager(InstrumentInterface* ii, GuiInterface* gi);
    ~CableConnectionManager() override;
    CableConnectionManager(const CableConnectionManager&) = delete;
    CableConnectionManager& operator=(const CableConnectionManager&) = delete;

    void registerInputConnector(ACableInput* input, const std::string& category);
    void registerOutputConnector(ACableOutput* output, const std::string& category);

    void startCable(ACableInput* input, int x, int y);
    void startCable(ACableOutput* output, int x, int y);
    void dragCable(int x, int y);
    void endCable(int x, int y);
    ACableOutput* getOutputConnectorAt(int x, int y);
    ACableInput* getInputConnectorAt(int x, int y);

    void connectionMenu(ACableInput* input);
    void connectionMenu(ACableOutput* output);
    COptionMenu* getOutputConnectorMenuFor(ACableInput* input);
    COptionMenu* getInputConnectorMenuFor(ACableOutput* output);
    COptionMenu* buildAudioInMenu(int outputId);
    COptionMenu* buildAudioOutMenu(int parameter, bool pluggable);
    COptionMenu* buildTriggOutMenu(int parameter);
    COptionMenu* buildSyncOutMenu(int parameter);
    void connectorListHasChanged();
    void valueChanged(CControl* control) override;

    void unplugInput(int parameter);
    void unplugOutput(int outputId);
    int isInputConnected(int parameter);
    int isOutputConnected(int outputId);

    /// Rebuilds the cables from the parameters when more than 500 ms passed.
    virtual void idle(std::int64_t now, CableSetView* set);
    void buildCables(CableSetView* set);
    // Both receptor callbacks have empty bodies, so notifications through them change nothing
    // here.
    void setParameter(int, float) override {}
    void setHighlight(float) override {}

    bool isDragging() const { return dragging_; }
    Cable* getDraggedCable() const { return dragged_; }
    CPoint getStartPoint() const { return start_; }
    CPoint getEndPoint() const { return end_; }
    /// The dangling-connection reports written so far.
    int warningCount() const { return warnings_; }

private:
    void setHighlights(bool inputs, bool on);
    COptionMenu*& menuFor(int tag);
    COptionMenu* ensureMenu(int tag, bool& fresh);
    // One template serves the output and the input category maps, building a container menu of
    // category submenus under the given tag.
    template<typename Jack>
    COptionMenu* categoryContainer(const std::map<std::string, std::vector<Jack*>>& byCategory, int tag);
    void trimAfter(COptionMenu* menu, long keep);
    std::string statusLine(int value, const std::map<int, ACableOutput*>& outputs);
    void showMenu(ACable* jack, COptionMenu* menu);
    void writeInput(int parameter, int value);

    InstrumentInterface* ii_;
    GuiInterface* gi_;
    // Keyed by output id, the same id that unplugOutput, isOutputConnected and buildAudioInMenu
    // take.
    std::map<int, ACableOutput*> audioOutputs_;
    std::map<int, ACableInput*> audioInputs_;
    std::map<std::string, std::vector<ACableOutput*>> audioOutputsByCategory_;
    std::map<std::string, std::vector<ACableInput*>> audioInputsByCategory_;
    std::map<int, ACableOutput*> triggerOutputs_;
    std::map<int, ACableInput*> triggerInputs_;
    std::map<std::string, std::vector<ACableOutput*>> triggerOutputsByCategory_;
    std::map<std::string, std::vector<ACableInput*>> triggerInputsByCategory_;
    std::map<int, ACableOutput*> syncOutputs_;
    std::map<int, ACableInput*> syncInputs_;

    bool dragging_ = false;
    // At most one of these is expected to be set, matching the startCable overload that began the
    // drag.
    ACableInput* sourceInput_ = nullptr;
    ACableOutput* sourceOutput_ = nullptr;
    CPoint start_;
    CPoint end_;
    Cable* dragged_ = nullptr;
    // Time of the last rebuild. It starts at 0, so the first idle call whose clock is past the
    // period rebuilds at once.
    std::int64_t lastRebuild_ = 0;

    COptionMenu* inputsMenu_ = nullptr;
    COptionMenu* audioOutputsMenu_ = nullptr;
    COptionMenu* triggerOutputsMenu_ = nullptr;
    COptionMenu* syncOutputsMenu_ = nullptr;
    bool rebuild_[4] = {false, false, false, false};
    // The jack whose connection menu was last shown, with its input parameter or output id in the
    // two fields below. Both fields start at -1.
    ACable* menuJack_ = nullptr;
    int menuInput_ = -1;
    int menuOutput_ = -1;

    std::map<int, int> reported_;  // dangling input -> value already reported
    // Incremented once per new report; reported_ remembers the value per input so a repeated
    // dangling value is not counted twice.
    int warnings_ = 0;
};
