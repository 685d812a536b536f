/*
 * Keeps the pointer's hidden state in one file-local flag that the hide and show calls and their
 * aliases only set. Also unites rectangles and converts HSL colours, with the hue wrapped into
 * 0..1.
 */
#include "ToolkitHelpers.h"

#include "Clock.h"

namespace {
bool gCursorHidden = false;
constexpr float kOneThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;
constexpr float kChannelMax = 255.0f;
}  // namespace

std::int64_t getTimeMillis()
{
    return drawing::nowMillis();
}

void hideCursor()
{
    gCursorHidden = true;
}

void showCursor()
{
    gCursorHidden = false;
}

void hideMousePointer()
{
    hideCursor();
}

void showMousePointer()
{
    showCursor();
}

bool isCursorHidden()
{
    return gCursorHidden;
}

void unionRect(CRect& a, CRect b)
{
    // An empty operand is left out so it cannot widen the box; if a is empty, it simply takes b.
    if (a.isEmpty())
    {
        a = b;
        return;
    }
    if (b.isEmpty())
        return;
    a.unite(b);
}

CColor MakeCColor(int r, int g, int b, int a)
{
    return CColor{static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b),
                  static_cast<unsigned char>(a)};
}

float Hue_2_RGB(float low, float high, float h)
{
    if (h < 0.0f)
        h += 1.0f;
    if (h > 1.0f)
        h -= 1.0f;
    if (6.0f * h < 1.0f)
        return low + (high - low) * 6.0f * h;
    if (2.0f * h < 1.0f)
        return high;
    if (3.0f * h < 2.0f)
        return low + (high - low) * (kTwoThirds - h) * 6.0f;
    return low;
}

CColor HSL2RGB(float h, float s, float l)
{
    // Zero saturation gives grey: l 0.5 gives 127 in each channel, the product 127.5 truncated.
    if (s == 0.0f)
    {
        const int v = static_cast<int>(l * kChannelMax);
        return MakeCColor(v, v, v, 0);
    }
    const float high = l < 0.5f ? l * (1.0f + s) : (l + s) - s * l;
    const float low = 2.0f * l - high;
    // Red, green and blue sample the hue a third ahead of h, at h, and a third behind. HSL 0, 1,
    // 0.5 gives high 1 and low 0, so the colour is 255, 0, 0.
    return MakeCColor(static_cast<int>(kChannelMax * Hue_2_RGB(low, high, h + kOneThird)),
                      static_cast<int>(kChannelMax * Hue_2_RGB(low, high, h)),
                      static_cast<int>(kChannelMax * Hue_2_RGB(low, high, h - kOneThird)), 0);
}
