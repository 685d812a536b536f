/*
 * Builds the MIDI-learn panel and the window that frames it. The panel reads the parameter's
 * assignment from the instrument interface in getState: assigned or not, controller or NRPN,
 * number, minimum and maximum. showCtrlValue mirrors that state into the lists, the NRPN box, the
 * state display and the sliders, and idle repeats both steps, so changes made through the
 * interface show up. Edits in the lists or the NRPN box set type_ and number_ locally, and
 * assign() writes them back at once; the unassign button clears the assignment. The window puts
 * the panel under a title strip, adds a close button, and on close hides itself and stops any
 * learning in progress.
 */
#include "AMidiLearnWindow.h"

#include "ParameterBinding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Pictures of the learn window and its widgets.
constexpr int kSliderHandleBitmap = 99000;
constexpr int kSliderBackBitmap = 99001;
constexpr int kUnassignBitmap = 99002;
constexpr int kNrpnBoxBitmap = 99003;
constexpr int kCloseBitmap = 99004;
constexpr int kWindowBackBitmap = 99005;
constexpr int kListBitmap = 99006;

constexpr int kTextSize = 10;
constexpr int kTitleSize = 12;
constexpr CColor kTextWhite{255, 255, 255, 255};
constexpr CColor kTextBlack{0, 0, 0, 255};
constexpr CColor kTextGrey{127, 127, 127, 255};

// 127 keeps a 7-bit LSB and 16383 keeps a 14-bit NRPN number; choiceChanged shows how they combine
// with the MSB mask.
constexpr int kNrpnValueMask = 127;
constexpr int kNrpnNumberMask = 16383;
constexpr int kNrpnMsbMask = 16256;  // the MSB's bits of an NRPN number

// The panel's place in the window and the window's margins around it.
constexpr int kPanelX = 4;
constexpr int kPanelY = 16;
// The window is 8 wider and 20 taller than the panel: 4 on each side, plus 16 for the title strip
// on top.
constexpr int kWindowExtraWidth = 8;
constexpr int kWindowExtraHeight = 20;
constexpr int kCloseSize = 13;
constexpr int kCloseBox = 12;
constexpr int kCloseRightInset = 16;
constexpr int kCloseTop = 2;
constexpr int kTitleWidth = 132;

// Entry texts "<prefix> #<n>" for n from 0.
char** makeTexts(const char* prefix, int count)
{
    // Each text is a fixed buffer of AChoiceStyle::kTextSize chars, and snprintf cuts longer
    // texts. With prefix Control and count 120 this gives Control #0 to Control #119.
    char** texts = new char*[static_cast<std::size_t>(count)];
    for (int i = 0; i < count; ++i)
    {
        texts[i] = new char[AChoiceStyle::kTextSize];
        std::snprintf(texts[i], AChoiceStyle::kTextSize, "%s #%d", prefix, i);
    }
    return texts;
}

std::unique_ptr<AChoiceStyle> listStyle(const char* prefix, int count)
{
    return std::make_unique<AChoiceStyle>(makeTexts(prefix, count), count, kNormalFont, kTextSize, 0, kTextWhite,
                                          kTextBlack, BitmapManager::getBitmap(kListBitmap));
}

std::unique_ptr<ADisplayStyle> displayStyle(const CColor& colour)
{
    return std::make_unique<ADisplayStyle>(nullptr, 50, 60, kTextSize, colour, 0, 0);
}
}  // namespace

