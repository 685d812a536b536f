/*
 * Each cable is a chain of nodes pulled by springs toward its neighbours, slowed by damping,
 * pulled down by gravity and pushed away from the pointer. Positions advance in two phases so
 * every node's force uses the same positions. CableStyle records the rounded node positions at
 * each draw, and those recorded points drive the dirty checks, the repaint ranges, hit testing and
 * the depth comparison between cables. CableSetView owns the cables and reuses them across a
 * check: startCableCheck marks all unused, addCable marks matches used or creates new ones, and
 * endCableCheck deletes the rest. The set's idle steps the physics and reorders one neighbouring
 * pair at a time, so that cables later in the list draw on top.
 */
#include "CableSimulation.h"

#include "ACable.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kFlush = 1e-50;  // adding and removing it flushes denormals
// A node whose mass is at or below this gets an inverse mass of 0, so forces no longer change its
// velocity.
constexpr double kTinyMass = 1e-25;
// Below this squared distance the pointer push is skipped, which keeps the division by d away from
// zero.
constexpr double kTinyDistance2 = 1e-25;
constexpr double kNormaliseMin = 0.0001;
constexpr double kDepth = 50.0;  // depth of the middle of a cable
// Index of the deepest node. Depth follows a half ellipse that is 0 at node 0 and reaches kDepth
// here.
constexpr double kDepthMiddle = 19.5;
// One physics step per 10 ms. For example, 35 ms elapsed gives 3.5, which truncates to 3 steps.
constexpr double kStepsPerMs = 0.1;
// Cable::move weights node i by 1 - r*r with r = (i - 20) / 39.5. Node 20 moves fully, and node 1
// moves by 1 - (19/39.5)^2, about 0.77.
constexpr double kSwingMiddle = 20.0;
constexpr double kSwingHalfLength = 39.5;
constexpr int kRangeMargin = 8;  // the plugs' radius and their rim
// Flavours 1 to 5 pick a colour and a filter mask bit. Any other flavour keeps the current colour.
constexpr int kFlavourCount = 5;
// Gradient amount for the highlight, about halfway between white and the cable colour.
constexpr int kHighlightAmount = 128;
constexpr int kShadeBase = 64;
// The high-quality streak brightness follows sin(i*pi/38) along the node index, so it peaks near
// node 19.
constexpr double kStreakPeriod = 38.0;
constexpr double kPi = 3.14159265;
// Depth comparison looks at spans of 8 nodes that start at each kDepthSamples entry.
constexpr int kDepthStride = 8;
constexpr int kDepthSamples[4] = {0, 8, 16, 24};
/// The look of a cable: a tube drawn in passes from a wide dark edge to a
/// thin bright streak, the panel showing a little through it, and a plug at
/// each end (within the range the cable repaints).
constexpr int kPassWidths[] = {8, 6, 4, 2, 1};
// Shade index for the first, widest pass, close to dark_color.
constexpr int kEdgeShade = 8;
constexpr float kCableOpacity = 0.82f;
constexpr int kPlugRadius = 6;
constexpr int kPlugCapRadius = 3;
constexpr int kPlugShade = 170;
// Hit tolerance in pixels. A point counts as on a segment when its offset across the segment is
// below 4.
constexpr int kHitHalfWidth = 4;
constexpr int kHitHalfWidthTight = 3;

double flush(double v)
{
    return (v + kFlush) - kFlush;
}

int roundHalfUp(double v)
{
    // Adds one half, then truncates: 2.5 becomes 3 and 2.4 becomes 2.
    return static_cast<int>(v + 0.5);
}

// Sorts each box's corners first, so the corners may come in any order. The edges are inclusive,
// so boxes that only share a border still touch.
bool boxesTouch(const CPoint& a1, const CPoint& a2, const CPoint& b1, const CPoint& b2)
{
    const int al = std::min(a1.h, a2.h), ar = std::max(a1.h, a2.h);
    const int at = std::min(a1.v, a2.v), ab = std::max(a1.v, a2.v);
    const int bl = std::min(b1.h, b2.h), br = std::max(b1.h, b2.h);
    const int bt = std::min(b1.v, b2.v), bb = std::max(b1.v, b2.v);
    return al <= br && bl <= ar && at <= bb && bt <= ab;
}
}  // namespace

