/*
 * Joins the component tree under one root panel to the editor window. draw brings the panel up to
 * date inside an offscreen buffer the panel's size, draws any native views into it, and copies the
 * part under the control, shifted by the scroll offset, to the window, leaving out the rectangle
 * of a native view that is this control's parent. Mouse calls pass through toPanel into presses,
 * drags and releases of the panel, and a left or right drag the panel does not take scrolls the
 * view. idle polls the pointer for hovers, runs the panel's idle and marks the control dirty when
 * the panel is stale; most scroll changes pass through clampScroll, while resize clamps by hand.
 */
#include "AFrame.h"

#include "Controls.h"
#include "ParameterBinding.h"

#include <algorithm>

namespace {
// Only presses and moves with the left or right button held start drag tracking; moves with
// neither button are ignored.
constexpr long kDragButtons = kLButton | kRButton;
/// Answer to a press when there is no tree to take it.
constexpr CMouseEventResult kNoTreeAnswer = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}  // namespace

// The background bitmap is ignored, and the view size starts as the control's own rectangle.
AFrame::AFrame(CRect& rect, CControlListener* listener, int tag, CBitmap*, CPoint& origin, CFrame* windowFrame,
               InstrumentInterface* ii, GuiInterface* gi)
    : CControl(rect, listener, tag, nullptr)
    , windowFrame_(windowFrame)
    , origin_(origin)
    , viewWidth_(rect.width())
    , viewHeight_(rect.height())
    , gui_(gi)
    , instrument_(ii)
{}

// The frame deletes the panel it holds, but only clears its set of native views without deleting
// them.
AFrame::~AFrame()
{
    if (shownMenu_ != nullptr && windowFrame_ != nullptr)
        windowFrame_->removeView(shownMenu_, true);
    shownMenu_ = nullptr;
    delete content_;
    content_ = nullptr;
    nativeViews_.clear();
}

// Example: control top 40, scroll 100, window point (10, 50) gives panel point (10 - left, 110).
CPoint AFrame::toPanel(const CPoint& window) const
{
    return CPoint(window.h - size.left, window.v - size.top + scrollOffset_);
}

// Example: control height 300, view height 250 and panel height 800 give visible 250 and highest
// 550, so 600 becomes 550; a panel shorter than the visible height allows only 0.
int AFrame::clampScroll(int offset) const
{
    if (content_ == nullptr)
        return 0;
    const int visible = std::min(size.height(), viewHeight_);
    const int highest = std::max(0, content_->getHeight() - visible);
    return std::clamp(offset, 0, highest);
}

// A panel replaced here is not deleted; only the one held at destruction is.
void AFrame::setContentPanel(APanel* panel)
{
    content_ = panel;
    if (content_ != nullptr)
        content_->setFrame(this);
}

void AFrame::enableScroll(bool on)
{
    scrollEnabled_ = on;
    if (on)
        doubleBuffering_ = true;
}

// Without a panel the call does nothing; otherwise the offset is clamped before the repaint.
void AFrame::setScrollOffset(int offset)
{
    if (content_ == nullptr)
        return;
    scrollOffset_ = clampScroll(offset);
    setDirty(true);
}

// The control's rectangle moved down by the scroll offset, so it spans the panel rows now visible.
void AFrame::getViewRect(CRect& rect) const
{
    rect = CRect(size.left, size.top + scrollOffset_, size.right, size.bottom + scrollOffset_);
    rect.normalize();
}

// The control's own rectangle is not changed here, but the view height is, and a new view height
// can lower the largest allowed offset, so the offset is clamped again.
bool AFrame::setSize(int w, int h)
{
    if (windowFrame_ != nullptr)
        windowFrame_->setSize(w, h);
    mouseableArea = CRect(size.left, size.top, size.left + w, size.top + h);
    viewWidth_ = w;
    viewHeight_ = h;
    if (scrollEnabled_ && content_ != nullptr)
    {
        scrollOffset_ = clampScroll(scrollOffset_);
        setDirty(true);
    }
    return true;
}

// Unlike toPanel, y has the scroll offset subtracted and x is passed unchanged.
void AFrame::setCurrentPosition(int x, int y)
{
    if (content_ != nullptr)
        content_->currentPositionChanged(x, y - scrollOffset_);
}

void AFrame::setDirty(bool dirty)
{
    CControl::setDirty(dirty);
}

// ---------------------------------------------------------------- drawing

