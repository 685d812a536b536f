/*
 * Draws, for each running tracking generator, the stretch of its curve the generator passed
 * recently, fading with age. The constructor loads all four curves and subscribes to their reload
 * echoes, which setParameter copies into values_. idle calls AgeCurve, which raises every age and
 * zeroes the ages of the points swept since the previous tick, and then repaints. _paint turns
 * each point's age into a colour between the curve's bright colour and the background, and draws
 * only the fresh stretches. previous_ carries each generator's last clamped position from one tick
 * to the next.
 */
#include "VYRSmallCurveView.h"

#include "Vyr7391Interface.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr CColor kBackground{0, 0, 0, 255};
constexpr CColor kTrack{75, 75, 75, 0};
constexpr CColor kThumb{175, 175, 175, 0};
constexpr CColor kSpare{125, 125, 125, 0};
constexpr CColor kZoomMarker{200, 200, 200, 0};
constexpr CColor kCorner{0, 0, 0, 255};
constexpr CColor kBright[VYRSmallCurveView::kCurveCount] = {
    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
/// The panel's picture veils the curves at this alpha.
constexpr unsigned char kVeilAlpha = 60;
constexpr float kRange = 1.0f;
/// A reported position beyond this carries a direction (+100 up, -100 down).
constexpr float kDirectionThreshold = 50.0f;
// Taken off a position beyond the threshold to bring it back near -1..1; for example 100.4 becomes
// 0.4, moving up.
constexpr float kDirectionOffset = 100.0f;
/// Fading: r = 1 - (1 - e^(-kFade * a / kFaded)) / (1 - e^(-kFade)); points
/// with r at most kVisible are not drawn.
constexpr float kFade = 20.0f;
// With kFade 20 and kFaded 100, age 11 gives r of about 0.11 and is drawn, while age 12 gives
// about 0.09 and is not, so a passed point shows for about twelve idle ticks.
constexpr float kVisible = 0.1f;
}  // namespace

// Blends each channel linearly from bright at t 0 to background at t 1, truncating the step; for
// example bright 255 over background 0 at t 0.25 gives 255 - int(63.75) = 192.
CColor GetAgedCColor(const CColor& background, const CColor& bright, float t)
{
    auto channel = [t](unsigned char b, unsigned char bg) {
        return static_cast<unsigned char>(int(b) - int(float(int(b) - int(bg)) * t));
    };
    return CColor{channel(bright.red, background.red), channel(bright.green, background.green),
                  channel(bright.blue, background.blue), bright.alpha};
}

// Ages start at points_ and AgeCurve later caps them at kFaded; each curve is loaded once by
// calling setParameter directly, whose value is ignored.
VYRSmallCurveView::VYRSmallCurveView(Vyr7391Interface* ii, int width, int height)
    : ScrollablePane(ii, width, height, -kRange, kRange, -kRange, kRange, 0.0f, 0.0f, kBackground, kTrack, kThumb,
                     kSpare, kZoomMarker, kCorner)
    , vyr_(ii)
    , points_(ii->GetNbPointPerCurve())
    , lastPress_(getTimeMillis())
{
    setZoom(1.0f, 1.0f);
    for (int c = 0; c < kCurveCount; ++c)
    {
        values_[idx(c)].assign(static_cast<std::size_t>(points_), 0.0f);
        ages_[idx(c)].assign(static_cast<std::size_t>(points_), points_);
        position_[idx(c)] = previous_[idx(c)] = -1.0f;
    }
    if (GuiInterface* gi = ii->getGuiInterface())
        for (int c = 0; c < kCurveCount; ++c)
            gi->addParameterListener(kFirstCurveReload + c, this);
    for (int c = 0; c < kCurveCount; ++c)
        setParameter(kFirstCurveReload + c, 1.0f);
}

void VYRSmallCurveView::Resize(float xMin, float xMax, float yMin, float yMax)
{
    xMin_ = xMin;
    spanX_ = xMax - xMin;
    ScrollablePane::Resize(xMin, xMax, yMin, yMax);
    setZoom(1.0f, 1.0f);
}

void VYRSmallCurveView::setParameter(int index, float)
{
    // Only the indices kFirstCurveReload to kFirstCurveReload + 3 are handled, and any other index
    // returns without repainting; a null curve from the plug-in keeps the old values but still
    // repaints.
    const int c = index - kFirstCurveReload;
    if (c < 0 || c >= kCurveCount)
        return;
    if (const float* data = vyr_->GetCurve(c))
        std::copy(data, data + points_, values_[idx(c)].begin());
    repaint();
}

void VYRSmallCurveView::idle()
{
    // A disabled view neither ages nor repaints, so the trails freeze until it is enabled.
    if (!isEnabled())
        return;
    AgeCurve();
    repaint();
}

bool VYRSmallCurveView::mousePressed(int, int, int)
{
    if (!isEnabled())
        return false;
    // lastPress_ starts at construction and moves on every press, so each press within
    // kDoubleClickMs of the previous one sends kOpenCurveWindow, and a quick triple click sends it
    // twice.
    const std::int64_t now = getTimeMillis();
    if (now - lastPress_ <= kDoubleClickMs)
        vyr_->setParameter(kOpenCurveWindow, 1.0f);
    lastPress_ = now;
    return true;
}