const CColor Cable::color_oscillator{180, 32, 0, 255};
const CColor Cable::color_filter{235, 90, 0, 255};
const CColor Cable::color_envelope{0, 150, 0, 255};
const CColor Cable::color_vca{0, 200, 0, 255};
const CColor Cable::color_other{180, 180, 180, 255};
const CColor Cable::dark_color{40, 40, 40, 255};

// ---------------------------------------------------------------- nodes

void CableNode::moveA(const Physics& p, bool immune)
{
    // A fixed node reports no force and keeps its velocity untouched.
    if (!mobile)
    {
        fx = fy = 0.0;
        return;
    }
    double forceX = 0.0, forceY = 0.0;
    if (prev != nullptr)
    {
        forceX += p.springStrength * (prev->x - x);
        forceY += p.springStrength * (prev->y - y);
    }
    if (next != nullptr)
    {
        forceX += p.springStrength * (next->x - x);
        forceY += p.springStrength * (next->y - y);
    }
    forceX -= p.velocityDamping * vx;
    // Gravity is scaled by the node's mass and its own gravityScale, so nodes can sag by different
    // amounts.
    forceY = forceY - p.velocityDamping * vy + gravityScale * p.gravity * mass;
    if (p.pointerActive && !immune)
    {
        // Projects the node to where it is drawn: perspective shifts it away from (persX, persY)
        // in proportion to its depth z.
        const double qx = x + p.persFactor * z * (x - p.persX);
        const double qy = y + p.persFactor * z * (y - p.persY);
        const double dx = qx - p.pointerX;
        const double dy = qy - p.pointerY;
        const double d2 = dx * dx + dy * dy;
        if (d2 > kTinyDistance2 && d2 < p.pointerRadius * p.pointerRadius)
        {
            const double d = std::sqrt(d2);
            // The push fades linearly to 0 at the radius and is divided by d to normalise (dx,
            // dy). With radius 20 and d 10, the force is half of pointerStrength, pointing away
            // from the pointer.
            const double push = (1.0 - d / p.pointerRadius) * p.pointerStrength / d;
            forceX += dx * push;
            forceY += dy * push;
        }
    }
    // Only velocity changes here; positions change in moveB. That way, when every node runs moveA
    // before any runs moveB, all nodes use the same neighbour positions.
    vx = flush(vx + p.timeStep * inverseMass * forceX);
    vy = flush(vy + p.timeStep * inverseMass * forceY);
    fx = forceX;
    fy = forceY;
}

void CableNode::moveB(const Physics& p)
{
    x = flush(x + p.timeStep * vx);
    y = flush(y + p.timeStep * vy);
}

void normalise(double& x, double& y, double& z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    // A vector shorter than 0.0001 becomes zero rather than being blown up by the division.
    if (length < kNormaliseMin)
    {
        x = y = z = 0.0;
        return;
    }
    x /= length;
    y /= length;
    z /= length;
}

CColor GetGradientCColor(const CColor& a, const CColor& b, int amount)
{
    // An amount of 255 gives a's channel and 0 gives b's. For example, amount 128 from 255 to 0
    // gives 0 - (0 - 255) * 128 / 255 = 128. Alpha always comes from b.
    auto channel = [amount](int from, int to) { return static_cast<unsigned char>(to - (to - from) * amount / 255); };
    return CColor{channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue), b.alpha};
}

// ---------------------------------------------------------------- style

CableStyle::CableStyle(int passes, int nodes)
    : passes_(passes)
    , nodes_(nodes)
    , points_(static_cast<std::size_t>(nodes))
{
    setColor(kWhiteCColor);
    // Resets the counter so the default white build done just above is not counted.
    colorBuilds_ = 0;
}

void CableStyle::setColor(const CColor& c)
{
    for (int k = 0; k < kShades; ++k)
        shades_[static_cast<std::size_t>(k)] = GetGradientCColor(Cable::dark_color, c, 255 - k);
    highlight_ = GetGradientCColor(kWhiteCColor, c, kHighlightAmount);
    ++colorBuilds_;
}

