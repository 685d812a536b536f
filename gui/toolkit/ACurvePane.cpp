/*
 * Lets the user draw a step curve on a scrollable plot, one value per grid key, with seven tools
 * chosen from the pane's menu or through selectTool. A press anchors the gesture and, for most
 * tools, snapshots the curve into cached_. Each drag then redraws from that snapshot, or, for free
 * drawing, noise and the eraser, works onward from a moving anchor. The release stores the result
 * in the undo history. The parable tool takes two gestures: the drag places its ends, then plain
 * mouse moves bend it and the next click commits it. Resize must run before drawing, since until
 * then step_ is zero and every x maps to key 0.
 */
#include "ACurvePane.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr CColor kSpare{125, 125, 125, 0};
constexpr CColor kMarkerColour{200, 200, 200, 0};
constexpr CColor kCurveColour{70, 70, 255, 0};
constexpr CColor kHighlightColour{255, 0, 255, 255};
// Presses in this band of real y draw nothing for the whole gesture.
constexpr double kIgnoredBandLow = 0.9;
constexpr double kIgnoredBandHigh = 1.0;
// One full sine period spans the dragged range.
constexpr float kTwoPi = 2.0f * 3.1415927f;
constexpr float kNoiseDepth = -0.25f;
// kSlopeScale turns the mouse's distance from the parable's chord, relative to the y span, into
// the exponent's slope. kFlatSlope replaces a zero slope, for which the parable formula would
// divide zero by zero.
constexpr float kSlopeScale = 100.0f;
constexpr float kFlatSlope = 0.001f;
constexpr long kToolMenuStyle = 1025;
// Menu entry i selects tool i, in EToolModes order.
const char* const kToolNames[ACurvePane::kToolCount] = {"Free Drawing", "Eraser", "Line",  "Parable",
                                                        "Noise",        "Sine",   "Square"};

}  // namespace

ACurvePane::ACurvePane(InstrumentInterface* ii, int width, int height, float verticalBarWidth,
                       float horizontalBarHeight, CColor background, CColor track, CColor thumb)
    : ScrollablePane(ii, width, height, 0.0f, 1.0f, 0.0f, 1.0f, horizontalBarHeight, verticalBarWidth, background,
                     track, thumb, kSpare, kMarkerColour, kBlackCColor)
    , resolution_(width > 0 ? width : 1)
    , menu_(new COptionMenu(CRect(0, 0, 0, 0), this, 0, nullptr, nullptr, kToolMenuStyle))
    , random_(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()))
{
    setZoomZones(kDefaultZoomZone, 0.0f);
    // The first undo entry is the base state, here the empty curve. Undo never pops it, so undo is
    // offered only while more than one entry exists.
    undo_.push_back(curve_);
    setZoom(getZoomX(), 1.0f);
    // The first entry, free drawing, starts checked to match mode_'s initial value.
    for (int i = 0; i < kToolCount; ++i)
        menu_->addEntry(kToolNames[i], i, i == 0 ? COptionMenu::kChecked : COptionMenu::kNoFlags);
    setToolMenu(menu_);
}

ACurvePane::~ACurvePane()
{
    menu_->forget();
}

int ACurvePane::indexOf(float x) const
{
    // Before the first Resize step_ is zero, and every x then falls on key 0.
    if (step_ <= 0.0f)
        return 0;
    // Keys run from 0 to resolution_ inclusive. For example, with x range 0..1 and resolution 100
    // (step 0.01), x 0.257 gives 25.7, which rounds to key 26, and x 1.2 gives 120, which is
    // clamped to 100.
    const long i = std::lround((x - xMin_) / step_);
    return int(std::min<long>(std::max<long>(i, 0), resolution_));
}

void ACurvePane::Resize(float xMin, float xMax, float yMin, float yMax)
{
    xMin_ = xMin;
    spanY_ = yMax - yMin;
    // step_ is derived only here, so a setResolution call takes effect at the next Resize.
    step_ = (xMax - xMin) / float(resolution_);
    curve_.clear();
    // The curve restarts as one point of value 0 at xMin, which is key 0.
    SetValueAt(xMin, 0.0f);
    cached_.clear();
    undo_.clear();
    redo_.clear();
    if (listener_ != nullptr)
    {
        listener_->setUndoAvailable(false);
        listener_->setRedoAvailable(false);
    }
    ScrollablePane::Resize(xMin, xMax, yMin, yMax);
    // The fresh one-point curve becomes the new base state of the history.
    undo_.push_back(curve_);
    setZoom(getZoomX(), 1.0f);
}

