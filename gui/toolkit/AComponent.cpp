/*
 * Implements the widget tree. A component has a rectangle in its parent's coordinates and an
 * upToDate flag, a container holds the child list, and a panel paints its children and routes
 * mouse, wheel and key events to them. Children added later lie on top, so mouse hit tests run
 * backwards through the list while painting runs forwards. Drags and releases go to the child that
 * got focus on the press. showWindow and hideWindow climb to the root panel, which alone holds the
 * popup and keeps it inside the frame's view. A removed child or hidden popup leaves removedArea
 * for the next update to repaint.
 */
#include "AComponent.h"

#include "AFrame.h"

#include <algorithm>

namespace {
/// Popups are kept this far above the bottom of the visible area.
constexpr int kPopupBottomMargin = 30;

/// True when the rectangles overlap or share an edge.
bool touchesOrOverlaps(const CRect& a, const CRect& b)
{
    // The comparisons are inclusive, so a.right 10 and b.left 10 count as touching.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}
}  // namespace

// ---------------------------------------------------------------- AComponent

AComponent::~AComponent() = default;

void AComponent::setBounds(int x_, int y_, int width_, int height_)
{
    x = x_;
    y = y_;
    width = width_;
    height = height_;
}

void AComponent::setLocation(int x_, int y_)
{
    x = x_;
    y = y_;
}

bool AComponent::contains(int px, int py)
{
    // Half-open in the parent's coordinates: x 10 with width 20 covers 10 to 29.
    return px >= x && px < x + width && py >= y && py < y + height;
}

APanel* AComponent::getParentPanel() const
{
    // Yields null when there is no container or the container is not a panel.
    return container != nullptr ? container->asPanel() : nullptr;
}

AFrame* AComponent::getFrame()
{
    APanel* parent = getParentPanel();
    return parent != nullptr ? parent->getFrame() : nullptr;
}

int AComponent::getAbsolutePosX(bool withFrame)
{
    APanel* parent = getParentPanel();
    // Adds the x of this component and of every ancestor panel; the root supplies the frame
    // offset, and a component with no parent panel yields 0.
    return parent != nullptr ? parent->getAbsolutePosX(withFrame) + x : 0;
}

int AComponent::getAbsolutePosY(bool withFrame)
{
    APanel* parent = getParentPanel();
    return parent != nullptr ? parent->getAbsolutePosY(withFrame) + y : 0;
}

void AComponent::paint(CDrawContext* ctx, int px, int py, CRect&)
{
    paint(ctx, px, py);
}

void AComponent::update(CDrawContext* ctx, int px, int py, CRect& dirty)
{
    // A clean component reports an empty dirty rectangle; otherwise it repaints whole and reports
    // its bounds, normalized so a negative size still gives left <= right.
    if (upToDate)
    {
        dirty = kEmptyRect;
        return;
    }
    upToDate = true;
    paint(ctx, px, py);
    dirty = CRect(px, py, px + width, py + height);
    dirty.normalize();
}

bool AComponent::isUpToDate()
{
    return upToDate;
}

void AComponent::focusGained()
{
    focused = true;
}

void AComponent::focusLost()
{
    focused = false;
}

void AComponent::setEnabled(bool e)
{
    // Marks the component dirty only on a real change.
    if (enabled != e)
    {
        enabled = e;
        upToDate = false;
    }
}

void AComponent::setVisible(bool v)
{
    if (visible != v)
    {
        visible = v;
        repaint();
    }
}

// ---------------------------------------------------------------- AContainer

AContainer::~AContainer() = default;

void AContainer::addComponent(AComponent* c)
{
    // New children go last, which puts them on top for hit tests. Setting changed lets
    // APanel::idle stop walking a list that a child's idle altered.
    c->setContainer(this);
    components.push_back(c);
    c->repaint();
    changed = true;
}

void AContainer::removeComponent(AComponent* c)
{
    c->setContainer(nullptr);
    components.erase(std::remove(components.begin(), components.end(), c), components.end());
    changed = true;
}

bool AContainer::containsComponent(AComponent* c) const
{
    return std::find(components.begin(), components.end(), c) != components.end();
}

void AContainer::removeAllComponents()
{
    for (AComponent* c : components)
        c->setContainer(nullptr);
    components.clear();
    changed = true;
}

void AContainer::removeDeleteAllComponents()
{
    // The list is swapped out first, so components is already empty while each child is deleted.
    std::vector<AComponent*> doomed;
    doomed.swap(components);
    for (AComponent* c : doomed)
    {
        c->setContainer(nullptr);
        delete c;
    }
    changed = true;
}

AComponent* AContainer::getSubComponentAt(int px, int py)
{
    // Walks backwards so the topmost (last added) child containing the point wins.
    for (auto it = components.rbegin(); it != components.rend(); ++it)
        if ((*it)->contains(px, py))
            return *it;
    return nullptr;
}

// ---------------------------------------------------------------- APanel

APanel::APanel(InstrumentInterface* ii, GuiInterface* gi)
    : gui(gi)
    , instrument(ii)
{}

APanel::~APanel() = default;

APanel* APanel::rootPanel()
{
    APanel* p = this;
    while (APanel* parent = p->getParentPanel())
        p = parent;
    return p;
}

AFrame* APanel::getFrame()
{
    // Only the panel the frame is attached to holds frame_; the others ask up the chain.
    return frame_ != nullptr ? frame_ : AComponent::getFrame();
}

int APanel::getAbsolutePosX(bool withFrame)
{
    if (container != nullptr)
        return AComponent::getAbsolutePosX(withFrame);
    return withFrame && frame_ != nullptr ? frame_->getOffsetX() : 0;
}

int APanel::getAbsolutePosY(bool withFrame)
{
    if (container != nullptr)
        return AComponent::getAbsolutePosY(withFrame);
    // At the root, y also subtracts the frame's scroll offset.
    return withFrame && frame_ != nullptr ? frame_->getOffsetY() - frame_->getScrollOffset() : 0;
}

void APanel::giveFocus(AComponent* c)
{
    // Re-giving focus to the current child does nothing. Otherwise the new child gains focus
    // before the old one loses it.
    if (focusChild == c)
        return;
    c->focusGained();
    if (focusChild != nullptr)
        focusChild->focusLost();
    focusChild = c;
}

bool APanel::isUpToDate()
{
    if (!upToDate)
        return false;
    for (AComponent* c : components)
        if (!c->isUpToDate())
            return false;
    // Clean only when the panel, every child and any popup are clean.
    return popup == nullptr || popup->isUpToDate();
}

void APanel::update(CDrawContext* ctx, int px, int py, CRect& dirty)
{
    // Re-entry from a paint or update in progress is ignored. The three cases are a full repaint,
    // a repaint of the removed area, and a per-child update.
    if (painting || updating)
        return;
    updating = true;
    if (!upToDate)
    {
        upToDate = true;
        paint(ctx, px, py);
        dirty = CRect(px, py, px + width, py + height);
    }
    else if (!removedArea.isEmpty())
    {
        CRect area = removedArea;
        area.offset(px, py);
        paint(ctx, px, py, area);
        dirty = area;
        removedArea = kEmptyRect;
    }
    else
    {
        dirty = kEmptyRect;
        const CRect own(px, py, px + width, py + height);
        for (std::size_t i = 0; i < components.size(); ++i)
        {
            AComponent* c = components[i];
            CRect r = c->getRect();
            r.offset(px, py);
            ctx->setClipRect(r);
            CRect childDirty = kEmptyRect;
            // dirty only holds areas of earlier, lower children. If child A repaints (0,0,50,50),
            // a child B at (50,0,100,50) touches it and is painted whole, so it stays on top.
            if (!dirty.isEmpty() && touchesOrOverlaps(r, dirty))
            {
                // Drawn over an area repainted in this update: paint it whole.
                c->paint(ctx, r.left, r.top);
                c->setUpToDate(true);
                childDirty = r;
            }
            else
            {
                c->update(ctx, r.left, r.top, childDirty);
            }
            ctx->setClipRect(own);
            if (!childDirty.isEmpty())
                unionRect(dirty, childDirty);
        }
        // The foreground is drawn over the union of child changes, with the offset taken relative
        // to the panel.
        CPoint offset(dirty.left - px, dirty.top - py);
        paintForeground(ctx, dirty, offset, 255);
    }
    updating = false;
}

void APanel::paint(CDrawContext* ctx, int px, int py)
{
    if (painting)
        return;
    painting = true;
    CRect outer;
    ctx->getClipRect(outer);
    CRect whole(px, py, px + width, py + height);
    paintBack(ctx, whole, CPoint(0, 0), 255);
    for (std::size_t i = 0; i < components.size(); ++i)
    {
        AComponent* c = components[i];
        CRect r = c->getRect();
        r.offset(px, py);
        CRect clip = r;
        clip.bound(outer);
        // A child clipped away entirely is still marked clean, so the next update does not repaint
        // it.
        if (!clip.isEmpty())
        {
            ctx->setClipRect(clip);
            c->paint(ctx, r.left, r.top);
        }
        c->setUpToDate(true);
    }
    ctx->setClipRect(outer);
    paintForeground(ctx, whole, CPoint(0, 0), 255);
    painting = false;
}

void APanel::paint(CDrawContext* ctx, int px, int py, CRect& clip)
{
    if (painting)
        return;
    painting = true;
    ctx->setClipRect(clip);
    // Unlike the full paint, children outside the clip are not marked clean here.
    paintBack(ctx, clip, CPoint(clip.left - px, clip.top - py), 255);
    for (std::size_t i = 0; i < components.size(); ++i)
    {
        AComponent* c = components[i];
        CRect r = c->getRect();
        r.offset(px, py);
        CRect inter = r;
        inter.bound(clip);
        if (inter.isEmpty())
            continue;
        ctx->setClipRect(inter);
        c->paint(ctx, r.left, r.top, inter);
    }
    ctx->setClipRect(clip);
    paintForeground(ctx, clip, CPoint(clip.left - px, clip.top - py), 255);
    painting = false;
}

void APanel::paintBack(CDrawContext* ctx, CRect& rect, const CPoint& offset, unsigned char alpha)
{
    // This version only forwards to the parent, adding the panel's position to the offset; at the
    // root it draws nothing.
    if (APanel* parent = getParentPanel())
        parent->paintBack(ctx, rect, CPoint(offset.h + x, offset.v + y), alpha);
}

void APanel::paintWindow(CDrawContext* ctx, int px, int py, CRect& dirty)
{
    // Paints the popup over everything and adds its rectangle to dirty.
    if (popup == nullptr)
        return;
    CRect r = popup->getRect();
    r.offset(px, py);
    ctx->setClipRect(r);
    popup->paint(ctx, r.left, r.top);
    popup->setUpToDate(true);
    ctx->resetClipRect();
    unionRect(dirty, popup->getRect());
}

void APanel::idle()
{
    // changed is cleared first; if a child's idle alters the child list, the loop stops because
    // the indices may no longer match.
    if (idling)
        return;
    idling = true;
    if (popup != nullptr)
        popup->idle();
    changed = false;
    for (std::size_t i = 0; i < components.size(); ++i)
    {
        components[i]->idle();
        if (changed)
            break;
    }
    idling = false;
}

void APanel::focusLost()
{
    AComponent::focusLost();
    if (focusChild != nullptr)
        focusChild->focusLost();
    focusChild = nullptr;
}

bool APanel::mouseMoved(int px, int py)
{
    // The popup takes moves over it first. The topmost child that accepts the move becomes the
    // hover child, and the previous one gets mouseExited.
    if (popup != nullptr && popup->contains(px, py))
    {
        giveFocus(popup);
        return popup->mouseMoved(px - popup->getX(), py - popup->getY());
    }
    for (std::size_t i = components.size(); i-- > 0;)
    {
        AComponent* c = components[i];
        if (!c->contains(px, py))
            continue;
        if (c->mouseMoved(px - c->getX(), py - c->getY()))
        {
            if (hoverChild != nullptr && hoverChild != c)
                hoverChild->mouseExited();
            hoverChild = c;
            return true;
        }
    }
    if (hoverChild != nullptr)
        hoverChild->mouseExited();
    hoverChild = nullptr;
    return false;
}

bool APanel::mousePressed(int px, int py, int buttons)
{
    if (popup != nullptr && popup->contains(px, py))
    {
        giveFocus(popup);
        popup->mousePressed(px - popup->getX(), py - popup->getY(), buttons);
        return true;
    }
    bool touched = false;
    for (std::size_t i = components.size(); i-- > 0;)
    {
        AComponent* c = components[i];
        // Invisible children are skipped. Each visible child under the point gets focus in turn,
        // even if it then declines.
        if (!c->isVisible() || !c->contains(px, py))
            continue;
        touched = true;
        giveFocus(c);
        if (c->mousePressed(px - c->getX(), py - c->getY(), buttons))
            return true;
    }
    if (touched)
        return false;  // the child that declined keeps the focus
    // A press on empty space marks the panel dirty and drops the focus.
    upToDate = false;
    if (focusChild != nullptr)
        focusChild->focusLost();
    focusChild = nullptr;
    return false;
}

bool APanel::mouseDragged(int px, int py)
{
    // Sent to the focused child wherever the pointer is, in that child's coordinates.
    if (focusChild == nullptr)
        return false;
    return focusChild->mouseDragged(px - focusChild->getX(), py - focusChild->getY());
}

bool APanel::mouseReleased(int px, int py)
{
    if (focusChild == nullptr)
        return false;
    // Always reports handled once a child has focus, whatever the child returns.
    focusChild->mouseReleased(px - focusChild->getX(), py - focusChild->getY());
    return true;
}

bool APanel::mouseExited()
{
    if (hoverChild != nullptr)
        hoverChild->mouseExited();
    hoverChild = nullptr;
    return true;
}

bool APanel::onWheel(int px, int py, float delta)
{
    if (popup != nullptr)
    {
        if (popup->contains(px, py))
        {
            giveFocus(popup);
            return popup->onWheel(px - popup->getX(), py - popup->getY(), delta);
        }
        // Turning the wheel outside the popup closes it.
        hideWindow(nullptr);
    }
    for (std::size_t i = components.size(); i-- > 0;)
    {
        AComponent* c = components[i];
        if (!c->contains(px, py))
            continue;
        // The first child under the point gets the wheel, and its answer is returned.
        giveFocus(c);
        return c->onWheel(px - c->getX(), py - c->getY(), delta);
    }
    // Over empty space the focus is dropped, but the wheel still counts as handled.
    if (focusChild != nullptr)
        focusChild->focusLost();
    focusChild = nullptr;
    return true;
}

// The children first, in the order they were added; then the popup, which
// is no child but holds components that take keys (the curve window's
// editor undoes and redoes).
bool APanel::onKeyDown(VstKeyCode& key)
{
    for (std::size_t i = 0; i < components.size(); ++i)
        if (components[i]->onKeyDown(key))
            return true;
    return popup != nullptr && popup->onKeyDown(key);
}

bool APanel::onKeyUp(VstKeyCode& key)
{
    for (std::size_t i = 0; i < components.size(); ++i)
        if (components[i]->onKeyUp(key))
            return true;
    return popup != nullptr && popup->onKeyUp(key);
}

AComponent* APanel::getComponentAt(int px, int py)
{
    // Unlike the hit tests, this search runs forwards, so the first-added child wins; it recurses
    // with local coordinates.
    for (AComponent* c : components)
        if (c->contains(px, py))
            return c->getComponentAt(px - c->getX(), py - c->getY());
    return this;
}

void APanel::currentPositionChanged(int px, int py)
{
    for (std::size_t i = 0; i < components.size(); ++i)
        components[i]->currentPositionChanged(px, py);
}

void APanel::setVisible(bool v)
{
    // Forwarded to every child; the panel's own visible flag is left untouched.
    for (std::size_t i = 0; i < components.size(); ++i)
        components[i]->setVisible(v);
}

void APanel::removeComponent(AComponent* c)
{
    // Ignores non-children and clears the focus and hover pointers so they never point at the
    // removed child.
    if (!containsComponent(c))
        return;
    if (focusChild == c)
        focusChild = nullptr;
    if (hoverChild == c)
        hoverChild = nullptr;
    // The next update repaints this area.
    removedArea = c->getRect();
    AContainer::removeComponent(c);
}

void APanel::repaintComponent(AComponent* c)
{
    c->repaint();
}

bool APanel::showWindow(AWindow* w)
{
    if (w == nullptr)
        return false;
    if (APanel* parent = getParentPanel())
    {
        // Each level adds its own position, so the window's location ends up in root coordinates.
        w->setLocation(w->getX() + x, w->getY() + y);
        return parent->showWindow(w);
    }
    if (popup != nullptr)
    {
        // The root keeps a single popup. Showing it again succeeds, a popup that cannot auto-hide
        // blocks an auto-hiding one, and otherwise the old popup is hidden.
        if (popup == w)
            return true;
        if (!popup->canAutoHide() && w->canAutoHide())
            return false;
        hideWindow(nullptr);
    }
    if (frame_ != nullptr)
    {
        CRect view;
        frame_->getViewRect(view);
        // The window is kept inside the view, less a 30-pixel bottom margin. With view.right 800,
        // a 100-wide window at x 750 moves to 700. The left and top checks come last, so they win
        // for a window larger than the view.
        view.bottom -= kPopupBottomMargin;
        int wx = w->getX(), wy = w->getY();
        if (wx + w->getWidth() > view.right)
            wx = view.right - w->getWidth();
        if (wx < view.left)
            wx = view.left;
        if (wy + w->getHeight() > view.bottom)
            wy = view.bottom - w->getHeight();
        if (wy < view.top)
            wy = view.top;
        w->setLocation(wx, wy);
    }
    w->windowShowing();
    w->setContainer(this);
    popup = w;
    return true;
}

void APanel::hideWindow(AWindow* w)
{
    if (APanel* parent = getParentPanel())
    {
        parent->hideWindow(w);
        return;
    }
    // null hides whatever popup is shown, while any other window that is not the current popup is
    // ignored.
    if (popup == nullptr || (w != nullptr && w != popup))
        return;
    if (focusChild == popup)
        focusChild = nullptr;
    if (frame_ != nullptr)
        frame_->setDirty(true);
    // The next update repaints where the popup was.
    removedArea = popup->getRect();
    popup = nullptr;
}

AWindow* APanel::getWindow()
{
    // Returns the nearest popup, searching from this panel up to the root.
    if (popup != nullptr)
        return popup;
    APanel* parent = getParentPanel();
    return parent != nullptr ? parent->getWindow() : nullptr;
}

void APanel::setAutoScroll(bool on)
{
    if (APanel* parent = getParentPanel())
    {
        parent->setAutoScroll(on);
        return;
    }
    // Only the root panel's frame scrolls; inner panels forward the setting.
    if (frame_ != nullptr)
        frame_->setAutoScroll(on);
}

// ---------------------------------------------------------------- AWindow

AWindow::AWindow()
    : APanel(nullptr, nullptr)
{}

AWindow::AWindow(InstrumentInterface* ii, GuiInterface* gi)
    : APanel(ii, gi)
{}

bool AWindow::mouseMoved(int px, int py)
{
    // The mouse handlers always report handled, so events over a popup never fall through to the
    // panels below.
    APanel::mouseMoved(px, py);
    return true;
}

bool AWindow::mouseDragged(int px, int py)
{
    APanel::mouseDragged(px, py);
    return true;
}

bool AWindow::mousePressed(int px, int py, int buttons)
{
    APanel::mousePressed(px, py, buttons);
    return true;
}

bool AWindow::mouseReleased(int px, int py)
{
    APanel::mouseReleased(px, py);
    return true;
}
