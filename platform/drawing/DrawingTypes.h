// Plain value types of the drawing layer: points, rectangles, colours, the
// mouse button word and the answers of mouse handlers.
//
// Pixel semantics (one rule for every drawing call):
// - a fill of the rectangle (l, t, r, b) covers the pixels x in [l, r) and
//   y in [t, b);
// - an outline (stroked rectangle, ellipse, arc, polygon, line) passes through
//   the centres of its corner pixels, so a one-pixel outline of (l, t, r, b)
//   covers columns l..r and rows t..b inclusive, and a line from p1 to p2 lights
//   both end pixels.
#pragma once

#include <algorithm>
#include <cstdint>

using CCoord = int;

struct CPoint
{
    CCoord h = 0;  // x
    CCoord v = 0;  // y
    CPoint() = default;
    CPoint(CCoord x, CCoord y)
        : h(x)
        , v(y)
    {}
    CPoint& offset(CCoord dx, CCoord dy)
    {
        h += dx;
        v += dy;
        return *this;
    }
    bool operator==(const CPoint& o) const { return h == o.h && v == o.v; }
    bool operator!=(const CPoint& o) const { return !(*this == o); }
    CCoord x() const { return h; }
    CCoord y() const { return v; }
};

struct CRect
{
    CCoord left = 0, top = 0, right = 0, bottom = 0;
    CRect() = default;
    CRect(CCoord l, CCoord t, CCoord r, CCoord b)
        : left(l)
        , top(t)
        , right(r)
        , bottom(b)
    {}
    CRect(const CPoint& origin, const CPoint& size)
        : left(origin.h)
        , top(origin.v)
        , right(origin.h + size.h)
        , bottom(origin.v + size.v)
    {}

    CCoord width() const { return right - left; }
    CCoord height() const { return bottom - top; }
    CCoord getWidth() const { return width(); }
    CCoord getHeight() const { return height(); }
    CRect& setWidth(CCoord w)
    {
        right = left + w;
        return *this;
    }
    CRect& setHeight(CCoord h)
    {
        bottom = top + h;
        return *this;
    }
    CRect& offset(CCoord dx, CCoord dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    CRect& inset(CCoord dx, CCoord dy)
    {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    /// Swaps the edges so that left <= right and top <= bottom.
    CRect& normalize()
    {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
        return *this;
    }
    /// Empty: nothing to cover (right not beyond left or bottom not below top).
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool pointInside(const CPoint& p) const { return p.h >= left && p.h < right && p.v >= top && p.v < bottom; }
    /// True when the two rectangles share at least one pixel.
    bool rectOverlap(const CRect& o) const
    {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    /// Intersection with o (empty, possibly inverted, when they do not overlap).
    CRect& bound(const CRect& o)
    {
        left = std::max(left, o.left);
        top = std::max(top, o.top);
        right = std::min(right, o.right);
        bottom = std::min(bottom, o.bottom);
        return *this;
    }
    /// Bounding box of both.
    CRect& unite(const CRect& o)
    {
        left = std::min(left, o.left);
        top = std::min(top, o.top);
        right = std::max(right, o.right);
        bottom = std::max(bottom, o.bottom);
        return *this;
    }
    CPoint getTopLeft() const { return {left, top}; }
    bool operator==(const CRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const CRect& o) const { return !(*this == o); }
};

struct CColor
{
    unsigned char red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const CColor& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const CColor& o) const { return !(*this == o); }
};

inline constexpr CColor kBlackCColor{0, 0, 0, 255};
inline constexpr CColor kWhiteCColor{255, 255, 255, 255};
inline constexpr CColor kGreyCColor{127, 127, 127, 255};
inline constexpr CColor kRedCColor{255, 0, 0, 255};
inline constexpr CColor kGreenCColor{0, 255, 0, 255};
inline constexpr CColor kBlueCColor{0, 0, 255, 255};
inline constexpr CColor kYellowCColor{255, 255, 0, 255};
inline constexpr CColor kTransparentCColor{255, 255, 255, 0};
/// The transparent colour of every bitmap drawn with transparency.
inline constexpr CColor kTransparentGreen{0, 255, 0, 255};

/// Mouse button word: buttons, modifier keys and the double-click bit.
enum CButton : long
{
    kLButton = 2,
    kMButton = 4,
    kRButton = 8,
    kShift = 16,
    kControl = 32,  // the command key
    kAlt = 64,      // the option key
    kApple = 128,   // the control key
    kDoubleClick = 1024,
};

/// What a view answers to a mouse press, move or release.
enum CMouseEventResult
{
    kMouseEventNotImplemented = 0,
    kMouseEventHandled = 1,
    kMouseEventNotHandled = 2,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3,
};

enum CHoriTxtAlign
{
    kLeftText = 0,
    kCenterText = 1,
    kRightText = 2,
};