// getState runs before any widget exists, so number_ is already read when the controller list is
// given its value. showCtrlValue runs last because it touches every widget.
AMidiLearnPanel::AMidiLearnPanel(InstrumentInterface* ii, int parameter, int minParameter, int maxParameter)
    : APanel(ii, ii != nullptr ? ii->getGuiInterface() : nullptr)
    , ii_(ii)
    , parameter_(parameter)
    , minParameter_(minParameter)
    , maxParameter_(maxParameter)
{
    setBounds(0, 0, kWidth, kHeight);
    if (ii_ != nullptr)
        name_ = ii_->ParamName(parameter);
    getState();

    // The MSB and LSB lists each have 128 entries, the full 7-bit range, while the controller list
    // stops at 119.
    ccStyle_ = listStyle("Control", kNumCC);
    msbStyle_ = listStyle("MSB", kNumNRPNVal);
    lsbStyle_ = listStyle("LSB", kNumNRPNVal);
    assignedStyle_ = displayStyle(kTextWhite);
    notAssignedStyle_ = displayStyle(kTextGrey);
    unassignStyle_ =
        std::make_unique<AButtonStyle>(BitmapManager::getBitmap(kUnassignBitmap), 64, 20, nullptr, nullptr);
    nrpnStyle_ = std::make_unique<AButtonStyle>(BitmapManager::getBitmap(kNrpnBoxBitmap), 13, 13, nullptr, nullptr);
    sliderStyle_ = std::make_unique<ASliderStyle>(BitmapManager::getBitmap(kSliderBackBitmap),
                                                  BitmapManager::getBitmap(kSliderHandleBitmap), 22, 61, 16, 8, 5, 1,
                                                  52, 0, nullptr);

    // Added in this order: later ones are hit first.
    ccList_ = new AChoice(ccStyle_.get(), this);
    ccList_->setBounds(8, 68, 91, 21);
    ccList_->setValue(number_);
    addComponent(ccList_);

    stateDisplay_ = new ADisplay(assignedStyle_.get(), kStateAssignedText, false);
    stateDisplay_->setBounds(8, 28, 100, 20);
    addComponent(stateDisplay_);

    unassign_ = new AButton(unassignStyle_.get(), ii_);
    unassign_->setBounds(133, 28, 64, 20);
    unassign_->setVisible(true);
    unassign_->setStatus(0);
    unassign_->setListener(this);
    addComponent(unassign_);

    minSlider_ = new ASlider(sliderStyle_.get(), ii_, minParameter, false);
    minSlider_->setBounds(208, 28, 22, 61);
    addComponent(minSlider_);

    maxSlider_ = new ASlider(sliderStyle_.get(), ii_, maxParameter, false);
    maxSlider_->setBounds(238, 28, 22, 61);
    addComponent(maxSlider_);

    nrpn_ = new AButton(nrpnStyle_.get(), ii_);
    nrpn_->setBounds(8, 50, 13, 13);
    nrpn_->setListener(this);
    addComponent(nrpn_);

    msbList_ = new AChoice(msbStyle_.get(), this);
    // This has the same bounds as the controller list; showCtrlValue shows only one of the two,
    // according to the control type.
    msbList_->setBounds(8, 68, 91, 21);
    addComponent(msbList_);

    lsbList_ = new AChoice(lsbStyle_.get(), this);
    lsbList_->setBounds(108, 68, 91, 21);
    addComponent(lsbList_);

    showCtrlValue();
}

AMidiLearnPanel::~AMidiLearnPanel()
{
    removeDeleteAllComponents();
}

// With no control id, state_ becomes not assigned but type_ keeps its last value, so the lists
// still show the last kind. number_ is capped at 16511, and an id of -1 stays -1. The minimum and
// maximum are then read for that type and number.
void AMidiLearnPanel::getState()
{
    if (ii_ == nullptr)
        return;
    if (ii_->getControlId(parameter_) < 0)
        state_ = kStateNotAssigned;
    else
    {
        type_ = ii_->getControlType(parameter_);
        state_ = kStateAssigned;
    }
    number_ = std::min(ii_->getControlId(parameter_), kMaxControlNumber);
    const auto type = static_cast<InstrumentInterface::Type>(type_);
    min_ = ii_->getControlMin(type, number_, parameter_);
    max_ = ii_->getControlMax(type, number_, parameter_);
}

void AMidiLearnPanel::showCtrlValue()
{
    // For any other type value neither branch runs, and visibility stays as it was.
    if (type_ == kControlCC)
    {
        ccList_->setVisible(true);
        msbList_->setVisible(false);
        lsbList_->setVisible(false);
    }
    else if (type_ == kControlNRPN)
    {
        ccList_->setVisible(false);
        msbList_->setVisible(true);
        lsbList_->setVisible(true);
    }
    const bool assigned = state_ == kStateAssigned;
    stateDisplay_->setStyle(assigned ? assignedStyle_.get() : notAssignedStyle_.get());
    stateDisplay_->setText(assigned ? kStateAssignedText : kStateNotAssignedText);
    if (type_ == kControlNRPN)
    {
        // Example: number_ 400 gives NRPN 272, so LSB 16 and MSB 2. Numbers below 128, such as -1
        // when unassigned, show MSB 0 and LSB 0.
        const int nrpn = number_ - kNRPNBase;
        lsbList_->setValue(number_ < kNRPNBase ? 0 : nrpn % kNumNRPNVal);
        msbList_->setValue(number_ < kNRPNBase ? 0 : nrpn / kNumNRPNVal);
        nrpn_->setStatus(1);
    }
    else if (type_ == kControlCC)
    {
        ccList_->setValue(number_);
        nrpn_->setStatus(0);
    }
    // Shown only: the sliders write to the interface when the user drags them.
    minSlider_->setParameter(minParameter_, min_);
    maxSlider_->setParameter(maxParameter_, max_);
    repaint();
}