void ACurvePane::SetValueAt(Curve& curve, float x, float y)
{
    // Writing a key again overwrites it. An x outside the range lands on key 0 or resolution_
    // through indexOf's clamp.
    curve[indexOf(x)] = y;
}

float ACurvePane::GenericValueAt(const Curve& curve, float x) const
{
    if (curve.empty())
        return 0.0f;
    const int k = indexOf(x);
    // Each key holds its value until the next key. For example, with keys {0: 0.2, 50: 0.8}, k 30
    // finds 50 and steps back to 0.2, k 70 finds end() and steps back to 0.8, and any k before key
    // 0 gets the first value.
    auto it = curve.upper_bound(k);  // first key above k
    if (it == curve.begin())
        return it->second;  // k lies before the first key
    return std::prev(it)->second;
}

void ACurvePane::selectTool(int tool)
{
    for (long i = 0; i < menu_->getNbEntries(); ++i)
        if (CMenuItem* item = menu_->getEntry(i))
            item->setChecked(i == tool);
    // The listener hears every call, even one with a tool number out of range, in which case mode_
    // stays as it was.
    if (listener_ != nullptr)
        listener_->toolSelectionChanged(tool);
    // Mode has ParableSlope between Parable and Noise, so tool numbers are mapped through this
    // table rather than cast.
    static const Mode modes[kToolCount] = {Mode::FreeDrawing, Mode::Eraser, Mode::Line,  Mode::Parable,
                                           Mode::Noise,       Mode::Sine,   Mode::Square};
    if (tool >= 0 && tool < kToolCount)
    {
        mode_ = modes[tool];
        highlight_ = false;
    }
}

void ACurvePane::setSelectionToolListener(ACurveToolListener* listener)
{
    listener_ = listener;
    tellHistory();
}

void ACurvePane::tellHistory()
{
    if (listener_ == nullptr)
        return;
    listener_->setUndoAvailable(undo_.size() > 1);
    listener_->setRedoAvailable(!redo_.empty());
}

void ACurvePane::Hide()
{
    // Only a parable waiting for its slope is affected. The curve keeps what was last drawn, no
    // undo entry is added, and the tool goes back to placing a new parable.
    if (mode_ != Mode::ParableSlope)
        return;
    mode_ = Mode::Parable;
    highlight_ = false;
}

void ACurvePane::clear(int lo, int hi)
{
    // Removes the keys in [lo, hi). Key hi survives, and callers rewrite it after filling.
    curve_.erase(curve_.lower_bound(lo), curve_.lower_bound(hi));
}

template<typename F> void ACurvePane::fill(int lo, int hi, F value)
{
    // Every key from lo to hi inclusive gets a value. value receives the key's x coordinate, not
    // the key itself.
    for (int k = lo; k <= hi; ++k)
        curve_[k] = value(xOf(k));
}

void ACurvePane::Erase(float x, float)
{
    const int a = indexOf(anchorX_), b = indexOf(x);
    // On the same key nothing is erased and the anchor stays put, so slow drags still build up
    // distance.
    if (a == b)
        return;
    clear(std::min(a, b), std::max(a, b));
    // Moving the anchor makes each drag step erase only the span it newly crossed.
    anchorX_ = x;
    // If the whole curve is gone, a zero point is put back at the key of x 0, so the curve is
    // never left empty.
    if (curve_.empty())
        SetValueAt(0.0f, 0.0f);
}

void ACurvePane::drawParable(float x, float y)
{
    // Each call starts again from the snapshot taken at the press, or at the previous release for
    // the slope step, so only the latest parable shows.
    curve_ = cached_;
    const int a = indexOf(anchorX_), b = indexOf(x);
    // Equal keys would make xhi - xlo zero.
    if (a == b)
        return;
    // The ends are kept for the slope step and for isLit.
    x0_ = anchorX_;
    y0_ = anchorY_;
    x1_ = x;
    y1_ = y;
    const int lo = std::min(a, b), hi = std::max(a, b);
    const float ylo = a < b ? anchorY_ : y, yhi = a < b ? y : anchorY_;
    // ylo and yhi are the values at the left and right ends. With a positive slope_, the curve
    // bows above its chord whether it rises or falls.
    const float s = yhi < ylo ? -slope_ : slope_;
    const float xlo = xOf(lo), xhi = xOf(hi);
    clear(lo, hi);
    fill(lo, hi, [&](float k) {
        const float t = (k - xlo) / (xhi - xlo);
        // At t 0 this gives ylo and at t 1 it gives yhi. For example, with s 1 and t 0.5 the
        // fraction is 0.393 / 0.632, or about 0.62, so a rise from 0 to 1 reaches 0.62 at its
        // middle.
        return ylo + (yhi - ylo) * (1.0f - std::exp(-s * t)) / (1.0f - std::exp(-s));
    });
    // Pins the end exactly, whatever the rounding of the exponential.
    curve_[hi] = yhi;
    // The next parable starts with the default bend unless the slope step sets slope_ before
    // calling.
    slope_ = 1.0f;
}

