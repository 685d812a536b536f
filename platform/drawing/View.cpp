/*
 * Implements the view tree. CView holds a rectangle in its parent's coordinates and a reference
 * count, and CControl adds a listener and a counted background. CViewContainer owns its children,
 * draws only the dirty ones and routes mouse and key events to them. A container with its own
 * frame is the root and works in frame coordinates, while each nested container shifts points and
 * the drawing origin by its own top-left.
 */
#include "View.h"

#include "Frame.h"

#include <algorithm>

// ---------------------------------------------------------------- CView

CView::CView(const CRect& rect)
    : size(rect)
    , mouseableArea(rect)
{}

CView::~CView() = default;

// The view deletes itself when the count drops to zero or below, so nothing may touch it after
// calling forget.
void CView::forget()
{
    if (--refs_ <= 0)
        delete this;
}

CMouseEventResult CView::onMouseDown(CPoint&, const long&)
{
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseUp(CPoint&, const long&)
{
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseMoved(CPoint&, const long&)
{
    return kMouseEventNotImplemented;
}

bool CView::onWheel(const CPoint&, const float&, const long&)
{
    return false;
}

bool CView::hitTest(const CPoint& where, const long&)
{
    // Hits use mouseableArea, which starts equal to the view's rectangle but is not moved by
    // setViewSize.
    return mouseableArea.pointInside(where);
}

void CView::setViewSize(const CRect& rect, bool invalidate)
{
    size = rect;
    if (invalidate)
        invalid();
}

void CView::setVisible(bool visible)
{
    // An unchanged state costs no redraw; a change invalidates the whole frame.
    if (visible_ == visible)
        return;
    visible_ = visible;
    if (CFrame* frame = getFrame())
        frame->invalidAll();
}

bool CView::attached(CViewContainer* parent)
{
    parent_ = parent;
    // A newly attached view starts dirty so that the next partial draw includes it.
    dirty_ = true;
    return true;
}

bool CView::removed(CViewContainer*)
{
    parent_ = nullptr;
    return true;
}

CFrame* CView::getFrame() const
{
    // Walks up through the parents to the first container that owns a frame; a view that is not
    // yet in such a tree gets null.
    const CView* v = this;
    while (v != nullptr)
    {
        if (v->isContainer())
            if (CFrame* f = static_cast<const CViewContainer*>(v)->getOwnFrame())
                return f;
        v = v->getParentView();
    }
    return nullptr;
}

CRect CView::getFrameRect() const
{
    CRect r = size;
    // Adds the offset of each nested container but stops at the root, whose coordinates need no
    // shift. A view at (5,5) in a container at (100,40) under the root yields (105,45).
    for (const CViewContainer* p = parent_; p != nullptr && p->getOwnFrame() == nullptr; p = p->getParentView())
        r.offset(p->size.left, p->size.top);
    return r;
}

bool CView::getAttribute(int tag, std::string& value) const
{
    auto it = attributes_.find(tag);
    if (it == attributes_.end())
        return false;
    value = it->second;
    return true;
}

// ---------------------------------------------------------------- CControl

CControl::CControl(const CRect& rect, CControlListener* listener, long tag, CBitmap* background)
    : CView(rect)
    , listener_(listener)
    , tag_(tag)
{
    setBackground(background);
}

CControl::~CControl()
{
    if (background_ != nullptr)
        background_->forget();
}

void CControl::setBackground(CBitmap* background)
{
    // The new bitmap is remembered before the old one is forgotten, so setting the same bitmap
    // again cannot free it in between.
    if (background != nullptr)
        background->remember();
    if (background_ != nullptr)
        background_->forget();
    background_ = background;
    invalid();
}

void CControl::valueChanged()
{
    if (listener_ != nullptr)
        listener_->valueChanged(this);
}

void CControl::beginEdit()
{
    if (listener_ != nullptr)
        listener_->controlBeginEdit(this);
}

void CControl::endEdit()
{
    if (listener_ != nullptr)
        listener_->controlEndEdit(this);
}

// ---------------------------------------------------------------- CViewContainer

CViewContainer::CViewContainer(const CRect& rect, CFrame* frame, CBitmap* background)
    : CView(rect)
    , frame_(frame)
{
    if (background != nullptr)
    {
        background->remember();
        background_ = background;
    }
}

CViewContainer::~CViewContainer()
{
    // Children are forgotten here, so the container ends the lives of views that hold no other
    // reference.
    removeAll(true);
    if (background_ != nullptr)
        background_->forget();
}

bool CViewContainer::addView(CView* view)
{
    if (view == nullptr)
        return false;
    // Later children are drawn over earlier ones and are tried first for hits, since the searches
    // below run in reverse.
    children_.push_back(view);
    view->attached(this);
    view->invalid();
    return true;
}

bool CViewContainer::removeView(CView* view, bool withForget)
{
    auto it = std::find(children_.begin(), children_.end(), view);
    if (it == children_.end())
        return false;
    children_.erase(it);
    // Clears the captured view so that a later up or move never reaches a removed view.
    if (mouseDownView_ == view)
        mouseDownView_ = nullptr;
    if (CFrame* frame = getFrame())
        frame->viewRemoved(view);
    view->removed(this);
    if (withForget)
        view->forget();
    setDirty(true);
    return true;
}

bool CViewContainer::removeAll(bool withForget)
{
    while (!children_.empty())
        removeView(children_.back(), withForget);
    return true;
}

bool CViewContainer::isChild(CView* view) const
{
    return std::find(children_.begin(), children_.end(), view) != children_.end();
}

CView* CViewContainer::getView(int index) const
{
    return index >= 0 && index < getNbViews() ? children_[static_cast<std::size_t>(index)] : nullptr;
}

CView* CViewContainer::getViewAt(const CPoint& where) const
{
    // Searches topmost first; only the child's rectangle counts here, not hitTest.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if ((*it)->isVisible() && (*it)->size.pointInside(where))
            return *it;
    return nullptr;
}

CView* CViewContainer::getViewWithAttributeAt(const CPoint& frameWhere, int tag)
{
    CPoint local = frameWhere;
    // The root works in frame coordinates; a nested container converts the point into its own.
    if (frame_ == nullptr)
        local.offset(-size.left, -size.top);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    {
        CView* v = *it;
        if (!v->isVisible() || !v->size.pointInside(local))
            continue;
        if (v->isContainer())
            if (CView* inner = static_cast<CViewContainer*>(v)->getViewWithAttributeAt(local, tag))
                return inner;
        std::string text;
        if (v->getAttribute(tag, text))
            return v;
        // Only the topmost child under the point is examined: one without the attribute ends the
        // search with null instead of trying the views beneath it.
        return nullptr;
    }
    return nullptr;
}

bool CViewContainer::isDirty() const
{
    if (dirty_)
        return true;
    for (CView* v : children_)
        if (v->isVisible() && v->isDirty())
            return true;
    return false;
}

void CViewContainer::setDirty(bool dirty)
{
    dirty_ = dirty;
    // Clearing reaches every child, while setting dirty marks only this container.
    if (!dirty)
        for (CView* v : children_)
            v->setDirty(false);
}

void CViewContainer::drawBackground(CDrawContext* ctx, const CRect& rect)
{
    if (background_ != nullptr)
    {
        background_->draw(ctx, rect, rect.getTopLeft());
        return;
    }
    ctx->setFillColor(backColor_);
    ctx->fillRect(rect);
}

void CViewContainer::draw(CDrawContext* ctx)
{
    drawRect(ctx, size);
}

void CViewContainer::drawRect(CDrawContext* ctx, const CRect& updateRect)
{
    // A nested container draws in its own coordinates: move the origin there.
    const CPoint saved = ctx->getOffset();
    // The root draws at the context's current offset. A nested container adds its top-left and
    // moves the update rectangle the opposite way, so (110,50,...) in a container at (100,40)
    // becomes (10,10,...).
    const int ox = frame_ != nullptr ? 0 : size.left;
    const int oy = frame_ != nullptr ? 0 : size.top;
    ctx->setOffset(CPoint(saved.h + ox, saved.v + oy));
    CRect local(updateRect);
    local.offset(-ox, -oy);
    drawBackground(ctx, local);
    drawChildren(ctx, saved.h + ox, saved.v + oy, true);
    ctx->setOffset(saved);
    dirty_ = false;
}

CRect CViewContainer::drawChildren(CDrawContext* ctx, int ox, int oy, bool force)
{
    CRect outer;
    ctx->getClipRect(outer);
    CRect drawn(-1, -1, -1, -1);
    for (CView* v : children_)
    {
        if (!v->isVisible() || !(force || v->isDirty()))
            continue;
        CRect r = v->size;
        r.offset(ox, oy);
        CRect clip = r;
        clip.bound(outer);
        if (clip.isEmpty())
        {
            v->setDirty(false);
            continue;
        }
        // A nested container whose own flag is clear has only dirty children. It is entered with a
        // shifted offset, and its background is not repainted.
        if (v->isContainer() && !force && !v->CView::isDirty())
        {
            // Only some children of the nested container changed.
            auto* c = static_cast<CViewContainer*>(v);
            ctx->setClipRect(clip);
            const CPoint saved = ctx->getOffset();
            ctx->setOffset(CPoint(saved.h + v->size.left, saved.v + v->size.top));
            CRect inner = c->drawChildren(ctx, ox + v->size.left, oy + v->size.top, false);
            ctx->setOffset(saved);
            if (!inner.isEmpty())
                drawn.isEmpty() ? (void)(drawn = inner) : (void)drawn.unite(inner);
        }
        else
        {
            ctx->setClipRect(clip);
            v->drawRect(ctx, v->size);
            v->setDirty(false);
            drawn.isEmpty() ? (void)(drawn = clip) : (void)drawn.unite(clip);
        }
        ctx->setClipRect(outer);
    }
    // Returns the union of the repainted areas, which stays empty when nothing was drawn.
    return drawn;
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const long& buttons)
{
    CPoint local = where;
    if (frame_ == nullptr)
        local.offset(-size.left, -size.top);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    {
        CView* v = *it;
        if (!v->isVisible() || !v->hitTest(local, buttons))
            continue;
        CPoint p = local;
        const CMouseEventResult r = v->onMouseDown(p, buttons);
        // Only a full kMouseEventHandled captures the child so that it receives the move and up
        // events; the other handled result stops the search without capture.
        if (r == kMouseEventHandled)
            mouseDownView_ = v;
        if (r == kMouseEventHandled || r == kMouseDownEventHandledButDontNeedMovedOrUpEvents)
            return r;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const long& buttons)
{
    CView* v = mouseDownView_;
    mouseDownView_ = nullptr;
    if (v == nullptr)
        return kMouseEventNotHandled;
    CPoint local = where;
    if (frame_ == nullptr)
        local.offset(-size.left, -size.top);
    return v->onMouseUp(local, buttons);
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const long& buttons)
{
    CPoint local = where;
    if (frame_ == nullptr)
        local.offset(-size.left, -size.top);
    // While a child holds the capture, moves go to it even outside its rectangle.
    if (mouseDownView_ != nullptr)
        return mouseDownView_->onMouseMoved(local, buttons);
    if (CView* v = getViewAt(local))
        return v->onMouseMoved(local, buttons);
    return kMouseEventNotHandled;
}

bool CViewContainer::onWheel(const CPoint& where, const float& distance, const long& buttons)
{
    CPoint local = where;
    if (frame_ == nullptr)
        local.offset(-size.left, -size.top);
    if (CView* v = getViewAt(local))
        return v->onWheel(local, distance, buttons);
    return false;
}

long CViewContainer::onKeyDown(VstKeyCode& key)
{
    // Keys go to the children in order, not topmost first. The first child that answers other than
    // -1 consumes the key, and the container then answers 1.
    for (CView* v : children_)
        if (v->isVisible() && v->onKeyDown(key) != -1)
            return 1;
    return -1;
}

long CViewContainer::onKeyUp(VstKeyCode& key)
{
    for (CView* v : children_)
        if (v->isVisible() && v->onKeyUp(key) != -1)
            return 1;
    return -1;
}