void AFrame::draw(CDrawContext* ctx)
{
    if (content_ == nullptr)
        return;
    // The buffer is made once, at the panel's size when first drawn; a new buffer has no content,
    // so the panel is marked stale to be painted whole.
    if (!offscreen_)
    {
        offscreen_ = std::make_unique<COffscreenContext>(windowFrame_, content_->getWidth(), content_->getHeight(),
                                                         kBlackCColor);
        content_->setUpToDate(false);
    }
    CRect dirty = kEmptyRect;
    content_->update(offscreen_.get(), 0, 0, dirty);
    CRect excluded = kEmptyRect;
    // Native views are drawn into the buffer; the one that is this control's parent supplies the
    // rectangle left out of the window copy.
    for (CView* view : nativeViews_)
    {
        view->draw(offscreen_.get());
        if (view == getParentView())
            excluded = view->size;
    }
    offscreen_->resetClipRect();
    content_->paintWindow(offscreen_.get(), 0, 0, dirty);
    // While resize runs, nothing is copied to the window.
    if (!resizing_)
    {
        // Source (0, scrollOffset_) puts buffer row scrollOffset_ at the control's top.
        CRect destination = size;
        destination.offset(-origin_.h, -origin_.v);
        destination.normalize();
        copyExclude(ctx, destination, excluded, CPoint(0, scrollOffset_));
    }
    offscreen_->resetClipRect();
}

// Copies destination minus excluded as up to four strips: full-height left and right of it, and
// above and below it within its width. Example: destination (0,0,100,100), excluded (20,30,60,70)
// gives (0,0,20,100), (60,0,100,100), (20,0,60,30) and (20,70,60,100); strips with no area are
// skipped.
void AFrame::copyExclude(CDrawContext* ctx, const CRect& destination, const CRect& excluded, const CPoint& source)
{
    if (destination.isEmpty())
        return;
    if (excluded.isEmpty() || !destination.rectOverlap(excluded))
    {
        offscreen_->copyFrom(ctx, destination, source);
        return;
    }
    auto strip = [&](const CRect& r) {
        if (r.isEmpty())
            return;
        // Each strip's offset from the destination corner is added to the source point, so the
        // buffer stays aligned.
        offscreen_->copyFrom(ctx, r, CPoint(source.h + r.left - destination.left, source.v + r.top - destination.top));
    };
    strip(CRect(destination.left, destination.top, excluded.left, destination.bottom));
    strip(CRect(excluded.right, destination.top, destination.right, destination.bottom));
    strip(CRect(std::max(excluded.left, destination.left), destination.top, std::min(excluded.right, destination.right),
                excluded.top));
    strip(CRect(std::max(excluded.left, destination.left), excluded.bottom, std::min(excluded.right, destination.right),
                destination.bottom));
}

// ---------------------------------------------------------------- mouse