bool ACurvePane::_mousePressed(float x, float y, int)
{
    held_ = true;
    pressX_ = currentX_ = x;
    // The band is in curve units, not pixels. ignored_ stays set until the release.
    if (double(y) >= kIgnoredBandLow && double(y) <= kIgnoredBandHigh)
    {
        ignored_ = true;
        return true;
    }
    switch (mode_)
    {
    case Mode::FreeDrawing:
        anchorX_ = x;
        anchorY_ = y;
        SetValueAt(x, y);
        break;
    case Mode::Line:
    case Mode::Parable:
    case Mode::Noise:
        anchorX_ = x;
        anchorY_ = y;
        // Line, Parable and Noise redraw from this snapshot on every drag.
        cached_ = curve_;
        break;
    case Mode::Sine:
    case Mode::Square:
        anchorX_ = x;
        // Sine and Square oscillate around 0 whatever the press height. The drag's y sets the
        // amplitude.
        anchorY_ = 0.0f;
        cached_ = curve_;
        break;
    case Mode::Eraser:
        anchorX_ = x;
        anchorY_ = y;
        break;
    // A click in this mode only commits the bent parable, at the release.
    case Mode::ParableSlope:
        break;
    }
    return true;
}

bool ACurvePane::_mouseDragged(float x, float y)
{
    currentX_ = x;
    if (ignored_)
        return true;
    const int a = indexOf(anchorX_), b = indexOf(x);
    const int lo = std::min(a, b), hi = std::max(a, b);
    const float ylo = a < b ? anchorY_ : y, yhi = a < b ? y : anchorY_;
    const float xlo = xOf(lo), xhi = xOf(hi);
    const float ax = anchorX_, ay = anchorY_;
    // For example, with an anchor at key 10 and value 0.2, the mouse at key 20 and value 0.6, and
    // step 0.01, key 15 gets 0.2 + 0.05 * 0.4 / 0.1 = 0.4.
    auto linear = [&](float k) { return ylo + (k - xlo) * (yhi - ylo) / (xhi - xlo); };
    switch (mode_)
    {
    case Mode::FreeDrawing:
    case Mode::Line:
        // Line restores the snapshot, so only the segment from the press point shows. Free drawing
        // keeps earlier segments and moves its anchor, chaining them.
        if (mode_ == Mode::Line)
        {
            highlight_ = true;
            curve_ = cached_;
        }
        // On one key there is nothing to interpolate, and xhi - xlo would be zero.
        if (a == b)
        {
            SetValueAt(x, y);
            break;
        }
        clear(lo, hi);
        fill(lo, hi, linear);
        curve_[hi] = yhi;
        if (mode_ == Mode::FreeDrawing)
        {
            anchorX_ = x;
            anchorY_ = y;
        }
        break;
    case Mode::Parable:
        highlight_ = true;
        drawParable(x, y);
        break;
    case Mode::ParableSlope:
    {
        highlight_ = true;
        const float dx = x0_ - x1_, dy = y0_ - y1_;
        if (dx == 0.0f && dy == 0.0f)
            break;
        // d is the signed distance of the mouse from the line through the parable's ends. For
        // example, with ends (0, 0) and (1, 1), span 1 and the mouse at (0.5, 0.4), d is about
        // -0.071 and slope_ about -7.07. The redrawn curve then stays near 0 (about 0.03 at the
        // middle) until close to its right end, bending toward the mouse's side.
        float d = ((x - x1_) * dy - (y - y1_) * dx) / std::sqrt(dy * dy + dx * dx);
        if (x0_ > x1_)
            d = -d;
        slope_ = d * kSlopeScale / spanY_;
        if (slope_ == 0.0f)
            slope_ = kFlatSlope;
        const float endX = x1_, endY = y1_;
        drawParable(endX, endY);
        break;
    }
    case Mode::Sine:
        highlight_ = true;
        curve_ = cached_;
        if (a == b)
            break;
        clear(lo, hi);
        // One full sine period over the span, from ay back to ay, with amplitude y - ay. x differs
        // from ax here because their keys differ.
        fill(lo, hi, [&](float k) { return ay + (y - ay) * std::sin((k - ax) / (x - ax) * kTwoPi); });
        curve_[hi] = ay;
        break;
    case Mode::Noise:
    {
        // Noise does not restore the snapshot. Each drag step adds noise to the pre-gesture values
        // over the newly crossed span only, then moves the anchor on.
        if (a == b)
            break;
        clear(lo, hi);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        fill(lo, hi, [&](float k) { return CachedValueAt(k) + unit(random_) * y * kNoiseDepth; });
        anchorX_ = x;
        anchorY_ = y;
        break;
    }
    case Mode::Square:
    {
        highlight_ = true;
        curve_ = cached_;
        if (a == b)
            break;
        const float mid = (ax + x) / 2.0f;
        clear(lo, hi);
        // The left half of the span, up to the midpoint of press and mouse, gets y, and the rest
        // gets 2 * ay - y, which is -y because ay is 0.
        fill(lo, hi, [&](float k) { return k <= mid ? ay + (y - ay) : ay - (y - ay); });
        curve_[hi] = ay;
        break;
    }
    case Mode::Eraser:
        Erase(x, y);
        break;
    }
    return true;
}