// Re-reading on every idle keeps the panel in step with the interface: a value written elsewhere,
// or a write that did not take, shows within one idle.
void AMidiLearnPanel::idle()
{
    APanel::idle();
    getState();
    showCtrlValue();
}

// Writes the local type_ and number_ for parameter_. showCtrlValue then shows these local values
// until the next idle reads them back.
void AMidiLearnPanel::assign()
{
    if (ii_ != nullptr)
        ii_->assignControl(static_cast<InstrumentInterface::Type>(type_), number_, parameter_);
    showCtrlValue();
}

void AMidiLearnPanel::choiceChanged(AChoice* choice, int index)
{
    // Each list change switches the kind to that list's own kind and marks the parameter assigned
    // before writing it.
    if (choice == ccList_)
    {
        number_ = std::clamp(index, 0, kNumCC - 1);
        type_ = kControlCC;
    }
    else if (choice == msbList_)
    {
        // Keeps the LSB and replaces the MSB. number_ is 128 x (MSB + 1) + LSB, so its low 7 bits
        // are the LSB. Example: number_ 400 (MSB 2, LSB 16) with MSB 5 gives (640 | 16) + 128 =
        // 784. Starting from controller 7, MSB 0 gives 135, which is MSB 0 and LSB 7.
        number_ = (((index * kNumNRPNVal) & kNrpnNumberMask) | (number_ & kNrpnValueMask)) + kNRPNBase;
        type_ = kControlNRPN;
    }
    else if (choice == lsbList_)
    {
        // Keeps the MSB and replaces the LSB. Adding 16256 and masking bits 7 to 13 removes the
        // base of 128 modulo 16384, which leaves 128 x MSB. Example: number_ 400 (MSB 2, LSB 16)
        // with LSB 3 gives 16656 & 16256 = 256, then (256 | 3) + 128 = 387.
        number_ = (((number_ + kNrpnMsbMask) & kNrpnMsbMask) | (index & kNrpnValueMask)) + kNRPNBase;
        type_ = kControlNRPN;
    }
    else
        return;
    state_ = kStateAssigned;
    assign();
}

void AMidiLearnPanel::buttonPressed(AButton* button, int)
{
    if (button == nrpn_)
    {
        // The box's status, which showCtrlValue sets to 1 for NRPN, gives the current kind. A
        // press switches to the other kind and assigns at once; an unassigned number of -1 starts
        // from 0.
        const bool wasNrpn = nrpn_->getStatus() != 0;
        type_ = wasNrpn ? kControlCC : kControlNRPN;
        state_ = kStateAssigned;
        if (number_ < 0)
            number_ = 0;
        // The same number in the other kind: controller c is NRPN MSB 0 /
        // LSB c, and an NRPN becomes the controller of its LSB.
        if (!wasNrpn && number_ < kNRPNBase)
            number_ += kNRPNBase;
        else if (wasNrpn && number_ >= kNRPNBase)
            number_ = std::min((number_ - kNRPNBase) % kNumNRPNVal, kNumCC - 1);
        // Example of the conversion: NRPN 400 becomes controller 272 % 128 = 16, and LSBs above
        // 119 become controller 119.
        assign();
    }
    else if (button == unassign_)
    {
        try
        {
            if (ii_ != nullptr)
                ii_->clearControl(parameter_);
            state_ = kStateNotAssigned;
            showCtrlValue();
            // The button stays at status 1 until buttonReleased sets it back to 0.
            unassign_->setStatus(1);
        }
        catch (...)
        {
            // The display follows the interface again at the next idle.
        }
    }
}

void AMidiLearnPanel::buttonReleased(AButton* button)
{
    if (button == unassign_)
        unassign_->setStatus(0);
}

// Does nothing unless the interface is learning; in that case the panel drops its parameter and
// startLearningControl(-1) ends learning.
void AMidiLearnPanel::close()
{
    if (ii_ != nullptr && ii_->isLearningControl())
    {
        parameter_ = -1;
        ii_->startLearningControl(-1);
    }
}

