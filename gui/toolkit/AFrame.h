// The one control through which the component tree meets the editor window:
// it keeps a double buffer the size of the root panel, repaints only stale
// components into it, copies the visible part to the window, turns the
// window's mouse calls into presses, drags and releases of the tree, polls
// the pointer for hovers, scrolls the panel vertically and places option
// menus over it.
//
// Scrolling: the offset always stays within [0, max(0, panel height -
// visible height)], the visible height being the smaller of the control's
// height and the view height, so the copy never reads outside the buffer.
//
// Threads: the toolkit's thread only.
#pragma once

#include "AComponent.h"
#include "Controls.h"
#include "Frame.h"
#include "View.h"

#include <memory>
#include <set>

class AFrame : public CControl, public CControlListener
{
public:
    /// Pixels scrolled per unit of wheel distance.
    static constexpr int kWheelStep = 30;
    /// Edge band (pixels) that scrolls while a component asked for it, and
    /// the pixels each move scrolls.
    static constexpr int kAutoScrollBand = 19;
    static constexpr int kAutoScrollStep = 10;

    AFrame(CRect& size, CControlListener* listener, int tag, CBitmap* background, CPoint& origin, CFrame* windowFrame,
           InstrumentInterface* ii, GuiInterface* gi);
    ~AFrame() override;

    // ---- view and control overrides
    void draw(CDrawContext* ctx) override;
    void setDirty(bool dirty = true) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    long onKeyDown(VstKeyCode& key) override { return keyDown(key) ? 1 : -1; }
    long onKeyUp(VstKeyCode& key) override { return keyUp(key) ? 1 : -1; }
    virtual CView* newCopy() { return nullptr; }

    // ---- the frame's own
    virtual void idle(int x, int y);
    virtual void idlevst(int x, int y);
    void valueChanged(CControl* control) override {}
    virtual bool keyDown(VstKeyCode& key);
    virtual bool keyUp(VstKeyCode& key);
    virtual bool onWheel(CDrawContext* ctx, const CPoint& where, float distance);
    long controlModifierClicked(CDrawContext* ctx, CControl* control, long button) override { return 1; }

    void setContentPanel(APanel* panel);
    APanel* getContentPanel() const { return content_; }
    void setFrame(CFrame* frame) { windowFrame_ = frame; }
    CFrame* getFrame() const { return windowFrame_; }
    void enableScroll(bool on);
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setAutoScroll(bool on) { autoScroll_ = on; }
    bool getAutoScroll() const { return autoScroll_; }
    void setScrollOffset(int offset);
    int getScrollOffset() const { return scrollOffset_; }
    void getViewRect(CRect& rect) const;
    int getOffsetX() const { return origin_.h + size.left; }
    int getOffsetY() const { return origin_.v + size.top; }
    void setHeight(int h) { size.bottom = size.top + h; }
    bool setSize(int w, int h);
    void setCurrentPosition(int x, int y);
    void showMenu(COptionMenu* menu);
    void hideMenu(bool forget);
    bool menuIsShowing() const { return false; }
    COptionMenu* getShownMenu() const { return shownMenu_; }
    void close();
    void addVstView(CView* view) { nativeViews_.insert(view); }
    void removeVstView(CView* view) { nativeViews_.erase(view); }
    void showTextEdit(CTextEdit* edit);
    bool resize(int w, int h, int scroll);
    void trackMouse(int x, int y);
    bool hasOffscreen() const { return offscreen_ != nullptr; }
    bool isMouseDown() const { return mouseDown_; }

private:
    CPoint toPanel(const CPoint& window) const;
    int clampScroll(int offset) const;
    void copyExclude(CDrawContext* ctx, const CRect& destination, const CRect& excluded, const CPoint& source);

    int scrollOffset_ = 0;
    bool autoScroll_ = false;
    bool scrollEnabled_ = false;
    CFrame* windowFrame_;
    COptionMenu* shownMenu_ = nullptr;
    APanel* content_ = nullptr;
    std::unique_ptr<COffscreenContext> offscreen_;
    std::set<CView*> nativeViews_;
    int lastX_ = 0, lastY_ = 0;
    bool mouseDown_ = false;
    CPoint origin_;
    int viewWidth_;
    int viewHeight_;
    bool doubleBuffering_ = true;
    GuiInterface* gui_;
    InstrumentInterface* instrument_;
    bool resizing_ = false;
    CPoint pressPoint_;
    long pressButtons_ = 0;
    int dragStartOffset_ = 0;
    int dragStartY_ = 0;
    bool pressConsumed_ = false;
    bool cursorHidden_ = false;
};