bool ACurvePane::_mouseMoved(float x, float y)
{
    // The slope step follows the mouse without a button held.
    if (mode_ == Mode::ParableSlope)
        _mouseDragged(x, y);
    return true;
}

bool ACurvePane::_mouseReleased(float, float)
{
    held_ = ignored_ = highlight_ = false;
    // The result becomes the next snapshot, so the slope step redraws on top of the parable just
    // finished.
    cached_ = curve_;
    // Ending a parable drag records nothing yet. The next click, made in ParableSlope, commits the
    // bent curve.
    if (mode_ == Mode::Parable)
        mode_ = Mode::ParableSlope;
    else
    {
        if (mode_ == Mode::ParableSlope)
            mode_ = Mode::Parable;
        // Only a gesture that changed the curve adds an undo entry, and any new entry drops the
        // redo history.
        if (undo_.empty() || curve_ != undo_.back())
        {
            UpdateParent();
            undo_.push_back(curve_);
            redo_.clear();
            if (listener_ != nullptr)
            {
                listener_->setUndoAvailable(true);
                listener_->setRedoAvailable(false);
            }
        }
    }
    // The parent is told on every release, whether or not the curve changed.
    UpdateParent();
    return true;
}

void ACurvePane::Undo()
{
    // The base entry always stays.
    if (undo_.size() < 2)
        return;
    redo_.push_back(undo_.back());
    undo_.pop_back();
    curve_ = undo_.back();
    repaint();
    tellHistory();
    UpdateParent();
}

void ACurvePane::Redo()
{
    if (!redo_.empty())
    {
        undo_.push_back(redo_.back());
        curve_ = redo_.back();
        redo_.pop_back();
        repaint();
        tellHistory();
    }
    // The parent is told even when there was nothing to redo.
    UpdateParent();
}

bool ACurvePane::onKeyDown(VstKeyCode& key)
{
    // Without the focus the key is passed on.
    if (!hasFocus())
        return false;
    if (isUndoKey(key))
    {
        Undo();
        return true;
    }
    if (isRedoKey(key))
    {
        Redo();
        return true;
    }
    return false;
}

void ACurvePane::_paint(float xLeft, float xRight, float, float, int, int)
{
    _paintPoints(xLeft, xRight);
}

CColor ACurvePane::highlightColour()
{
    return kHighlightColour;
}

void ACurvePane::resetHistory()
{
    undo_.clear();
    redo_.clear();
    undo_.push_back(curve_);
    tellHistory();
}

bool ACurvePane::isLit(int k) const
{
    // During a gesture that set highlight_, keys between the press and the mouse are lit. While a
    // parable's slope is pending, keys between its ends are lit.
    const int pressed = indexOf(pressX_), current = indexOf(currentX_);
    if (highlight_ && k >= std::min(pressed, current) && k <= std::max(pressed, current))
        return true;
    const int slopeA = indexOf(x0_), slopeB = indexOf(x1_);
    return mode_ == Mode::ParableSlope && k >= std::min(slopeA, slopeB) && k <= std::max(slopeA, slopeB);
}

// Draws the step curve that GenericValueAt describes: each value runs flat to the next key, then
// jumps vertically, and the last value runs on to xRight.
void ACurvePane::_paintPoints(float, float xRight)
{
    if (curve_.empty())
        return;
    auto it = curve_.begin();
    MoveTo(xOf(it->first), it->second);
    float previous = it->second;
    for (++it; it != curve_.end(); ++it)
    {
        // The colour is chosen per point and covers the flat run up to it as well as its jump.
        SetForeColor(isLit(it->first) ? kHighlightColour : kCurveColour);
        LineTo(xOf(it->first), previous);
        LineTo(xOf(it->first), it->second);
        previous = it->second;
    }
    LineTo(xRight, previous);
}
