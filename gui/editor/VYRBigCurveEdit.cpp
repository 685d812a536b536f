/*
 * Full-size editor for the interface's curves. It keeps a copy of each curve as x-to-value points,
 * edits the selected one through ACurvePane, and draws the other active curves dimly behind it.
 * Resize chooses the curve and its x range, then UpdateCurve reloads every copy from the
 * interface. UpdateParent samples the edited curve at points_ evenly spaced x values and hands the
 * buffer to SetCurve. A reload echo on the selected curve's index calls UpdateCurve again.
 */
#include "VYRBigCurveEdit.h"

#include "Vyr7391Interface.h"

namespace {
constexpr CColor kBackground{0, 0, 0, 255};
constexpr CColor kTrack{100, 100, 100, 0};
constexpr CColor kThumb{150, 150, 150, 0};
constexpr CColor kBright[VYRBigCurveEdit::kCurveCount] = {
    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
constexpr CColor kDim[VYRBigCurveEdit::kCurveCount] = {
    {150, 0, 0, 255}, {0, 100, 0, 255}, {0, 0, 100, 255}, {60, 60, 60, 255}};
constexpr unsigned char kOpaque = 255;
}  // namespace

VYRBigCurveEdit::VYRBigCurveEdit(Vyr7391Interface* ii, int width, int height)
    : ACurvePane(ii, width, height, 0.0f, 0.0f, kBackground, kTrack, kThumb)
    , vyr_(ii)
    , points_(ii->GetNbPointPerCurve())
    , buffer_(static_cast<std::size_t>(points_), 0.0f)
{
    setZoom(1.0f, 1.0f);
    if (GuiInterface* gi = ii->getGuiInterface())
        for (int c = 0; c < kCurveCount; ++c)
            gi->addParameterListener(kFirstCurveReload + c, this);
    setResolution(points_);
}

CColor VYRBigCurveEdit::brightColour(int curve)
{
    return kBright[curve & (kCurveCount - 1)];
}

CColor VYRBigCurveEdit::dimColour(int curve)
{
    return kDim[curve & (kCurveCount - 1)];
}

void VYRBigCurveEdit::Resize(float xMin, float xMax, float yMin, float yMax, int curve)
{
    current_ = curve;
    // The pane is hidden while its range changes, and the copies are rebuilt for the new range
    // before the history resets.
    Hide();
    xMin_ = xMin;
    spanX_ = xMax - xMin;
    ACurvePane::Resize(xMin, xMax, yMin, yMax);
    setZoom(1.0f, 1.0f);
    UpdateCurve();
    resetHistory();  // the loaded curve is the base state
}

void VYRBigCurveEdit::UpdateCurve()
{
    for (int c = 0; c < kCurveCount; ++c)
    {
        Curve& map = maps_[static_cast<std::size_t>(c)];
        map.clear();
        const float* data = vyr_->GetCurve(c);
        if (data == nullptr)
            continue;
        for (int j = 0; j < points_; ++j)
            SetValueAt(map, xMin_ + float(j) * spanX_ / float(points_), data[j]);
    }
    // The edited curve is overwritten by the fresh copy, which drops any edits not yet sent.
    if (validCurve(current_))
        editedCurve() = maps_[static_cast<std::size_t>(current_)];
    repaint();
}

void VYRBigCurveEdit::UpdateParent()
{
    if (!validCurve(current_))
        return;
    for (int j = 0; j < points_; ++j)
        buffer_[static_cast<std::size_t>(j)] = ValueAt(xMin_ + float(j) * spanX_ / float(points_));
    vyr_->SetCurve(current_, buffer_.data());
}

void VYRBigCurveEdit::Erase(float x, float y)
{
    // Flattens the swept points to 0 instead of removing them.
    const int a = indexOf(getAnchorX()), b = indexOf(x);
    // A sweep that stays within one index changes nothing and leaves the anchor where it is.
    if (a == b)
        return;
    Curve& curve = editedCurve();
    for (auto it = curve.lower_bound(std::min(a, b)); it != curve.end() && it->first < std::max(a, b); ++it)
        it->second = 0.0f;
    // The anchor moves to the pointer, so the next sweep starts where this one ended.
    setAnchor(x, y);
}

void VYRBigCurveEdit::setParameter(int index, float)
{
    // Only the selected curve's reload index triggers a refresh; the value itself is ignored.
    if (validCurve(current_) && index - kFirstCurveReload == current_)
        UpdateCurve();
}

void VYRBigCurveEdit::paint(CDrawContext* ctx, int px, int py)
{
    if (APanel* parent = getParentPanel())
    {
        CRect under(px, py, px + width, py + height);
        // The parent's background is painted under the pane first, fully opaque, before the pane
        // draws over it.
        parent->paintBack(ctx, under, CPoint(x, y), kOpaque);
    }
    ACurvePane::paint(ctx, px, py);
}

void VYRBigCurveEdit::_paint(float xLeft, float xRight, float yBottom, float yTop, int widthPx, int heightPx)
{
    SetBackColor(kBackground);
    ACurvePane::_paint(xLeft, xRight, yBottom, yTop, widthPx, heightPx);
}

void VYRBigCurveEdit::_paintPoints(float, float xRight)
{
    // The other running curves, dim, straight from point to point.
    for (int c = 0; c < kCurveCount; ++c)
    {
        const Curve& map = maps_[static_cast<std::size_t>(c)];
        // Skips the selected curve, empty copies and curves the interface reports as not running.
        if (c == current_ || map.empty() || !vyr_->GetTrackingActif(c))
            continue;
        SetForeColor(kDim[c]);
        auto it = map.begin();
        MoveTo(xOf(it->first), it->second);
        for (++it; it != map.end(); ++it)
            LineTo(xOf(it->first), it->second);
    }
    const Curve& curve = getCurve();
    if (curve.empty())
        return;
    // When no valid curve is selected, the first bright colour is used.
    const CColor bright = validCurve(current_) ? kBright[current_] : kBright[0];
    MoveTo(xOf(curve.begin()->first), curve.begin()->second);
    for (const auto& [key, value] : curve)
    {
        SetForeColor(isLit(key) ? highlightColour() : bright);
        LineTo(xOf(key), value);
    }
    // Extends the line to the right edge at the curve's value there, because the last point lies
    // short of that edge.
    LineTo(xRight, ValueAt(xRight));
}