bool CableStyle::hasChanged(const CableNode* nodes) const
{
    for (int i = 0; i < nodes_; ++i)
    {
        const CPoint& p = points_[static_cast<std::size_t>(i)];
        // Compares rounded positions against the points recorded at the last draw, so sub-pixel
        // motion does not count as change.
        if (roundHalfUp(nodes[i].x) != p.h || roundHalfUp(nodes[i].y) != p.v)
            return true;
    }
    return false;
}

void CableStyle::getRange(CRect& rect) const
{
    // Starts from the first recorded point, so points_ must not be empty. The result is the
    // bounding box grown by the plug margin.
    rect = CRect(points_[0].h, points_[0].v, points_[0].h, points_[0].v);
    for (const CPoint& p : points_)
    {
        rect.left = std::min(rect.left, p.h);
        rect.top = std::min(rect.top, p.v);
        rect.right = std::max(rect.right, p.h);
        rect.bottom = std::max(rect.bottom, p.v);
    }
    rect.inset(-kRangeMargin, -kRangeMargin);
}

bool CableStyle::intersects(const CRect& rect) const
{
    for (int i = 0; i + 1 < nodes_; ++i)
    {
        const CPoint& a = points_[static_cast<std::size_t>(i)];
        const CPoint& b = points_[static_cast<std::size_t>(i + 1)];
        // Each segment gets its own margin-grown box, so a long diagonal cable only claims the
        // areas near its segments.
        const CRect box(std::min(a.h, b.h) - kRangeMargin, std::min(a.v, b.v) - kRangeMargin,
                        std::max(a.h, b.h) + kRangeMargin, std::max(a.v, b.v) + kRangeMargin);
        if (box.left <= rect.right && rect.left <= box.right && box.top <= rect.bottom && rect.top <= box.bottom)
            return true;
    }
    return false;
}

void CableStyle::draw(CDrawContext* ctx, const CableNode* nodes, int x, int y, double perspective, bool selected,
                      bool highQuality)
{
    // Records the points even when nothing is visible, so hasChanged compares against this frame.
    lastX_ = x;
    lastY_ = y;
    lastPerspective_ = perspective;
    for (int i = 0; i < nodes_; ++i)
        points_[static_cast<std::size_t>(i)] = CPoint(roundHalfUp(nodes[i].x), roundHalfUp(nodes[i].y));
    CRect clip;
    ctx->getClipRect(clip);
    CRect area;
    getRange(area);
    area.bound(clip);
    // Nothing of this cable lies in the clip, so the plugs are skipped as well.
    if (area.isEmpty())
        return;
    ctx->setClipRect(area);
    ctx->beginLayer(kCableOpacity);
    ctx->setLineStyle(kLineSolid);
    ctx->setDrawMode(highQuality ? kAntialias : kCopyMode);
    for (int k = 0; k < passes_; ++k)
    {
        constexpr int kWidths = static_cast<int>(std::size(kPassWidths));
        // Uses the last passes_ widths of the table. With 3 passes, the widths are 4, 2 and 1.
        ctx->setLineWidth(kPassWidths[std::min(k + kWidths - passes_, kWidths - 1)]);
        const bool last = k == passes_ - 1;
        if (!last || !highQuality)
        {
            const int index =
                k == 0 ? kEdgeShade : std::clamp(static_cast<int>(k * 128.0 / 3.0 + kShadeBase), 0, kShades - 1);
            // When selected, only the last pass switches to the highlight colour.
            ctx->setFrameColor(last && selected ? highlight_ : shades_[static_cast<std::size_t>(index)]);
            ctx->drawPolygon(points_.data(), nodes_, kDrawStroked);
            continue;
        }
        // The high-quality last pass draws segment by segment, each with its own shade. With 3
        // passes, base is 128 and shades swing around 192 before clamping.
        const int base = ((k - 1) * 128) / (passes_ - 2);
        for (int i = 0; i + 1 < nodes_; ++i)
        {
            const int index = std::clamp(
                static_cast<int>(base + kShadeBase + kShadeBase * std::sin(i * kPi / kStreakPeriod)), 0, kShades - 1);
            ctx->setFrameColor(selected ? highlight_ : shades_[static_cast<std::size_t>(index)]);
            ctx->drawLine(points_[static_cast<std::size_t>(i)], points_[static_cast<std::size_t>(i + 1)]);
        }
    }
    // The plugs are drawn after the layer closes, so they are not blended by kCableOpacity.
    ctx->endLayer();
    // A plug at each end: a body in the cable's colour with a dark rim and
    // a bright cap.
    ctx->setLineWidth(1);
    for (const CPoint& end : {points_.front(), points_.back()})
    {
        ctx->setFrameColor(shades_[0]);
        ctx->setFillColor(shades_[static_cast<std::size_t>(kPlugShade)]);
        ctx->drawEllipse(CRect(end.h - kPlugRadius, end.v - kPlugRadius, end.h + kPlugRadius, end.v + kPlugRadius),
                         kDrawFilledAndStroked);
        ctx->setFillColor(highlight_);
        ctx->drawEllipse(
            CRect(end.h - kPlugCapRadius, end.v - kPlugCapRadius, end.h + kPlugCapRadius, end.v + kPlugCapRadius),
            kDrawFilled);
    }
    ctx->setDrawMode(kCopyMode);
    // Restores the caller's clip and the copy mode so later drawing is unaffected.
    ctx->setClipRect(clip);
}

