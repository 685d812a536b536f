// A two-dimensional plot component: maps a rectangle of real coordinates onto
// its pixel area, with optional scroll bars (the last part of each is a zoom
// zone), linked panes that follow its scroll and zoom, and an optional tool
// menu on the right button. Subclasses draw and take the mouse in real
// coordinates only.
//
// Threads: the toolkit's thread only.
#pragma once

#include "AComponent.h"
#include "Menu.h"

#include <vector>

class ScrollablePane : public AComponent, public CControlListener
{
public:
    /// Share of each bar that is zoom zone after construction.
    static constexpr float kDefaultZoomZone = 0.2f;

    ScrollablePane(InstrumentInterface* ii, int width, int height, float xMin, float xMax, float yMin, float yMax,
                   float horizontalBarHeight, float verticalBarWidth, CColor background, CColor track, CColor thumb,
                   CColor spare, CColor zoomMarker, CColor corner);
    ~ScrollablePane() override;

    void Resize(int width, int height, float xMin, float xMax, float yMin, float yMax, float horizontalBarHeight,
                float verticalBarWidth);
    virtual void Resize(float xMin, float xMax, float yMin, float yMax);
    void valueChanged(CControl* control) override;

    // ---- AComponent overrides (pane pixels, origin at the plot's corner)
    void setBounds(int x, int y, int width, int height) override;
    void paint(CDrawContext* ctx, int x, int y) override;
    void paint(CDrawContext* ctx, int x, int y, CRect& clip) override;
    bool mouseMoved(int px, int py) override;
    bool mouseDragged(int px, int py) override;
    bool mousePressed(int px, int py, int buttons) override;
    bool mouseReleased(int px, int py) override;

    void Subscribe(ScrollablePane* pane) { linked_.push_back(pane); }
    void UnSubscribe(ScrollablePane* pane);
    void SendMessages(ScrollablePane* sender);
    void ShowMenu(int px, int py);

    // ---- queries in pane pixels
    void screen_to_real(float px, float py, float& x, float& y) const;
    /// Screen point of (x, y), including the pane's absolute position.
    CPoint real_to_screen(float x, float y);
    int GetHorThumbWidth() const;
    int GetVertThumbWidth() const;
    bool PointOnHorZoomZone(float px, float py) const;
    bool PointOnVertZoomZone(float px, float py) const;
    float HorZoom(float px) const;
    float VertZoom(float py) const;
    bool PointOnHorizontalScrollThumb(float px, float py) const;
    bool PointOnHorizontalScrollBar(float px, float py) const;
    float HorScroll(float offset) const;
    bool PointOnVerticalScrollThumb(float px, float py) const;
    bool PointOnVerticalScrollBar(float px, float py) const;
    float VertScroll(float offset) const;
    bool PointInScreen(float px, float py) const;
    void Constrain(int& px, int& py) const;

    // ---- scroll and zoom state (subclasses and linked panes set them)
    float getScrollX() const { return sx_; }
    float getScrollY() const { return sy_; }
    float getZoomX() const { return zx_; }
    float getZoomY() const { return zy_; }
    void setScroll(float sx, float sy)
    {
        sx_ = sx;
        sy_ = sy;
    }
    void setZoom(float zx, float zy)
    {
        zx_ = zx;
        zy_ = zy;
    }
    void setZoomZones(float fx, float fy)
    {
        fx_ = fx;
        fy_ = fy;
    }
    float getPlotWidth() const { return w_; }
    float getPlotHeight() const { return h_; }
    void setToolMenu(COptionMenu* menu) { menu_ = menu; }

protected:
    virtual void _paint(float xLeft, float xRight, float yBottom, float yTop, int widthPx, int heightPx) = 0;
    virtual bool _mousePressed(float x, float y, int buttons) = 0;
    virtual bool _mouseReleased(float x, float y) = 0;
    virtual bool _mouseMoved(float x, float y) = 0;
    virtual bool _mouseDragged(float x, float y) = 0;
    virtual void _menuPressed(long index) {}

    // ---- drawing in real coordinates, valid during a paint call
    void MoveTo(float x, float y);
    void LineTo(float x, float y);
    void DrawLine(float x1, float y1, float x2, float y2);
    void DrawPoint(float x, float y);
    void DrawRect(float x1, float y1, float x2, float y2, bool filled);
    void DrawPoly(const float* points, int count, bool filled);
    void DrawCircle(float x, float y, int radius, bool filled);
    void DrawText(float x, float y, const char* text);
    void FloodFill(float, float) {}
    void SetDrawMode(CDrawMode mode) { ctx_->setDrawMode(mode); }
    void SetForeColor(const CColor& c) { ctx_->setFrameColor(c); }
    void SetBackColor(const CColor& c) { ctx_->setFillColor(c); }
    void SetFontColor(const CColor& c) { ctx_->setFontColor(c); }
    void SetLineWidth(int width) { ctx_->setLineWidth(width); }
    void SetLineStyle(CLineStyle style) { ctx_->setLineStyle(style); }

    CDrawContext* ctx_ = nullptr;

private:
    void setGeometry(float xMin, float xMax, float yMin, float yMax, float hb, float wb);
    void resetGesture();
    float visibleX() const;
    float visibleY() const;
    float horTrack() const { return (1.0f - fx_) * w_; }
    float vertTrack() const { return (1.0f - fy_) * h_; }
    /// Takes sx/zx (sy/zy) from source when the plot widths (heights) match.
    void follow(ScrollablePane* source);

    float xMin_ = 0, xMax_ = 1, yMin_ = 0, yMax_ = 1, spanX_ = 1, spanY_ = 1;
    float w_ = 0, h_ = 0, wb_ = 0, hb_ = 0;
    float fx_ = kDefaultZoomZone, fy_ = kDefaultZoomZone;
    float zx_ = 0, zy_ = 0, sx_ = 0, sy_ = 0.5f;
    CColor background_, track_, thumb_, spare_, zoomMarker_, corner_;
    COptionMenu* menu_ = nullptr;
    std::vector<ScrollablePane*> linked_;

    bool held_ = false, pressInPlot_ = false, menuShown_ = false;
    bool hZoomDrag_ = false, vZoomDrag_ = false, hThumbDrag_ = false, vThumbDrag_ = false;
    int grab_ = 0;
};
