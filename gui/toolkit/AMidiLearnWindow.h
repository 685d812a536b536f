// The MIDI-learn window: opened beside a learnable control while the plug-in
// learns, it shows and edits that parameter's assignment (a controller, or an
// NRPN as MSB and LSB), its minimum and maximum, and lets the user remove it.
// Everything goes through the instrument interface's controller-map
// operations.
#pragma once

#include "AButton.h"
#include "AComponent.h"
#include "APopups.h"
#include "ASlider.h"
#include "Styles.h"

#include <memory>
#include <string>

class AMidiLearnPanel : public APanel, public AChoiceListener, public AButtonListener
{
public:
    static constexpr int kNumCC = 120;
    static constexpr int kNumNRPNVal = 128;
    static constexpr int kStateNotAssigned = 1;
    static constexpr int kStateAssigned = 2;
    /// NRPN numbers are 128 + 128 x MSB + LSB; larger numbers read back are cut here.
    static constexpr int kNRPNBase = 128;
    static constexpr int kMaxControlNumber = kNRPNBase + kNumNRPNVal * kNumNRPNVal - 1;  // 16511
    static constexpr int kWidth = 272;
    static constexpr int kHeight = 94;
    static constexpr const char* kStateAssignedText = "ASSIGNED";
    static constexpr const char* kStateNotAssignedText = "UNASSIGNED";

    AMidiLearnPanel(InstrumentInterface* ii, int parameter, int minParameter, int maxParameter);
    ~AMidiLearnPanel() override;

    void getState();
    void showCtrlValue();
    void idle() override;
    void close();
    void paint(CDrawContext* ctx, int x, int y) override;

    void choiceChanged(AChoice* choice, int index) override;
    void buttonPressed(AButton* button, int buttons) override;
    void buttonReleased(AButton* button) override;

    // ---- what the panel shows (tests and the window)
    int getParameter() const { return parameter_; }
    int getStateValue() const { return state_; }
    int getControlType() const { return type_; }
    int getControlNumber() const { return number_; }
    float getMinimum() const { return min_; }
    float getMaximum() const { return max_; }
    const std::string& getParameterName() const { return name_; }
    ADisplay* stateDisplay() const { return stateDisplay_; }
    AButton* unassignButton() const { return unassign_; }
    AButton* nrpnBox() const { return nrpn_; }
    AChoice* controllerList() const { return ccList_; }
    AChoice* msbList() const { return msbList_; }
    AChoice* lsbList() const { return lsbList_; }
    ASlider* minimumSlider() const { return minSlider_; }
    ASlider* maximumSlider() const { return maxSlider_; }

private:
    void assign();

    InstrumentInterface* ii_;
    int parameter_;
    int minParameter_;
    int maxParameter_;
    std::string name_;
    int state_ = kStateNotAssigned;
    int type_ = kControlCC;
    int number_ = -1;
    float min_ = 0.0f;
    float max_ = 1.0f;

    std::unique_ptr<AChoiceStyle> ccStyle_, msbStyle_, lsbStyle_;
    std::unique_ptr<ADisplayStyle> assignedStyle_, notAssignedStyle_;
    std::unique_ptr<AButtonStyle> unassignStyle_, nrpnStyle_;
    std::unique_ptr<ASliderStyle> sliderStyle_;

    AChoice* ccList_ = nullptr;
    ADisplay* stateDisplay_ = nullptr;
    AButton* unassign_ = nullptr;
    ASlider* minSlider_ = nullptr;
    ASlider* maxSlider_ = nullptr;
    AButton* nrpn_ = nullptr;
    AChoice* msbList_ = nullptr;
    AChoice* lsbList_ = nullptr;
};

class AMidiLearnWindow : public AWindow, public AButtonListener
{
public:
    /// Beside a control whose absolute x is at most this, the window opens to
    /// its right, else to its left; below it up to kOpenBelowMaxY, else above.
    static constexpr int kOpenRightMaxX = 500;
    static constexpr int kOpenBelowMaxY = 160;
    static constexpr const char* kTitle = "MIDI Control Setup";

    AMidiLearnWindow(InstrumentInterface* ii, int parameter, int minParameter, int maxParameter);
    ~AMidiLearnWindow() override;

    /// Opens the window beside component, shown by the component's panel.
    static AMidiLearnWindow* open(InstrumentInterface* ii, AAssignableComponent* component, int parameter,
                                  int minParameter, int maxParameter);
    /// Opens the window at where, shown by panel when one is given.
    static AMidiLearnWindow* open(InstrumentInterface* ii, APanel* panel, CPoint where, int parameter, int minParameter,
                                  int maxParameter);

    void close();
    void buttonPressed(AButton* button, int buttons) override;
    void buttonReleased(AButton*) override {}
    bool canAutoHide() override { return false; }
    void paint(CDrawContext* ctx, int x, int y) override;

    AMidiLearnPanel* getPanel() const { return panel_; }
    AButton* closeButton() const { return close_; }

private:
    AMidiLearnPanel* panel_;
    AButton* close_;
    std::unique_ptr<AButtonStyle> closeStyle_;
};
