// Patch cables that hang between their jacks: each cable is a chain of 40
// mass points joined by springs, pulled by gravity, damped, pushed away by the
// pointer and swung when the window moves; drawn as a shaded tube. The set
// owns every cable of an editor window, orders them in depth and hit-tests
// them. Coordinates are the content coordinates of the cable panel (y down);
// times are the toolkit clock's milliseconds.
//
// Threads: the toolkit's thread only. Stepping allocates nothing.
#pragma once

#include "DrawContext.h"

#include <array>
#include <cstdint>
#include <vector>

class ACableInput;
class Cable;

struct Physics
{
    double gravity = 100.0;
    double springDamping = 0.04;  // not read by the model
    double velocityDamping = 0.04;
    double springStrength = 10.0;
    double timeStep = 0.01;
    double nodeMass = 0.01;
    bool pointerActive = true;
    double pointerX = -40.0;
    double pointerY = -40.0;
    double pointerStrength = 30.0;
    double pointerRadius = 50.0;
    double cableTension = 1.1;  // not read by the model
    double persFactor = 0.0;
    double persX = 0.0;
    double persY = 0.0;
    bool highQuality = true;

    void setGravity(double v) { gravity = v; }
    void setSpringDamping(double v) { springDamping = v; }
    void setSpringStrength(double v) { springStrength = v; }
    void setDeltaTime(double v) { timeStep = v; }
    void setFingerActive(bool on) { pointerActive = on; }
    void setFingerX(double v) { pointerX = v; }
    void setFingerY(double v) { pointerY = v; }
    void setCableTension(double v) { cableTension = v; }
    void setPers(double v) { persFactor = v; }
    void setPersX(double v) { persX = v; }
    void setPersY(double v) { persY = v; }
    void setRenderingQuality(bool high) { highQuality = high; }
};

struct CableNode
{
    double x = 0.0, y = 0.0, z = 0.0;
    double vx = 0.0, vy = 0.0;
    double fx = 0.0, fy = 0.0;
    double gravityScale = 1.0;
    double mass = 0.0;
    double inverseMass = 0.0;
    bool mobile = true;
    CableNode* prev = nullptr;
    CableNode* next = nullptr;

    void setPrec(CableNode* n) { prev = n; }
    void setNext(CableNode* n) { next = n; }
    void setMobile(bool m) { mobile = m; }
    void constrainedMove(double nx, double ny)
    {
        x = nx;
        y = ny;
    }
    void move(double dx, double dy)
    {
        x += dx;
        y += dy;
    }
    void moveA(const Physics& physics, bool immune);
    void moveB(const Physics& physics);
};

/// Unit vector of a 3-vector (the zero vector when shorter than 0.0001).
void normalise(double& x, double& y, double& z);

/// b moved toward a by amount / 255, per colour channel; alpha is b's.
CColor GetGradientCColor(const CColor& a, const CColor& b, int amount);

class CableStyle
{
public:
    static constexpr int kShades = 256;
    CableStyle(int passes, int nodes);

    void setColor(const CColor& c);
    bool hasChanged(const CableNode* nodes) const;
    void getRange(CRect& rect) const;
    void draw(CDrawContext* ctx, const CableNode* nodes, int x, int y, double perspective, bool selected,
              bool highQuality);
    static bool over(int px, int py, double x1, double y1, double x2, double y2);
    bool mouseOver(int x, int y) const;
    bool intersects(const CRect& rect) const;

    const CColor& shade(int k) const { return shades_[static_cast<std::size_t>(k)]; }
    const CColor& highlight() const { return highlight_; }
    const CPoint& point(int i) const { return points_[static_cast<std::size_t>(i)]; }
    int colorBuilds() const { return colorBuilds_; }

private:
    std::array<CColor, kShades> shades_{};
    CColor highlight_{};
    int passes_;
    int nodes_;
    std::vector<CPoint> points_;
    int lastX_ = 0, lastY_ = 0;
    double lastPerspective_ = 0.0;
    int colorBuilds_ = 0;
};

class Cable
{
public:
    static constexpr int kNodeCount = 40;
    static constexpr int kPasses = 5;
    static constexpr int kMaxStepsPerIdle = 100;

    Cable(double x1, double y1, double x2, double y2, Physics* physics, ACableInput* owner);