// The labels are drawn first, so the child widgets painted by APanel::paint lie over them. The Min
// and Max labels sit above the two sliders at x 208 and 238.
void AMidiLearnPanel::paint(CDrawContext* ctx, int px, int py)
{
    ctx->setFontColor(kTextWhite);
    ctx->setFont(kNormalFontSmall, kTextSize, 0);
    const std::string learning = "Learning:   " + name_;
    ctx->drawString(learning.c_str(), CRect(px + 8, py + 8, px + 208, py + 28), false, kLeftText);
    ctx->drawString("Min", CRect(px + 208, py + 8, px + 238, py + 28), false, kLeftText);
    ctx->drawString("Max", CRect(px + 233, py + 8, px + 263, py + 28), false, kLeftText);
    ctx->drawString("Use NRPN", CRect(px + 26, py + 44, px + 190, py + 70), false, kLeftText);
    APanel::paint(ctx, px, py);
}

// ---- the window

AMidiLearnWindow::AMidiLearnWindow(InstrumentInterface* ii, int parameter, int minParameter, int maxParameter)
    : AWindow()
    , panel_(new AMidiLearnPanel(ii, parameter, minParameter, maxParameter))
    , close_(nullptr)
    , closeStyle_(std::make_unique<AButtonStyle>(BitmapManager::getBitmap(kCloseBitmap), kCloseSize, kCloseSize,
                                                 nullptr, nullptr))
{
    // The window size is taken from the panel, so setBounds must come after the panel exists and
    // before the close button is placed, because its x uses width.
    panel_->setLocation(kPanelX, kPanelY);
    setBounds(0, 0, panel_->getWidth() + kWindowExtraWidth, panel_->getHeight() + kWindowExtraHeight);
    close_ = new AButton(closeStyle_.get(), nullptr);
    // Example: a 272-wide panel makes a 280-wide window, which puts the 12 by 12 close box at x
    // 264, 2 from the top.
    close_->setBounds(width - kCloseRightInset, kCloseTop, kCloseBox, kCloseBox);
    close_->setListener(this);
    addComponent(panel_);
    addComponent(close_);
}

AMidiLearnWindow::~AMidiLearnWindow()
{
    removeDeleteAllComponents();
}

// Positions are in the component's container coordinates, but the side is chosen by the
// component's absolute position. Example: a control at absolute x 300 gets the window at its right
// edge, while one at 600 gets the window ending at its left edge. With no component, the window is
// returned unplaced and not shown.
AMidiLearnWindow* AMidiLearnWindow::open(InstrumentInterface* ii, AAssignableComponent* component, int parameter,
                                         int minParameter, int maxParameter)
{
    auto* window = new AMidiLearnWindow(ii, parameter, minParameter, maxParameter);
    if (component == nullptr)
        return window;
    const int wx = component->getAbsolutePosX(true) <= kOpenRightMaxX ? component->getX() + component->getWidth()
                                                                      : component->getX() - window->getWidth();
    const int wy = component->getAbsolutePosY(true) <= kOpenBelowMaxY ? component->getY() + component->getHeight()
                                                                      : component->getY() - window->getHeight();
    window->setLocation(wx, wy);
    // The window is shown only when the container is a panel.
    if (AContainer* c = component->getContainer())
        if (APanel* panel = c->asPanel())
            panel->showWindow(window);
    component->setPressHandled(true);
    return window;
}

AMidiLearnWindow* AMidiLearnWindow::open(InstrumentInterface* ii, APanel* panel, CPoint where, int parameter,
                                         int minParameter, int maxParameter)
{
    auto* window = new AMidiLearnWindow(ii, parameter, minParameter, maxParameter);
    window->setLocation(static_cast<int>(where.h), static_cast<int>(where.v));
    if (panel != nullptr)
        panel->showWindow(window);
    return window;
}

// Hides whatever window the container panel is showing, then lets the panel stop learning.
void AMidiLearnWindow::close()
{
    if (AContainer* c = getContainer())
        if (APanel* panel = c->asPanel())
            panel->hideWindow(nullptr);
    panel_->close();
}

void AMidiLearnWindow::buttonPressed(AButton* button, int)
{
    if (button == close_)
        close();
}

void AMidiLearnWindow::paint(CDrawContext* ctx, int px, int py)
{
    // The background is skipped if its bitmap is missing or not loaded. The title is centred in a
    // strip 132 wide and 16 high above the panel.
    CBitmap* back = BitmapManager::getBitmap(kWindowBackBitmap);
    if (back != nullptr && back->isLoaded())
        back->drawTransparent(ctx, CRect(px, py, px + width - 1, py + height - 1));
    ctx->setFontColor(kTextWhite);
    ctx->setFont(kNormalFontSmall, kTitleSize);
    ctx->drawString(kTitle, CRect(px, py, px + kTitleWidth, py + kPanelY), false, kCenterText);
    APanel::paint(ctx, px, py);
}
