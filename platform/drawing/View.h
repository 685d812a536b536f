// Views, controls and containers: the retained objects a frame draws and
// routes input to. A view's rectangle is in its container's coordinates; the
// container passes mouse points to a child in the container's own coordinates
// (the frame's are the window's).
//
// Ownership: views are reference counted. A container takes over the
// reference of a view it is given and drops it when the view is removed with
// forget (the default) or when the container is destroyed.
//
// Threads: the toolkit's thread only.
#pragma once

#include "Bitmap.h"
#include "DrawContext.h"
#include "VstAbi.h"

#include <map>
#include <string>
#include <vector>

class CFrame;
class CViewContainer;
class CControl;

/// Attribute tag of a view's tooltip text.
inline constexpr int kCViewTooltipAttribute = 0x54747470;  // 'Tttp'

class CView
{
public:
    explicit CView(const CRect& size);
    virtual ~CView();
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    void remember() { ++refs_; }
    void forget();

    // ---- drawing
    virtual void draw(CDrawContext* ctx) {}
    /// Draws the part in updateRect (container coordinates); default: all.
    virtual void drawRect(CDrawContext* ctx, const CRect& updateRect) { draw(ctx); }
    virtual void setDirty(bool dirty = true) { dirty_ = dirty; }
    virtual bool isDirty() const { return dirty_; }
    /// Asks for a redraw at the frame's next idle.
    virtual void invalid() { setDirty(true); }

    // ---- input (points in the container's coordinates)
    virtual CMouseEventResult onMouseDown(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const long& buttons);
    virtual bool onWheel(const CPoint& where, const float& distance, const long& buttons);
    /// Key handlers answer 1 when they used the key, -1 otherwise.
    virtual long onKeyDown(VstKeyCode& key) { return -1; }
    virtual long onKeyUp(VstKeyCode& key) { return -1; }
    virtual void takeFocus() {}
    virtual void looseFocus() {}
    /// Ends the focus as a cancel (Escape) would: the window closes or
    /// hides while the view has it. Default: as looseFocus.
    virtual void cancelFocus() { looseFocus(); }
    /// The clipboard's text the view asked for (CFrame::requestPaste).
    virtual void onPaste(const std::string& text) {}
    virtual bool hitTest(const CPoint& where, const long& buttons = 0);

    // ---- geometry and tree
    virtual void setViewSize(const CRect& rect, bool invalidate = true);
    CRect& getViewSize(CRect& rect) const
    {
        rect = size;
        return rect;
    }
    virtual void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
    CRect& getMouseableArea(CRect& rect) const
    {
        rect = mouseableArea;
        return rect;
    }
    CCoord getWidth() const { return size.width(); }
    CCoord getHeight() const { return size.height(); }
    virtual void setVisible(bool visible);
    bool isVisible() const { return visible_; }
    virtual bool isContainer() const { return false; }
    virtual bool attached(CViewContainer* parent);
    virtual bool removed(CViewContainer* parent);
    bool isAttached() const { return parent_ != nullptr; }
    CViewContainer* getParentView() const { return parent_; }
    CFrame* getFrame() const;
    /// This view's rectangle in frame coordinates.
    CRect getFrameRect() const;

    // ---- attributes
    void setAttribute(int tag, const std::string& value) { attributes_[tag] = value; }
    bool getAttribute(int tag, std::string& value) const;
    void removeAttribute(int tag) { attributes_.erase(tag); }

    CRect size;
    CRect mouseableArea;

protected:
    CViewContainer* parent_ = nullptr;
    bool dirty_ = true;
    bool visible_ = true;

private:
    int refs_ = 1;
    std::map<int, std::string> attributes_;
};

class CControlListener
{
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CControl* control) = 0;
    virtual long controlModifierClicked(CDrawContext* ctx, CControl* control, long button) { return 0; }
    virtual void controlBeginEdit(CControl* control) {}
    virtual void controlEndEdit(CControl* control) {}
};

class CControl : public CView
{
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0, CBitmap* background = nullptr);
    ~CControl() override;

    virtual void setValue(float value) { value_ = value; }
    virtual float getValue() const { return value_; }
    void setMin(float v) { min_ = v; }
    float getMin() const { return min_; }
    void setMax(float v) { max_ = v; }
    float getMax() const { return max_; }
    void setDefaultValue(float v) { default_ = v; }
    float getDefaultValue() const { return default_; }
    void setTag(long tag) { tag_ = tag; }
    long getTag() const { return tag_; }
    void setListener(CControlListener* listener) { listener_ = listener; }
    CControlListener* getListener() const { return listener_; }
    void setBackground(CBitmap* background);
    CBitmap* getBackground() const { return background_; }
    /// Tells the listener that the value changed.
    virtual void valueChanged();
    void beginEdit();
    void endEdit();

protected:
    CControlListener* listener_;
    long tag_;
    float value_ = 0.0f;
    float min_ = 0.0f;
    float max_ = 1.0f;
    float default_ = 0.5f;
    CBitmap* background_ = nullptr;
};

class CViewContainer : public CView
{
public:
    CViewContainer(const CRect& size, CFrame* frame = nullptr, CBitmap* background = nullptr);
    ~CViewContainer() override;

    /// Appends view (drawn last, on top), taking over its reference.
    virtual bool addView(CView* view);
    /// Removes view; drops its reference when withForget is true.
    virtual bool removeView(CView* view, bool withForget = true);
    virtual bool removeAll(bool withForget = true);
    bool isChild(CView* view) const;
    int getNbViews() const { return static_cast<int>(children_.size()); }
    CView* getView(int index) const;
    void setBackgroundColor(const CColor& c) { backColor_ = c; }
    CColor getBackgroundColor() const { return backColor_; }
    bool isContainer() const override { return true; }
    /// The topmost visible child under where (container coordinates).
    CView* getViewAt(const CPoint& where) const;
    /// The deepest view under a point in frame coordinates with the attribute.
    CView* getViewWithAttributeAt(const CPoint& frameWhere, int tag);

    void draw(CDrawContext* ctx) override;
    void drawRect(CDrawContext* ctx, const CRect& updateRect) override;
    bool isDirty() const override;
    void setDirty(bool dirty = true) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    long onKeyDown(VstKeyCode& key) override;
    long onKeyUp(VstKeyCode& key) override;

    CFrame* getOwnFrame() const { return frame_; }

protected:
    /// Draws the children that are dirty (all when force) into ctx, which has
    /// this container's origin at (ox, oy); returns the area drawn.
    CRect drawChildren(CDrawContext* ctx, int ox, int oy, bool force);
    void drawBackground(CDrawContext* ctx, const CRect& rect);

    std::vector<CView*> children_;
    CView* mouseDownView_ = nullptr;
    CColor backColor_ = kBlackCColor;
    CBitmap* background_ = nullptr;
    CFrame* frame_ = nullptr;
};