    void setFlavor(int flavour);
    int getFlavor() const { return flavour_; }
    void setColor(const CColor& c) { style_.setColor(c); }
    void setStartPos(double x, double y);
    void setEndPos(double x, double y);
    /// Window swing: interior nodes move by a weight that peaks mid-cable.
    void move(double dx, double dy);
    /// Runs the steps that the time since the last idle asks for (1..100).
    void idle(std::int64_t now);
    void draw(CDrawContext* ctx, int x, int y, double perspective, const CRect& rect);
    bool intersects(const CRect& rect) const { return style_.intersects(rect); }
    void getRange(CRect& rect) const { style_.getRange(rect); }
    bool isUsed(double x1, double y1, double x2, double y2, ACableInput* owner) const;
    void unused() { used_ = false; }
    bool isUnused() const { return !used_; }
    void markUsed(ACableInput* owner)
    {
        used_ = true;
        owner_ = owner;
    }
    void setFingerImmunity(bool on) { immune_ = on; }
    bool isFingerImmune() const { return immune_; }
    bool isInFrontOf(const Cable* other) const;
    int compareNodePair(const Cable* other, int i, int j) const;
    void setSelected(bool on) { selected_ = on; }
    bool isSelected() const { return selected_; }
    bool mouseOver(int x, int y) const { return style_.mouseOver(x, y); }
    double getNodeDist() const { return endDistance_ / (kNodeCount - 1); }
    void free();
    void updateCableDist();
    void applyRaideur() {}
    void setDropFactor(double) {}

    ACableInput* getOwner() const { return owner_; }
    const CableNode& node(int i) const { return nodes_[static_cast<std::size_t>(i)]; }
    CableNode& node(int i) { return nodes_[static_cast<std::size_t>(i)]; }
    CableStyle& style() { return style_; }
    const CableStyle& style() const { return style_; }
    double endDistance() const { return endDistance_; }

    /// The colours of flavours 1..5 and the dark end of every shade table.
    static const CColor color_oscillator, color_filter, color_envelope, color_vca, color_other, dark_color;

private:
    ACableInput* owner_;
    std::int64_t lastStep_ = 0;
    bool used_ = true;
    std::array<CableNode, kNodeCount> nodes_;
    CableStyle style_;
    Physics* physics_;
    bool immune_ = false;
    double endDistance_ = 0.0;
    int flavour_ = 0;
    bool selected_ = false;
};

class CableDisplayFilter
{
public:
    void maskColor(int bits);
    void unmaskColor(int bits);
    bool isColorMaskSet(int bits) const { return (mask_ & bits) != 0; }
    void setAll(bool on);
    void setSolo(bool on);
    void setSelectedCable(Cable* c) { selected_ = c; }
    Cable* getSelectedCable() const { return selected_; }
    /// True when the cable is hidden.
    bool isFiltered(const Cable* c) const;
    bool hasChanged() const { return changed_; }
    void resetChanged() { changed_ = false; }

private:
    Cable* selected_ = nullptr;
    int mask_ = 0;
    bool all_ = false;
    bool solo_ = false;
    bool changed_ = false;
};

class CableSetView
{
public:
    static constexpr int kCapacity = 500;
    static constexpr std::int64_t kSortPeriodMs = 500;
    /// The whole content area, redrawn when the set or its filter changed.
    static constexpr CCoord kFullWidth = 1010;
    static constexpr CCoord kFullHeight = 1360;

    CableSetView();
    virtual ~CableSetView();
    CableSetView(const CableSetView&) = delete;
    CableSetView& operator=(const CableSetView&) = delete;

    /// Reuses the cable between these two points (either direction) or
    /// appends a new one on top; null when the set is full.
    virtual Cable* addCable(double x1, double y1, double x2, double y2, ACableInput* owner);
    virtual void setCablePos1(int i, double x, double y);
    virtual void setCablePos2(int i, double x, double y);
    void startCableCheck();
    void endCableCheck();
    void idle(std::int64_t now);
    void draw(CDrawContext* ctx, int x, int y, double perspective, const CRect& rect);
    bool hasChanged() const;
    bool hasFilterChanged() const { return filter_.hasChanged(); }
    void getChangeRange(CRect& rect) const;
    Cable* getCableAt(int x, int y) const;
    void setSelectedCable(Cable* c);
    void deleteSelectedCable();
    void ensureOneSelectedCable() {}
    void setFingerPosition(double x, double y);
    void setFingerActive(bool on) { physics_.setFingerActive(on); }
    void moveCables(double dx, double dy);
    void freeCable(int i);
    void setCableTension(double v) { physics_.springStrength = v; }
    void setDropFactor(double v) { physics_.springStrength = v; }
    double getCableTension() const { return physics_.springStrength; }
    CableDisplayFilter* getDisplayFilter() { return &filter_; }
    void removeAllCables();
    void cableSort();

    int getCableCount() const { return static_cast<int>(cables_.size()); }
    Cable* getCable(int i) const { return cables_[static_cast<std::size_t>(i)]; }
    Physics& physics() { return physics_; }

private:
    Physics physics_;
    bool changed_ = false;
    std::vector<Cable*> cables_;
    int sortPosition_ = 0;
    CableDisplayFilter filter_;
    std::int64_t lastSort_ = 0;
};
