/*
 * Builds the tracking-curve popup: a big curve editor, two button groups (one picks the curve, one
 * picks the tool), undo and redo buttons and a close box, with this window as listener for all of
 * them. Button presses go to the editor's Undo and Redo, or hide the window through its parent
 * panel. A group selection either picks a tool or switches the edited curve. The editor calls back
 * toolSelectionChanged and setUndoAvailable/setRedoAvailable so the buttons follow it. The
 * editor's listener is set last in the constructor and cleared first in the destructor, so its
 * callbacks only reach buttons that exist.
 */
#include "VyrCurveEditWindow.h"

#include "VYRBigCurveEdit.h"
#include "Vyr7391Interface.h"

namespace {
constexpr int kEditorX = 39, kEditorY = 49, kEditorWidth = 401, kEditorHeight = 241;
constexpr int kCloseX = 430, kCloseY = 6, kCloseSize = 11;
constexpr int kUndoX = 40, kRedoX = 65, kTopRowY = 20;
constexpr int kUndoStyle = 12, kRedoStyle = 13;
constexpr int kCurveButtonX = 10, kCurveButtonY = 50, kCurveButtonStep = 25, kFirstCurveStyle = 1;
constexpr int kToolButtonX = 100, kToolButtonStep = 25, kFirstToolStyle = 5;
constexpr float kRange = 1.0f;
}  // namespace

VyrCurveEditWindow::VyrCurveEditWindow(Vyr7391Interface* ii, GuiInterface* gi, int curve)
    : AWindow(ii, gi)
    , editor_(new VYRBigCurveEdit(ii, kEditorWidth, kEditorHeight))
    , curveGroup_(new AButtonGroup())
    , toolGroup_(new AButtonGroup())
{
    // The window takes the background picture's size when it has loaded, and 500 x 300 (kWidth,
    // kHeight) otherwise.
    CBitmap* background = BitmapManager::getBitmap(kBackgroundBitmap);
    if (background != nullptr && background->isLoaded())
        setBounds(0, 0, background->getWidth(), background->getHeight());
    else
        setBounds(0, 0, kWidth, kHeight);

    editor_->setBounds(kEditorX, kEditorY, kEditorWidth, kEditorHeight);
    addComponent(editor_);
    // The same ±1 range on both axes and the same curve index that setCurve passes.
    editor_->Resize(-kRange, kRange, -kRange, kRange, curve);

    close_ = new ACloseButton();
    close_->setBounds(kCloseX, kCloseY, kCloseSize, kCloseSize);
    close_->setUserId(kCloseId);
    close_->setListener(this);
    addComponent(close_);

    undo_ = CreateButton(kUndoStyle, kUndoX, kTopRowY);
    redo_ = CreateButton(kRedoStyle, kRedoX, kTopRowY);
    undo_->setUserId(kUndoId);
    redo_->setUserId(kRedoId);
    for (AButton* b : {undo_, redo_})
    {
        // Both buttons start disabled; the editor enables them through setUndoAvailable and
        // setRedoAvailable once it has history.
        b->setAuto(true);
        b->setListener(this);
        b->setEnabled(false);
    }

    curveGroup_->setGroupId(kCurveGroup);
    curveGroup_->setShiftMultiSelection(false);
    curveGroup_->setListener(this);
    // Curve buttons stack down the left edge in 25-pixel steps (curve 3 sits at y = 50 + 75 = 125)
    // and are added to the group under the value c.
    for (int c = 0; c < kCurveCount; ++c)
    {
        AButton* b = CreateButton(kFirstCurveStyle + c, kCurveButtonX, kCurveButtonY + c * kCurveButtonStep);
        curveGroup_->addButton(b, c);
        curveButtons_[static_cast<std::size_t>(c)] = b;
    }

    toolGroup_->setGroupId(kToolGroup);
    toolGroup_->setShiftMultiSelection(false);
    toolGroup_->setListener(this);
    // Tool buttons run along the top row in 25-pixel steps (tool 2 sits at x = 100 + 50 = 150).
    for (int t = 0; t < ACurvePane::kToolCount; ++t)
    {
        AButton* b = CreateButton(kFirstToolStyle + t, kToolButtonX + t * kToolButtonStep, kTopRowY);
        toolGroup_->addButton(b, t);
        toolButtons_[static_cast<std::size_t>(t)] = b;
    }
    toolGroup_->selectButton(ACurvePane::kFreeDrawing, false);

    // Last: the listener learns the (empty) history at once.
    editor_->setSelectionToolListener(this);
}

VyrCurveEditWindow::~VyrCurveEditWindow()
{
    // The editor's listener is cleared before removeDeleteAllComponents deletes the buttons its
    // callbacks use. The groups are not added as components, so they are deleted here.
    editor_->setSelectionToolListener(nullptr);
    removeDeleteAllComponents();
    delete curveGroup_;
    delete toolGroup_;
}

void VyrCurveEditWindow::setCurve(int curve)
{
    editor_->Resize(-kRange, kRange, -kRange, kRange, curve);
    curveGroup_->selectButtonId(curve);
}

void VyrCurveEditWindow::buttonPressed(AButton* button, int)
{
    // The mouse-button argument is ignored. Close does nothing when the window has no parent
    // panel.
    switch (button->getUserId())
    {
    case kUndoId:
        editor_->Undo();
        break;
    case kRedoId:
        editor_->Redo();
        break;
    case kCloseId:
        if (APanel* shower = getParentPanel())
            shower->hideWindow(nullptr);
        break;
    default:
        break;
    }
}

void VyrCurveEditWindow::groupSelection(AButtonGroup* group, AButton* button)
{
    // Group ids tell the two groups apart; the pressed button's user id is taken as the tool or
    // the curve.
    if (group->getGroupId() == kToolGroup)
        editor_->selectTool(button->getUserId());
    else if (group->getGroupId() == kCurveGroup)
        setCurve(button->getUserId());
}

void VyrCurveEditWindow::toolSelectionChanged(int tool)
{
    // Mirrors a tool change made inside the editor onto the tool buttons, with the same false
    // argument the constructor uses.
    toolGroup_->selectButton(tool, false);
}

void VyrCurveEditWindow::setUndoAvailable(bool available)
{
    undo_->setEnabled(available);
}

void VyrCurveEditWindow::setRedoAvailable(bool available)
{
    redo_->setEnabled(available);
}

void VyrCurveEditWindow::windowClosing()
{
    editor_->Hide();
}

void VyrCurveEditWindow::paintBack(CDrawContext* ctx, CRect& rect, const CPoint& offset, unsigned char alpha)
{
    CBitmap* background = BitmapManager::getBitmap(kBackgroundBitmap);
    if (background != nullptr && background->isLoaded())
        background->drawAlphaBlend(ctx, rect, offset, alpha);
}