CMouseEventResult AFrame::onMouseDown(CPoint& where, const long& buttons)
{
    if (content_ == nullptr)
        return kNoTreeAnswer;
    const CPoint p = toPanel(where);
    // A press the panel took blocks drag scrolling until the next press.
    pressConsumed_ = content_->mousePressed(p.h, p.v, static_cast<int>(buttons));
    mouseDown_ = true;
    pressButtons_ = buttons;
    pressPoint_ = where;
    if (buttons & kDragButtons)
    {
        dragStartOffset_ = scrollOffset_;
        dragStartY_ = where.v;
    }
    // Runs the move handling at once so auto-scroll can act at the press point; the drag branch
    // does nothing, since where equals pressPoint_.
    onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult AFrame::onMouseMoved(CPoint& where, const long& buttons)
{
    if ((buttons & kDragButtons) == 0)
        return kMouseEventHandled;
    // Acts only on a real move with the same buttons as the press; pressPoint_ follows the pointer
    // so repeated calls at one point do nothing.
    if (where != pressPoint_ && buttons == pressButtons_)
    {
        pressPoint_ = where;
        const CPoint p = toPanel(where);
        const bool dragConsumed = content_ != nullptr && content_->mouseDragged(p.h, p.v);
        if (!dragConsumed && !pressConsumed_ && scrollEnabled_ && content_ != nullptr)
        {
            // Example: start offset 100 and dragging up 40 pixels gives 140, so the content
            // follows the pointer.
            scrollOffset_ = clampScroll(dragStartOffset_ + dragStartY_ - where.v);
            setDirty(true);
        }
    }
    // Each move inside the band steps one kAutoScrollStep; the top test uses where.v itself, the
    // bottom test the distance to size.bottom.
    if (autoScroll_ && scrollEnabled_ && content_ != nullptr)
    {
        if (where.v <= kAutoScrollBand)
        {
            scrollOffset_ = clampScroll(scrollOffset_ - kAutoScrollStep);
            setDirty(true);
        }
        else if (size.bottom - where.v <= kAutoScrollBand)
        {
            scrollOffset_ = clampScroll(scrollOffset_ + kAutoScrollStep);
            setDirty(true);
        }
    }
    return kMouseEventHandled;
}

CMouseEventResult AFrame::onMouseUp(CPoint& where, const long&)
{
    if (content_ != nullptr)
    {
        const CPoint p = toPanel(where);
        content_->mouseReleased(p.h, p.v);
    }
    // With the button up, trackMouse forwards hovers again.
    mouseDown_ = false;
    return kMouseEventHandled;
}

bool AFrame::onWheel(const CPoint& where, const float& distance, const long&)
{
    return onWheel(nullptr, where, distance);
}

// Returns false only without a panel; with scrolling off the wheel is taken without moving.
// Example: distance 1 scrolls up 30 pixels, -2 down 60.
bool AFrame::onWheel(CDrawContext*, const CPoint&, float distance)
{
    if (content_ == nullptr)
        return false;
    if (!scrollEnabled_)
        return true;
    scrollOffset_ = clampScroll(scrollOffset_ - static_cast<int>(distance * kWheelStep));
    setDirty(true);
    return true;
}

// ---------------------------------------------------------------- idle and keys

void AFrame::idle(int x, int y)
{
    if (content_ == nullptr || resizing_)
        return;
    trackMouse(x, y);
    content_->idle();
    if (!content_->isUpToDate())
        setDirty(true);
    // Cursor visibility is sent to the window only when isCursorHidden() changes.
    if (cursorHidden_ != isCursorHidden() && windowFrame_ != nullptr)
    {
        cursorHidden_ = isCursorHidden();
        windowFrame_->setCursorVisible(!cursorHidden_);
    }
}

void AFrame::trackMouse(int x, int y)
{
    if (content_ == nullptr || resizing_)
        return;
    // Positions are remembered even while a button is down, so releasing at a still pointer sends
    // no hover.
    if (x != lastX_ || y != lastY_)
    {
        if (!mouseDown_)
        {
            const CPoint p = toPanel(CPoint(x, y));
            content_->mouseMoved(p.h, p.v);
        }
        lastX_ = x;
        lastY_ = y;
    }
}

// Same as idle, but invalidates instead of marking dirty and does not sync the cursor.
void AFrame::idlevst(int x, int y)
{
    if (content_ == nullptr || resizing_)
        return;
    trackMouse(x, y);
    content_->idle();
    if (!content_->isUpToDate())
        invalid();
}

bool AFrame::keyDown(VstKeyCode& key)
{
    return content_ != nullptr && content_->onKeyDown(key);
}

bool AFrame::keyUp(VstKeyCode& key)
{
    return content_ != nullptr && content_->onKeyUp(key);
}

// ---------------------------------------------------------------- menus, text, close

void AFrame::showMenu(COptionMenu* menu)
{
    if (windowFrame_ == nullptr || menu == nullptr)
        return;
    // A menu already shown is removed before the new one replaces it.
    if (shownMenu_ != nullptr)
        windowFrame_->removeView(shownMenu_, true);
    shownMenu_ = menu;
    // The caller placed the menu in root-panel coordinates; the window shows
    // the panel below the toolbar and scrolled, as a press is mapped back.
    CRect r = menu->size;
    // Example: control top 40, scroll 100, menu at panel y 150 lands at window y 90.
    r.offset(size.left, size.top - scrollOffset_);
    menu->setViewSize(r, false);
    menu->setMouseableArea(r);
    menu->remember();  // the window frame's reference, dropped when removed
    windowFrame_->addView(menu);
    menu->takeFocus();
}

// shownMenu_ is cleared before removal; forget also drops the caller's reference.
void AFrame::hideMenu(bool forget)
{
    if (shownMenu_ == nullptr)
        return;
    COptionMenu* menu = shownMenu_;
    shownMenu_ = nullptr;
    if (windowFrame_ != nullptr)
        windowFrame_->removeView(menu, true);
    if (forget)
        menu->forget();
}

void AFrame::close()
{
    if (shownMenu_ != nullptr && windowFrame_ != nullptr)
        windowFrame_->removeView(shownMenu_, true);
    shownMenu_ = nullptr;
    if (content_ != nullptr)
        content_->setVisible(false);
    // Dropping the buffer makes the next draw build a new one and repaint the whole panel.
    offscreen_.reset();
}

void AFrame::showTextEdit(CTextEdit* edit)
{
    if (windowFrame_ == nullptr || edit == nullptr)
        return;
    windowFrame_->addView(edit);
    // The extra reference keeps this control alive through the removal that follows, which drops
    // one.
    remember();
    windowFrame_->removeView(this, true);
}

bool AFrame::resize(int w, int h, int scroll)
{
    // resizing_ stops draw from copying and idle from running while sizes disagree.
    resizing_ = true;
    size = CRect(size.left, size.top, size.left + w, size.top + h);
    // A scroll of -1 keeps the current offset.
    if (scroll != -1)
        scrollOffset_ = scroll;
    if (content_ != nullptr)
    {
        // Clamped against the new height h, not the smaller of h and the view height. Example:
        // panel 800, h 300, scroll 600 gives 500.
        if (scrollOffset_ > content_->getHeight() - h)
            scrollOffset_ = content_->getHeight() - h;
        if (scrollOffset_ < 0)
            scrollOffset_ = 0;
    }
    if (windowFrame_ != nullptr)
    {
        windowFrame_->setSize(size.right, size.bottom);
        windowFrame_->invalidAll();
    }
    mouseableArea = size;
    // The instrument gets the control's right and bottom edges, which include its left and top
    // offsets.
    if (instrument_ != nullptr)
        instrument_->setFrameSize(size.right, size.bottom);
    setDirty(true);
    resizing_ = false;
    return true;
}