bool CableStyle::over(int px, int py, double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1, dy = y2 - y1;
    const int idx = static_cast<int>(dx), idy = static_cast<int>(dy);
    const int m = std::max(std::abs(idx), std::abs(idy));
    // A segment shorter than a pixel on both axes is tested as a small box around its start.
    if (m < 1)
        return std::abs(static_cast<int>(px - x1)) <= kHitHalfWidthTight
            && std::abs(static_cast<int>(py - y1)) < kHitHalfWidth;
    int d;
    // Measures along the longer axis. For example, for (0,0)-(10,5) and the point (4,5), d = 5 * 4
    // / 10 - 5 = -3, which is a hit.
    if (std::abs(idy) < std::abs(idx))
    {
        if (px < std::min(x1, x2) - kHitHalfWidth || px > std::max(x1, x2) + kHitHalfWidth)
            return false;
        d = static_cast<int>(dy * (px - x1) / dx + y1 - py);
    }
    else
    {
        if (py < std::min(y1, y2) - kHitHalfWidth || py > std::max(y1, y2) + kHitHalfWidth)
            return false;
        d = static_cast<int>(dx * (py - y1) / dy + x1 - px);
    }
    return std::abs(d) < kHitHalfWidth;
}

bool CableStyle::mouseOver(int x, int y) const
{
    // Tests segments 1 to nodes_-3, leaving out the segment at each plug.
    for (int i = 1; i + 1 < nodes_ - 1; ++i)
    {
        const CPoint& a = points_[static_cast<std::size_t>(i)];
        const CPoint& b = points_[static_cast<std::size_t>(i + 1)];
        if (over(x, y, a.h, a.v, b.h, b.v))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- cable

Cable::Cable(double x1, double y1, double x2, double y2, Physics* physics, ACableInput* owner)
    : owner_(owner)
    , style_(kPasses, kNodeCount)
    , physics_(physics)
{
    const double last = kNodeCount - 1;
    for (int i = 0; i < kNodeCount; ++i)
    {
        CableNode& n = nodes_[static_cast<std::size_t>(i)];
        // Nodes start evenly spaced on the straight line between the two ends.
        n.x = x1 + (x2 - x1) * i / last;
        n.y = y1 + (y2 - y1) * i / last;
        const double t = (kDepthMiddle - i) / kDepthMiddle;
        // Index 0 gives t = 1 and depth 0. The max(0.0, ...) keeps indices beyond 39 from taking
        // the root of a negative number.
        n.z = kDepth * std::sqrt(std::max(0.0, 1.0 - t * t));
        n.mass = physics_->nodeMass;
        n.inverseMass = n.mass <= kTinyMass ? 0.0 : 1.0 / n.mass;
        n.prev = i > 0 ? &nodes_[static_cast<std::size_t>(i - 1)] : nullptr;
        // prev and next point into this cable's own nodes_, and the spring forces in moveA follow
        // them.
        n.next = i + 1 < kNodeCount ? &nodes_[static_cast<std::size_t>(i + 1)] : nullptr;
    }
    // Fixed ends act as the anchors that the springs hang from.
    nodes_.front().mobile = false;
    nodes_.back().mobile = false;
    updateCableDist();
}

void Cable::setFlavor(int flavour)
{
    // An unchanged flavour returns early, so the shade table is not rebuilt.
    if (flavour == flavour_)
        return;
    flavour_ = flavour;
    static const CColor* const kColours[kFlavourCount] = {&color_oscillator, &color_filter, &color_envelope, &color_vca,
                                                          &color_other};
    if (flavour >= 1 && flavour <= kFlavourCount)
        style_.setColor(*kColours[flavour - 1]);
}

void Cable::updateCableDist()
{
    const double dx = nodes_.back().x - nodes_.front().x;
    const double dy = nodes_.back().y - nodes_.front().y;
    endDistance_ = std::sqrt(dx * dx + dy * dy);
}

void Cable::setStartPos(double x, double y)
{
    nodes_.front().constrainedMove(x, y);
    updateCableDist();
}

void Cable::setEndPos(double x, double y)
{
    // Interior node i shifts by i/last of the end's whole-pixel move, for example by 7 for a 7.8
    // move at the far end. This keeps the chain straight while the far end is dragged.
    const double dx = std::trunc(x - nodes_.back().x);
    const double dy = std::trunc(y - nodes_.back().y);
    const double last = kNodeCount - 1;
    for (int i = 1; i < kNodeCount - 1; ++i)
        nodes_[static_cast<std::size_t>(i)].move(i * dx / last, i * dy / last);
    nodes_.back().constrainedMove(x, y);
    updateCableDist();
}

void Cable::move(double dx, double dy)
{
    for (int i = 1; i < kNodeCount - 1; ++i)
    {
        const double r = (i - kSwingMiddle) / kSwingHalfLength;
        const double w = 1.0 - r * r;
        nodes_[static_cast<std::size_t>(i)].move(w * dx, w * dy);
    }
}

void Cable::free()
{
    // The ends then move under the same forces as every other node.
    nodes_.front().mobile = true;
    nodes_.back().mobile = true;
}

void Cable::idle(std::int64_t now)
{
    // If 3 ms have passed, wanted is 0, but the clamp still takes 1 step. A long gap is capped at
    // kMaxStepsPerIdle.
    const auto wanted = static_cast<std::int64_t>(static_cast<double>(now - lastStep_) * kStepsPerMs);
    const int steps = static_cast<int>(std::clamp<std::int64_t>(wanted, 1, kMaxStepsPerIdle));
    lastStep_ = now;
    const Physics& p = *physics_;
    for (int s = 0; s < steps; ++s)
    {
        // moveA runs twice before moveB. Positions do not change between the two passes, so each
        // step adds the spring and gravity force to the velocity twice, while damping uses the
        // updated velocity.
        for (CableNode& n : nodes_)
            n.moveA(p, immune_);
        for (CableNode& n : nodes_)
            n.moveA(p, immune_);
        for (CableNode& n : nodes_)
            n.moveB(p);
    }
}

void Cable::draw(CDrawContext* ctx, int x, int y, double perspective, const CRect&)
{
    style_.draw(ctx, nodes_.data(), x, y, perspective, selected_, physics_->highQuality);
}

bool Cable::isUsed(double x1, double y1, double x2, double y2, ACableInput*) const
{
    const CableNode& a = nodes_.front();
    const CableNode& b = nodes_.back();
    // An exact match of the end points in either direction counts as the same cable. The owner is
    // not compared.
    return (a.x == x1 && a.y == y1 && b.x == x2 && b.y == y2) || (a.x == x2 && a.y == y2 && b.x == x1 && b.y == y1);
}

int Cable::compareNodePair(const Cable* other, int i, int j) const
{
    // Uses the points recorded at the last draw, so the depth comparison lags the physics by at
    // most a frame.
    if (!boxesTouch(style_.point(i), style_.point(i + kDepthStride), other->style_.point(j),
                    other->style_.point(j + kDepthStride)))
        return 0;
    const int mine = static_cast<int>(node(i).z) + static_cast<int>(node(i + kDepthStride).z);
    const int theirs = static_cast<int>(other->node(j).z) + static_cast<int>(other->node(j + kDepthStride).z);
    // Deeper nodes are drawn as nearer. A tie counts as this cable being in front.
    return theirs > mine ? -1 : 1;
}

bool Cable::isInFrontOf(const Cable* other) const
{
    for (int i : kDepthSamples)
        for (int j : kDepthSamples)
        {
            const int r = compareNodePair(other, i, j);
            if (r != 0)
                return r == 1;
        }
    // When no spans overlap, the cable whose ends are farther apart counts as in front.
    return endDistance_ > other->endDistance_;
}

// ---------------------------------------------------------------- filter

void CableDisplayFilter::maskColor(int bits)
{
    mask_ |= bits;
    changed_ = true;
}

void CableDisplayFilter::unmaskColor(int bits)
{
    mask_ &= ~bits;
    changed_ = true;
}

void CableDisplayFilter::setAll(bool on)
{
    all_ = on;
    changed_ = true;
}

void CableDisplayFilter::setSolo(bool on)
{
    solo_ = on;
    changed_ = true;
}

bool CableDisplayFilter::isFiltered(const Cable* c) const
{
    // Solo shows only the selected cable, overriding both all_ and the mask.
    if (solo_)
        return c != selected_;
    if (all_)
        return false;
    const int f = c->getFlavor();
    if (f >= 1 && f <= kFlavourCount)
        return (mask_ & (1 << (f - 1))) != 0;
    return true;
}

// ---------------------------------------------------------------- set

CableSetView::CableSetView()
{
    cables_.reserve(kCapacity);
}

CableSetView::~CableSetView()
{
    removeAllCables();
}

Cable* CableSetView::addCable(double x1, double y1, double x2, double y2, ACableInput* owner)
{
    // A cable with the same end points is kept and marked used instead of being recreated, so its
    // physics state survives the check.
    for (Cable* c : cables_)
        if (c->isUsed(x1, y1, x2, y2, owner))
        {
            c->markUsed(owner);
            return c;
        }
    // At capacity, no cable is created and the caller receives nullptr.
    if (static_cast<int>(cables_.size()) >= kCapacity)
        return nullptr;
    auto* c = new Cable(x1, y1, x2, y2, &physics_, owner);
    cables_.push_back(c);
    changed_ = true;
    return c;
}

void CableSetView::setCablePos1(int i, double x, double y)
{
    if (i >= 0 && i < getCableCount())
        cables_[static_cast<std::size_t>(i)]->setStartPos(x, y);
}

void CableSetView::setCablePos2(int i, double x, double y)
{
    if (i >= 0 && i < getCableCount())
        cables_[static_cast<std::size_t>(i)]->setEndPos(x, y);
}

void CableSetView::freeCable(int i)
{
    if (i >= 0 && i < getCableCount())
        cables_[static_cast<std::size_t>(i)]->free();
}

void CableSetView::startCableCheck()
{
    for (Cable* c : cables_)
        c->unused();
}

void CableSetView::endCableCheck()
{
    const std::size_t before = cables_.size();
    // stable_partition keeps the surviving cables in their order, so the depth order built by
    // cableSort is not lost.
    auto keep = std::stable_partition(cables_.begin(), cables_.end(), [](Cable* c) { return !c->isUnused(); });
    for (auto it = keep; it != cables_.end(); ++it)
    {
        // Clears the selection before the cable is deleted, so the filter is never left with a
        // dangling pointer.
        if (filter_.getSelectedCable() == *it)
            filter_.setSelectedCable(nullptr);
        delete *it;
    }
    cables_.erase(keep, cables_.end());
    if (cables_.size() != before)
        changed_ = true;
    if (sortPosition_ >= getCableCount())
        sortPosition_ = 0;
}

void CableSetView::removeAllCables()
{
    for (Cable* c : cables_)
        delete c;
    cables_.clear();
    filter_.setSelectedCable(nullptr);
    sortPosition_ = 0;
    changed_ = true;
}

void CableSetView::cableSort()
{
    const int count = getCableCount();
    if (count == 0)
        return;
    // Advances cyclically: with 3 cables, the positions go 1, 2, 0, 1 and so on. Each call does at
    // most two neighbour swaps, a bubble sort spread over time.
    sortPosition_ = sortPosition_ + 1 < count ? sortPosition_ + 1 : 0;
    const int k = sortPosition_;
    auto at = [this](int i) -> Cable*& { return cables_[static_cast<std::size_t>(i)]; };
    // A cable in front is moved later in the list, so it is drawn after, and over, the one behind
    // it.
    if (k > 0 && at(k - 1)->isInFrontOf(at(k)))
    {
        std::swap(at(k - 1), at(k));
        changed_ = true;
    }
    if (k + 1 < count && at(k)->isInFrontOf(at(k + 1)))
    {
        std::swap(at(k), at(k + 1));
        changed_ = true;
    }
}

void CableSetView::idle(std::int64_t now)
{
    // Sorting runs at most once per kSortPeriodMs, while the physics steps on every call.
    if (now > lastSort_ + kSortPeriodMs)
    {
        cableSort();
        lastSort_ = now;
    }
    for (Cable* c : cables_)
        c->idle(now);
}

void CableSetView::draw(CDrawContext* ctx, int x, int y, double perspective, const CRect& rect)
{
    // Clears the change flags first, so hasChanged reports only what happens after this draw.
    changed_ = false;
    filter_.resetChanged();
    physics_.persX = x;
    physics_.persY = y;
    // Stores the view's perspective, which moveA uses to place nodes under the pointer.
    physics_.persFactor = perspective;
    for (Cable* c : cables_)
        if (!filter_.isFiltered(c) && c->intersects(rect))
            c->draw(ctx, x, y, perspective, rect);
}

bool CableSetView::hasChanged() const
{
    if (changed_ || filter_.hasChanged())
        return true;
    for (const Cable* c : cables_)
        if (c->style().hasChanged(&c->node(0)))
            return true;
    return false;
}

void CableSetView::getChangeRange(CRect& rect) const
{
    if (changed_ || filter_.hasChanged())
    {
        rect = CRect(0, 0, kFullWidth, kFullHeight);
        return;
    }
    // The rect (-1,-1,-1,-1) means nothing collected yet. The first changed cable replaces it, and
    // later ones are united with it.
    rect = CRect(-1, -1, -1, -1);
    for (const Cable* c : cables_)
        if (c->style().hasChanged(&c->node(0)))
        {
            CRect r;
            c->getRange(r);
            if (rect.isEmpty())
                rect = r;
            else
                rect.unite(r);
        }
}

Cable* CableSetView::getCableAt(int x, int y) const
{
    // Searches from the end of the list, so the cable drawn on top is found first.
    for (auto it = cables_.rbegin(); it != cables_.rend(); ++it)
        if (!filter_.isFiltered(*it) && (*it)->mouseOver(x, y))
            return *it;
    return nullptr;
}

void CableSetView::setSelectedCable(Cable* c)
{
    filter_.setSelectedCable(c);
    // Clears every other cable's flag, so at most one cable is flagged selected.
    for (Cable* each : cables_)
        each->setSelected(false);
    if (c != nullptr)
        c->setSelected(true);
    changed_ = true;
}

void CableSetView::deleteSelectedCable()
{
    for (Cable* c : cables_)
        if (c->isSelected() && c->getOwner() != nullptr)
            c->getOwner()->disconnect();
}

void CableSetView::setFingerPosition(double x, double y)
{
    // Sets only the pointer position. Whether it pushes nodes depends on pointerActive.
    physics_.pointerX = x;
    physics_.pointerY = y;
}

void CableSetView::moveCables(double dx, double dy)
{
    for (Cable* c : cables_)
        c->move(dx, dy);
}
