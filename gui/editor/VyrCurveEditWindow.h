// The tracking-curve window: a floating popup over the editor with the curve
// buttons, the tool buttons, undo and redo, a close box and the big curve
// editor. The synthesizer panel creates it on first use and keeps it.
//
// Threads: the GUI thread.
#pragma once

#include "AButton.h"
#include "ACurvePane.h"

#include <array>

class Vyr7391Interface;
class VYRBigCurveEdit;

class VyrCurveEditWindow : public AWindow,
                           public AButtonListener,
                           public AButtonGroupListener,
                           public ACurveToolListener
{
public:
    /// Size without its background picture.
    static constexpr int kWidth = 500, kHeight = 300;
    static constexpr int kBackgroundBitmap = 4517;
    static constexpr int kCurveCount = 4;
    /// Button user ids.
    enum
    {
        kCloseId = -1,
        kUndoId = 1,
        kRedoId = 2,
    };
    /// Group identifiers.
    enum
    {
        kCurveGroup = 0,
        kToolGroup = 1,
    };

    VyrCurveEditWindow(Vyr7391Interface* ii, GuiInterface* gi, int curve);
    ~VyrCurveEditWindow() override;

    /// Edits curve `curve` with a fresh history and lights its button.
    void setCurve(int curve);

    // AButtonListener
    void buttonPressed(AButton* button, int buttons) override;
    void buttonReleased(AButton*) override {}
    // AButtonGroupListener
    void groupSelection(AButtonGroup* group, AButton* button) override;
    void groupSelectionChanged(AButtonGroup*, AButton*) override {}
    // ACurveToolListener
    void toolSelectionChanged(int tool) override;
    void setUndoAvailable(bool available) override;
    void setRedoAvailable(bool available) override;

    void windowClosing() override;
    bool canAutoHide() override { return false; }
    void paintBack(CDrawContext* ctx, CRect& rect, const CPoint& offset, unsigned char alpha) override;

    VYRBigCurveEdit* getEditor() const { return editor_; }
    AButton* getUndoButton() const { return undo_; }
    AButton* getRedoButton() const { return redo_; }
    AButton* getCloseBox() const { return close_; }
    AButton* getCurveButton(int curve) const { return curveButtons_[static_cast<std::size_t>(curve)]; }
    AButton* getToolButton(int tool) const { return toolButtons_[static_cast<std::size_t>(tool)]; }

private:
    VYRBigCurveEdit* editor_;
    AButtonGroup* curveGroup_;
    AButtonGroup* toolGroup_;
    AButton* undo_;
    AButton* redo_;
    ACloseButton* close_;
    std::array<AButton*, kCurveCount> curveButtons_{};
    std::array<AButton*, ACurvePane::kToolCount> toolButtons_{};
};