void VYRSmallCurveView::paint(CDrawContext* ctx, int px, int py)
{
    // The background is filled first and the pane draws the curves; the parent's back picture is
    // laid over the whole view last at kVeilAlpha, so the veil covers the curves.
    CRect whole(px, py, px + width, py + height);
    ctx->setFillColor(kBackground);
    ctx->fillRect(whole);
    ScrollablePane::paint(ctx, px, py);
    if (APanel* parent = getParentPanel())
        parent->paintBack(ctx, whole, CPoint(x, y), kVeilAlpha);
}

float VYRSmallCurveView::ValueAt(int curve, float x) const
{
    const std::vector<float>& v = values_[idx(curve)];
    // f is the fractional point index: with 128 points over -1..1, x 0 gives f 63.5, which is the
    // mean of points 63 and 64. At or past the last point, at an exact index, or left of the
    // range, the clamped point is returned unblended.
    const float f = float(points_ - 1) * (x - xMin_) / spanX_;
    const int i = std::clamp(int(f), 0, points_ - 1);
    if (int(f + 1.0f) >= points_ || f == std::floor(f) || f < 0.0f)
        return v[static_cast<std::size_t>(i)];
    const float t = f - float(int(f));
    return v[static_cast<std::size_t>(i)] * (1.0f - t) + v[static_cast<std::size_t>(i + 1)] * t;
}

int VYRSmallCurveView::ValueToIndex(float x) const
{
    return int(float(points_ - 1) * (x - xMin_) / spanX_);
}

void VYRSmallCurveView::markPassed(int curve, int from, int to)
{
    std::vector<int>& ages = ages_[idx(curve)];
    from = std::max(from, 0);
    to = std::min(to, points_ - 1);
    for (int j = from; j <= to; ++j)
        ages[static_cast<std::size_t>(j)] = 0;
}

void VYRSmallCurveView::AgeCurve()
{
    const int last = points_ - 1;
    for (int c = 0; c < kCurveCount; ++c)
    {
        if (!vyr_->GetTrackingActif(c))
            continue;
        for (int& age : ages_[idx(c)])
            age = std::min(age + 1, kFaded);

        long unused = 0;
        float p = vyr_->GetTrackingPos(c, unused);
        int direction = 0;
        if (p > kDirectionThreshold)
        {
            direction = 1;
            p -= kDirectionOffset;
        }
        else if (p < -kDirectionThreshold)
        {
            direction = -1;
            p += kDirectionOffset;
        }
        p = std::clamp(p, -kRange, kRange);
        position_[idx(c)] = p;

        const int g = int((p + 1.0f) / 2.0f * float(last));
        const int h = int((previous_[idx(c)] + 1.0f) / 2.0f * float(last));
        // A position with no direction marks the whole curve, and an unmoved one marks one point.
        // A move in its direction marks the stretch between the two points. A move against it is
        // taken as a wrap. For example, moving up from point 120 to point 5 of 128 marks 120..127
        // and 0..4.
        if (direction == 0)
            markPassed(c, 0, last);
        else if (g == h)
            markPassed(c, g, g);
        else if (direction > 0 && h < g)
            markPassed(c, h, g);
        else if (direction < 0 && h > g)
            markPassed(c, g, h);
        else if (direction > 0)
        {
            // Wrapped from the top to the bottom.
            markPassed(c, h, last);
            markPassed(c, 0, g - 1);
        }
        else
        {
            // Wrapped from the bottom to the top.
            markPassed(c, 0, h - 1);
            markPassed(c, g, last);
        }
        previous_[idx(c)] = p;
    }
}

void VYRSmallCurveView::_paint(float xLeft, float, float, float, int widthPx, int)
{
    // K normalises the fade, so age 0 gives r 1 and age kFaded gives r 0.
    static const float K = 1.0f - std::exp(-kFade);
    const float W = getPlotWidth();
    for (int c = 0; c < kCurveCount; ++c)
    {
        if (!vyr_->GetTrackingActif(c))
            continue;
        MoveTo(xLeft, ValueAt(c, xLeft));
        for (int j = 0; j < widthPx; ++j)
        {
            const float xj = float(j) * spanX_ / W + xLeft;
            const int point = std::min(int(float(j) * float(points_) / W), points_ - 1);
            const float a = float(ages_[idx(c)][static_cast<std::size_t>(point)]);
            const float r = 1.0f - (1.0f - std::exp(-kFade * a / float(kFaded))) / K;
            // Points that are not visible move the pen without drawing, which breaks the trail;
            // visible points blend toward the background by 1 - r, so younger points are brighter.
            if (r > kVisible)
            {
                SetForeColor(GetAgedCColor(kBackground, kBright[c], 1.0f - r));
                LineTo(xj, ValueAt(c, xj));
            }
            else
                MoveTo(xj, ValueAt(c, xj));
        }
    }
}
