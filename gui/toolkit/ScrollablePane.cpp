/*
 * Maps a rectangle of real coordinates onto a plot area in pixels and surrounds it with optional
 * scroll bars whose far end is a zoom zone. Mouse events are first tested against the zoom zones
 * and bars. Those gestures change the scroll fractions sx_/sy_ (0..1) and the zoom values zx_/zy_
 * (0..1), then push them to linked panes through SendMessages and follow. Other events are turned
 * into real coordinates by screen_to_real and passed to the subclass hooks. paint stores the draw
 * context in ctx_, lets _paint draw through the real-coordinate helpers, then draws the bars over
 * it.
 */
#include "ScrollablePane.h"

#include "AFrame.h"
#include "Fonts.h"

#include <algorithm>
#include <cmath>

namespace {

// The bar colours every pane uses for the zoom zones' outline.
constexpr CColor kZoneFill{100, 100, 100, 0};
constexpr CColor kZoneFrame{255, 255, 255, 255};
// Background colour that asks the containing panel to paint behind the pane.
constexpr CColor kPanelBackground{255, 255, 255, 0};
// Length in pixels, along the bar, of the zoom marker drawn inside a zoom zone.
constexpr float kMarkerLength = 10.0f;
// Auto-scroll while dragging beyond the plot: one step per this many pixels
// of distance, at most kMaxScrollStep pixels per drag event.
constexpr float kScrollDistancePerStep = 10.0f;
constexpr float kMaxScrollStep = 3.0f;
// Half-height of the text box DrawText centres its string in.
constexpr int kTextHalfHeight = 6;

float clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

/// Share of an axis of span s that zoom z shows: one real unit at zoom 0, the
/// whole span at zoom 1; a span of 1 or less is always shown whole.
float visibleFraction(float span, float zoom)
{
    // Worked example: span 10 at zoom 0 gives (9*0+1)/10 = 0.1, one real unit; zoom 0.5 gives
    // (4.5+1)/10 = 0.55; zoom 1 gives 1.
    if (span <= 1.0f)
        return 1.0f;
    return ((span - 1.0f) * zoom + 1.0f) / span;
}

float autoScrollStep(float distance)
{
    // A pointer 5 pixels past the edge steps 5/10+1 = 1.5 pixels; one 25 pixels past would step
    // 3.5, which is capped at 3.
    return std::min(kMaxScrollStep, distance / kScrollDistancePerStep + 1.0f);
}

bool sameColour(const CColor& a, const CColor& b)
{
    // Compares all four channels, alpha included, so the background sentinel only matches exactly.
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

}  // namespace

ScrollablePane::ScrollablePane(InstrumentInterface*, int width, int height, float xMin, float xMax, float yMin,
                               float yMax, float horizontalBarHeight, float verticalBarWidth, CColor background,
                               CColor track, CColor thumb, CColor spare, CColor zoomMarker, CColor corner)
    : background_(background)
    , track_(track)
    , thumb_(thumb)
    , spare_(spare)
    , zoomMarker_(zoomMarker)
    , corner_(corner)
{
    // Sets the real range, plot size and start gesture state; zoom keeps its member defaults of 0,
    // so one real unit shows per axis at first.
    Resize(width, height, xMin, xMax, yMin, yMax, horizontalBarHeight, verticalBarWidth);
}

ScrollablePane::~ScrollablePane() = default;

void ScrollablePane::setGeometry(float xMin, float xMax, float yMin, float yMax, float hb, float wb)
{
    xMin_ = xMin;
    xMax_ = xMax;
    yMin_ = yMin;
    yMax_ = yMax;
    spanX_ = xMax - xMin;
    spanY_ = yMax - yMin;
    hb_ = hb;
    wb_ = wb;
}

// Scroll starts at the left edge horizontally and the middle vertically; zoom values and zoom-zone
// shares are not touched, so they survive a resize.
void ScrollablePane::resetGesture()
{
    sx_ = 0.0f;
    sy_ = 0.5f;
    held_ = pressInPlot_ = menuShown_ = false;
    hZoomDrag_ = vZoomDrag_ = hThumbDrag_ = vThumbDrag_ = false;
}

void ScrollablePane::Resize(int width, int height, float xMin, float xMax, float yMin, float yMax,
                            float horizontalBarHeight, float verticalBarWidth)
{
    setGeometry(xMin, xMax, yMin, yMax, horizontalBarHeight, verticalBarWidth);
    // The plot area excludes the bars: a bar size of 0 leaves no bar and gives the plot the whole
    // width or height.
    w_ = float(width) - verticalBarWidth;
    h_ = float(height) - horizontalBarHeight;
    resetGesture();
    // Keeps the current position and only changes the size.
    AComponent::setBounds(x, y, width, height);
}

void ScrollablePane::Resize(float xMin, float xMax, float yMin, float yMax)
{
    const float wb = std::trunc(wb_), hb = std::trunc(hb_);
    // Keeps the current outer size and bar sizes in whole pixels and changes only the real range;
    // scroll and gesture state are reset and the pane repaints.
    w_ = float(int(wb_ + w_) - int(wb_));
    h_ = float(int(hb_ + h_) - int(hb_));
    setGeometry(xMin, xMax, yMin, yMax, hb, wb);
    resetGesture();
    AComponent::setBounds(x, y, int(wb_ + w_), int(hb_ + h_));
    repaint();
}

void ScrollablePane::setBounds(int px, int py, int w, int h)
{
    // Every bounds change recomputes the plot size from the outer size minus the bar sizes.
    w_ = float(w) - wb_;
    h_ = float(h) - hb_;
    AComponent::setBounds(px, py, w, h);
}

void ScrollablePane::valueChanged(CControl* control)
{
    // Only changes from the tool menu are forwarded, with the index of the chosen entry.
    if (menu_ != nullptr && control == menu_)
        _menuPressed(menu_->getCurrent());
}

void ScrollablePane::UnSubscribe(ScrollablePane* pane)
{
    // Only the first occurrence is removed, so a pane subscribed twice stays linked once.
    auto it = std::find(linked_.begin(), linked_.end(), pane);
    if (it != linked_.end())
        linked_.erase(it);
}

void ScrollablePane::follow(ScrollablePane* source)
{
    // An axis is copied only when the plot lengths match, because scroll and zoom fractions mean
    // different pixels on different lengths. The inequality test ends the propagation: once a pane
    // echoes the values back, they are already equal and nothing is sent again.
    if (w_ == source->w_ && (sx_ != source->sx_ || zx_ != source->zx_))
    {
        sx_ = source->sx_;
        zx_ = source->zx_;
        SendMessages(source);
        repaint();
    }
    if (h_ == source->h_ && (sy_ != source->sy_ || zy_ != source->zy_))
    {
        sy_ = source->sy_;
        zy_ = source->zy_;
        SendMessages(source);
        repaint();
    }
}

void ScrollablePane::SendMessages(ScrollablePane* sender)
{
    // The list may not change while panes follow each other; index it so a
    // pane that appears twice is visited twice and finds the values equal.
    for (std::size_t i = 0; i < linked_.size(); ++i)
        if (linked_[i] != sender)
            linked_[i]->follow(this);
}

void ScrollablePane::ShowMenu(int px, int py)
{
    // Without a tool menu the right button falls through to the subclass as an ordinary press.
    if (menu_ == nullptr)
        return;
    // The frame places menus given in root-panel coordinates.
    const int ax = getAbsolutePosX(false) + px, ay = getAbsolutePosY(false) + py;
    // A zero-size rectangle at the click point anchors the menu there.
    menu_->setViewSize(CRect(ax, ay, ax, ay));
    if (AFrame* f = getFrame())
        f->showMenu(menu_);
    // Makes the next mouseReleased swallow the release that closes the menu.
    menuShown_ = true;
}

// ---- mapping

float ScrollablePane::visibleX() const
{
    return visibleFraction(spanX_, zx_);
}
float ScrollablePane::visibleY() const
{
    return visibleFraction(spanY_, zy_);
}

void ScrollablePane::screen_to_real(float px, float py, float& rx, float& ry) const
{
    const float vx = visibleX(), vy = visibleY();
    // Example: w_ 200, range 0..10, zoom 0 (vx 0.1) and sx 0.5 map px 0 to (0+0.9*200*0.5)/200*10
    // = 4.5 and px 200 to 5.5, so the visible unit is centred. y is flipped so that pixel row 0 is
    // yMax_.
    rx = (vx * px + (1.0f - vx) * w_ * sx_) / w_ * spanX_ + xMin_;
    ry = yMax_ - (vy * py + (1.0f - vy) * h_ * sy_) / h_ * spanY_;
}

CPoint ScrollablePane::real_to_screen(float rx, float ry)
{
    const float vx = visibleX(), vy = visibleY();
    // Inverse of screen_to_real, but over w_-1 (h_-1) pixels so that the far edge of the range
    // lands on the last pixel; the +0.5 rounds before conversion to int.
    const float px = ((w_ - 1.0f) * (rx - xMin_) / spanX_ - (1.0f - vx) * w_ * sx_) / vx + 0.5f;
    const float py = ((h_ - 1.0f) * (yMax_ - ry) / spanY_ - (1.0f - vy) * h_ * sy_) / vy + 0.5f;
    return CPoint(int(px + float(getAbsolutePosX(false))), int(py + float(getAbsolutePosY(false))));
}

int ScrollablePane::GetHorThumbWidth() const
{
    // The thumb takes the visible share of the track: with share 0.55 and a 240-pixel track it is
    // 132 pixels long.
    return int(visibleX() * horTrack());
}
int ScrollablePane::GetVertThumbWidth() const
{
    return int(visibleY() * vertTrack());
}

bool ScrollablePane::PointOnHorZoomZone(float px, float py) const
{
    // The zone runs from the track's end to the pane's right edge, so it also covers the corner
    // square.
    return py >= h_ && py < h_ + hb_ && px >= horTrack() && px < w_ + wb_;
}

bool ScrollablePane::PointOnVertZoomZone(float px, float py) const
{
    return px >= w_ && px < w_ + wb_ && py >= vertTrack() && py < h_ + hb_;
}

float ScrollablePane::HorZoom(float px) const
{
    // With w_ 300 and zoom-zone share 0.2 the zone is 240..300, so px 270 gives zoom 0.5; a zone
    // of no width yields full zoom-out.
    const float zone = w_ - horTrack();
    return zone > 0.0f ? clamp01((px - horTrack()) / zone) : 1.0f;
}

float ScrollablePane::VertZoom(float py) const
{
    const float zone = h_ - vertTrack();
    return zone > 0.0f ? clamp01((py - vertTrack()) / zone) : 1.0f;
}

bool ScrollablePane::PointOnHorizontalScrollBar(float px, float py) const
{
    return py >= h_ && py < h_ + hb_ && px >= 0.0f && px < horTrack();
}

bool ScrollablePane::PointOnHorizontalScrollThumb(float px, float py) const
{
    const int length = GetHorThumbWidth();
    // Thumb start is truncated to an int exactly as paint does, so the hit test matches the drawn
    // thumb.
    const int start = int((horTrack() - float(length)) * sx_);
    return PointOnHorizontalScrollBar(px, py) && px >= float(start) && px < float(start + length);
}

float ScrollablePane::HorScroll(float offset) const
{
    // The room is the track length minus the thumb; with nothing to scroll the result is 0.
    const float room = horTrack() - float(GetHorThumbWidth());
    return room > 0.0f ? clamp01(offset / room) : 0.0f;
}

bool ScrollablePane::PointOnVerticalScrollBar(float px, float py) const
{
    return px >= w_ && px < w_ + wb_ && py >= 0.0f && py < vertTrack();
}

bool ScrollablePane::PointOnVerticalScrollThumb(float px, float py) const
{
    const int length = GetVertThumbWidth();
    const int start = int((vertTrack() - float(length)) * sy_);
    return PointOnVerticalScrollBar(px, py) && py >= float(start) && py < float(start + length);
}

float ScrollablePane::VertScroll(float offset) const
{
    const float room = vertTrack() - float(GetVertThumbWidth());
    return room > 0.0f ? clamp01(offset / room) : 0.0f;
}

bool ScrollablePane::PointInScreen(float px, float py) const
{
    return px >= 0.0f && py >= 0.0f && px < w_ && py < h_;
}

void ScrollablePane::Constrain(int& px, int& py) const
{
    // Clamps to the last plot pixel, e.g. 0..199 for w_ 200.
    px = std::min(std::max(px, 0), int(w_) - 1);
    py = std::min(std::max(py, 0), int(h_) - 1);
}

// ---- mouse

bool ScrollablePane::mousePressed(int px, int py, int buttons)
{
    held_ = true;
    const float fx = float(px), fy = float(py);
    bool bar = true;
    // A press in the corner square lies in both zoom zones; testing the horizontal one first gives
    // it the press.
    if (PointOnHorZoomZone(fx, fy))
    {
        zx_ = HorZoom(fx);
        hZoomDrag_ = true;
    }
    else if (PointOnVertZoomZone(fx, fy))
    {
        zy_ = VertZoom(fy);
        vZoomDrag_ = true;
    }
    else if (PointOnHorizontalScrollBar(fx, fy))
    {
        const int length = GetHorThumbWidth();
        if (!PointOnHorizontalScrollThumb(fx, fy))
            sx_ = HorScroll(float(px - length / 2));
        // grab_ is the pointer's offset into the thumb (66 in that example), so the drag keeps the
        // same grip point under the pointer.
        grab_ = int(fx - sx_ * (horTrack() - float(length)));
        hThumbDrag_ = true;
    }
    else if (PointOnVerticalScrollBar(fx, fy))
    {
        const int length = GetVertThumbWidth();
        if (!PointOnVerticalScrollThumb(fx, fy))
            sy_ = VertScroll(float(py - length / 2));
        grab_ = int(fy - sy_ * (vertTrack() - float(length)));
        vThumbDrag_ = true;
    }
    else
        bar = false;

    if (bar)
    {
        SendMessages(this);
        repaint();
        return true;
    }
    // A press outside the plot that hit no bar is consumed without reaching the subclass.
    if (!PointInScreen(fx, fy))
        return true;
    if (buttons == kRButton && menu_ != nullptr)
    {
        // Clearing held_ makes drags while the menu is open do nothing.
        held_ = false;
        ShowMenu(px, py);
        return true;
    }
    float rx = 0, ry = 0;
    screen_to_real(fx, fy, rx, ry);
    pressInPlot_ = true;
    if (_mousePressed(rx, ry, buttons))
        repaint();
    return true;
}

bool ScrollablePane::mouseDragged(int px, int py)
{
    if (!held_)
        return false;
    if (hZoomDrag_ || vZoomDrag_ || hThumbDrag_ || vThumbDrag_)
    {
        // Only one flag is set per gesture, so the first true branch is the active gesture.
        if (hZoomDrag_)
            zx_ = HorZoom(float(px));
        else if (vZoomDrag_)
            zy_ = VertZoom(float(py));
        else if (hThumbDrag_)
            sx_ = HorScroll(float(px - grab_));
        else
            sy_ = VertScroll(float(py - grab_));
        SendMessages(this);
        repaint();
        return true;
    }

    bool scrolled = true;
    const float fx = float(px), fy = float(py);
    // Dragging past the plot scrolls one axis per event, x before y, faster the farther the
    // pointer is. The step is in pixels and divided by the plot length to get a fraction: 3 pixels
    // on a 300-pixel plot add 0.01.
    if (fx >= w_)
        sx_ = std::min(1.0f, sx_ + autoScrollStep(fx - w_) / w_);
    else if (px < 0)
        sx_ = std::max(0.0f, sx_ - autoScrollStep(-fx) / w_);
    else if (fy >= h_)
        sy_ = std::min(1.0f, sy_ + autoScrollStep(fy - h_) / h_);
    else if (py < 0)
        sy_ = std::max(0.0f, sy_ - autoScrollStep(-fy) / h_);
    else
        scrolled = false;
    if (scrolled)
    {
        // Every out-of-plot position takes a scroll branch, so after this the point always lies on
        // the plot and the subclass receives coordinates at the visible edge. The pane also
        // repaints and notifies when the scroll was already at its limit.
        Constrain(px, py);
        SendMessages(this);
    }
    bool changed = scrolled;
    if (pressInPlot_)
    {
        float rx = 0, ry = 0;
        screen_to_real(float(px), float(py), rx, ry);
        changed = _mouseDragged(rx, ry) || changed;
    }
    if (changed)
        repaint();
    return true;
}

bool ScrollablePane::mouseReleased(int px, int py)
{
    // The release that closes the tool menu is not passed to the subclass.
    if (menuShown_)
    {
        menuShown_ = false;
        return true;
    }
    held_ = false;
    Constrain(px, py);
    float rx = 0, ry = 0;
    screen_to_real(float(px), float(py), rx, ry);
    // The subclass hears every release, including those that ended bar gestures or began outside
    // the plot; gesture flags are cleared only after it returns.
    const bool changed = _mouseReleased(rx, ry);
    hZoomDrag_ = vZoomDrag_ = hThumbDrag_ = vThumbDrag_ = pressInPlot_ = false;
    if (changed)
        repaint();
    return true;
}

bool ScrollablePane::mouseMoved(int px, int py)
{
    float rx = 0, ry = 0;
    // The point is not clamped, so the subclass can receive coordinates outside the visible range,
    // for example over the bars.
    screen_to_real(float(px), float(py), rx, ry);
    if (_mouseMoved(rx, ry))
        repaint();
    return true;
}

// ---- paint

void ScrollablePane::paint(CDrawContext* ctx, int px, int py)
{
    CRect whole(px, py, px + width, py + height);
    paint(ctx, px, py, whole);
}

void ScrollablePane::paint(CDrawContext* ctx, int px, int py, CRect& updateRect)
{
    // The helpers below draw through ctx_, so it has to be set before _paint runs.
    ctx_ = ctx;
    CRect saved;
    ctx->getClipRect(saved);
    CRect plot(px, py, px + int(w_), py + int(h_));
    CRect area = plot;
    area.bound(updateRect);
    if (area.isEmpty())
        area = CRect(px, py, px, py);
    ctx->setClipRect(area);

    if (sameColour(background_, kPanelBackground))
    {
        if (!area.isEmpty())
            if (APanel* parent = getParentPanel())
                parent->paintBack(ctx, area, CPoint(x + area.left - px, y + area.top - py), 255);
    }
    else if (!area.isEmpty())
    {
        ctx->setFillColor(background_);
        ctx->setFrameColor(background_);
        ctx->drawRect(CRect(area.left, area.top, area.right - 1, area.bottom - 1), kDrawFilledAndStroked);
    }

    float xLeft = 0, xRight = 0, yTop = 0, yBottom = 0;
    // The real extents of the visible window come from the plot's two corners, passed to _paint as
    // left, right, bottom, top.
    screen_to_real(0.0f, 0.0f, xLeft, yTop);
    screen_to_real(w_, h_, xRight, yBottom);
    _paint(xLeft, xRight, yBottom, yTop, int(w_), int(h_));

    // The saved clip is restored so the bars outside the plot can be drawn; each later box covers
    // the earlier ones in this order: zone, marker, track, thumb, corner.
    ctx->setClipRect(saved);
    ctx->setFillColor(kZoneFill);
    ctx->setFrameColor(kZoneFrame);
    auto box = [&](float l, float t, float r, float b) {
        ctx->drawRect(CRect(int(l), int(t), int(r), int(b)), kDrawFilledAndStroked);
    };
    const float X = float(px), Y = float(py);
    const float T = horTrack(), Tv = vertTrack();
    const bool hBar = hb_ != 0.0f, vBar = wb_ != 0.0f;
    if (hBar && fx_ != 0.0f)
        box(X + T, Y + h_, X + w_ - 1, Y + h_ + hb_ - 1);
    if (vBar && fy_ != 0.0f)
        box(X + w_, Y + Tv, X + w_ + wb_ - 1, Y + h_ - 1);

    ctx->setFillColor(zoomMarker_);
    if (hBar && fx_ != 0.0f)
    {
        // Example: w_ 300, share 0.2 gives t 50; zoom 0 puts the marker at 240, the track's end,
        // and zoom 1 at 290, ending on the plot's last pixel.
        const int t = int(fx_ * w_ - kMarkerLength);
        const int m = int(zx_ * float(t) + (w_ - float(t)) - kMarkerLength);
        box(X + float(m), Y + h_, X + float(m) + kMarkerLength - 1, Y + h_ + hb_ - 1);
    }
    if (vBar && fy_ != 0.0f)
    {
        const int t = int(fy_ * h_ - kMarkerLength);
        const int m = int(zy_ * float(t) + (h_ - float(t)) - kMarkerLength);
        box(X + w_, Y + float(m), X + w_ + wb_ - 1, Y + float(m) + kMarkerLength - 1);
    }

    ctx->setFillColor(track_);
    ctx->setFrameColor(track_);
    if (hBar)
        box(X, Y + h_, X + T - 1, Y + h_ + hb_ - 1);
    if (vBar)
        box(X + w_, Y, X + w_ + wb_ - 1, Y + Tv - 1);

    ctx->setFillColor(thumb_);
    if (hBar)
    {
        const float length = float(GetHorThumbWidth());
        // Same truncated start as the hit test in PointOnHorizontalScrollThumb.
        const float s = float(int((T - length) * sx_));
        box(X + s, Y + h_, X + s + length - 1, Y + h_ + hb_ - 1);
    }
    if (vBar)
    {
        const float length = float(GetVertThumbWidth());
        const float s = float(int((Tv - length) * sy_));
        box(X + w_, Y + s, X + w_ + wb_ - 1, Y + s + length - 1);
    }

    if (hBar && vBar)
    {
        ctx->setFillColor(corner_);
        ctx->setFrameColor(corner_);
        box(X + w_, Y + h_, X + w_ + wb_ - 1, Y + h_ + hb_ - 1);
    }
    setUpToDate(true);
}

// ---- drawing in real coordinates

void ScrollablePane::MoveTo(float rx, float ry)
{
    ctx_->moveTo(real_to_screen(rx, ry));
}

void ScrollablePane::LineTo(float rx, float ry)
{
    ctx_->lineTo(real_to_screen(rx, ry));
}

void ScrollablePane::DrawLine(float x1, float y1, float x2, float y2)
{
    MoveTo(x1, y1);
    LineTo(x2, y2);
}

void ScrollablePane::DrawPoint(float rx, float ry)
{
    ctx_->drawPoint(real_to_screen(rx, ry), ctx_->getFrameColor());
}

void ScrollablePane::DrawRect(float x1, float y1, float x2, float y2, bool filled)
{
    const CPoint a = real_to_screen(x1, y1), b = real_to_screen(x2, y2);
    CRect r(a.h, a.v, b.h, b.v);
    r.normalize();
    ctx_->drawRect(r, filled ? kDrawFilledAndStroked : kDrawStroked);
    // Every rectangle is stroked, whether filled or not.
    ctx_->drawRect(r, kDrawStroked);
}

void ScrollablePane::DrawPoly(const float* points, int count, bool filled)
{
    std::vector<CPoint> screen;
    screen.reserve(std::size_t(std::max(count, 0)));
    // points holds count interleaved x, y pairs; a negative count reserves nothing and converts no
    // pairs.
    for (int i = 0; i < count; ++i)
        screen.push_back(real_to_screen(points[2 * i], points[2 * i + 1]));
    ctx_->drawPolygon(screen.data(), count, filled ? kDrawFilledAndStroked : kDrawStroked);
}

void ScrollablePane::DrawCircle(float rx, float ry, int radius, bool filled)
{
    const CPoint p = real_to_screen(rx, ry);
    // The box spans radius-1 pixels on each side of the centre.
    const CRect r(p.h - radius + 1, p.v - radius + 1, p.h + radius - 1, p.v + radius - 1);
    ctx_->drawEllipse(r, filled ? kDrawFilledAndStroked : kDrawStroked);
}

void ScrollablePane::DrawText(float rx, float ry, const char* text)
{
    const CPoint p = real_to_screen(rx, ry);
    ctx_->setFont(kNormalFontSmall);
    // The box starts at the point, is exactly the string's width and is 12 pixels tall, so centred
    // text begins at the point and is vertically centred on it.
    const CRect r(p.h, p.v - kTextHalfHeight, p.h + ctx_->getStringWidth(text), p.v + kTextHalfHeight);
    ctx_->drawString(text, r, false, kCenterText);
}
