/*
 * Draws into JUCE images through a juce::Graphics that each context keeps, together with its own
 * clip, offset, colours, line and font state. Whenever the clip or offset changes, applyState
 * rebuilds the Graphics clip and origin from a saved base state. Lines and frames one pixel wide
 * are drawn as single-pixel fills so they land on exact pixels, while wider, antialiased or curved
 * outlines are built as paths and stroked, dashed if the line style asks for it. Offscreen
 * contexts fill a pooled image with their background and copy regions of it into another context
 * through drawImage.
 */
#include "DrawContext.h"

#include "EmbeddedFonts.h"
#include "ImagePool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {
// Path coordinates are moved onto pixel centres, so a one-pixel stroke covers one pixel column
// instead of half of two.
constexpr float kPixelCentre = 0.5f;
constexpr float kDashOn = 2.0f;  // dashed lines: pixels on, then off
// For pixel lines, step i is drawn when i % 4 < 2: pixels 0 and 1 on, 2 and 3 off, 4 and 5 on, and
// so on along the steps, not the distance.
constexpr int kDashPeriod = 4;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
constexpr float kHalfPi = 1.57079632679490f;

/// An image filled with background, its pixels written once (the framework's
/// clear fills through its renderer, pixel by pixel); from the image pool, as
/// an editor makes its layers anew at every open.
juce::Image makeImage(int width, int height, const CColor& background)
{
    // Every pixel is overwritten by the loop below, so the pooled image's earlier contents do not
    // matter.
    juce::Image image = drawing::imagepool::take(width, height, false);
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    const juce::PixelARGB fill = drawing::toJuce(background).getPixelARGB();
    for (int y = 0; y < pixels.height; ++y)
        std::fill_n(reinterpret_cast<juce::PixelARGB*>(pixels.getLinePointer(y)), pixels.width, fill);
    return image;
}
}  // namespace

juce::Image drawing::newImage(int width, int height, bool cleared)
{
    // Sizes below 1 become 1, so a zero or negative request still yields a 1x1 image.
    juce::Image image(juce::Image::ARGB, std::max(1, width), std::max(1, height), cleared, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Rounds the start of the pixels up and their end down to page boundaries. With 0x1000-byte
    // pages, data at 0x1010 of size 0x3000 gives begin 0x2000 and end 0x4000, which is two pages.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(pixels.data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(pixels.data) + pixels.size) & ~(page - 1);
    // Whole pages inside the pixels only; a kernel without the advice (before
    // Linux 5.14) refuses it and the pages come as they are written.
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    return image;
}

juce::Colour drawing::toJuce(const CColor& c)
{
    return juce::Colour(c.red, c.green, c.blue, c.alpha);
}

CColor drawing::fromJuce(juce::Colour c)
{
    return CColor{c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha()};
}

CDrawContext::CDrawContext(juce::Image& image)
    : image_(image)
    , g_(std::make_unique<juce::Graphics>(image_))
{
    // Saves the untouched state once; applyState returns to it before each change, which is what
    // lets a new clip be larger than the old one.
    g_->saveState();
    resetClipRect();
}

CDrawContext::~CDrawContext() = default;

void CDrawContext::setClipRect(const CRect& clip)
{
    clip_ = clip;
    // Keeps the clip inside the image, so clip_ is always in image coordinates.
    clip_.bound(CRect(0, 0, image_.getWidth(), image_.getHeight()));
    applyState();
}

void CDrawContext::setOffset(const CPoint& offset)
{
    offset_ = offset;
    applyState();
}

void CDrawContext::applyState()
{
    g_->restoreState();
    // Saves again at once so the base state stays on the stack for the next call.
    g_->saveState();
    // An empty clip is reduced to zero area so nothing draws, instead of leaving the previous clip
    // in place.
    if (clip_.isEmpty())
        g_->reduceClipRegion(0, 0, 0, 0);
    else
        g_->reduceClipRegion(clip_.left, clip_.top, clip_.width(), clip_.height());
    // The origin is set after the clip, so the clip stays in image coordinates while later drawing
    // is shifted.
    g_->setOrigin(offset_.h, offset_.v);
}

CRect& CDrawContext::getClipRect(CRect& clip) const
{
    clip = clip_;
    return clip;
}

void CDrawContext::resetClipRect()
{
    setClipRect(CRect(0, 0, image_.getWidth(), image_.getHeight()));
}

void CDrawContext::setFont(const CFontDesc* font, int size, int style)
{
    if (font == nullptr)
        font = kNormalFont;
    // Any size of 0 or less takes the font's own size; any negative style takes the font's own
    // faces.
    fontSize_ = size > 0 ? size : font->getSize();
    fontStyle_ = style >= 0 ? style : font->getStyle();
}

juce::Font CDrawContext::currentFont() const
{
    // Bold selects the typeface, while italic is applied afterwards on the font.
    juce::Font font(fonts::typeface((fontStyle_ & kBoldFace) != 0));
    font = font.withPointHeight(static_cast<float>(fontSize_));
    if (fontStyle_ & kItalicFace)
        font.setItalic(true);
    return font;
}

void CDrawContext::strokePath(const juce::Path& path)
{
    g_->setColour(drawing::toJuce(frameColor_));
    juce::PathStrokeType stroke(static_cast<float>(lineWidth_), juce::PathStrokeType::mitered,
                                juce::PathStrokeType::square);
    if (lineStyle_ == kLineOnOffDash)
    {
        // Dash lengths scale with the width: a width of 3 gives 6 pixels on and 6 off.
        const float dashes[2] = {kDashOn * lineWidth_, kDashOn * lineWidth_};
        juce::Path dashed;
        stroke.createDashedStroke(dashed, path, dashes, 2);
        g_->fillPath(dashed);
    }
    else
    {
        g_->strokePath(path, stroke);
    }
}

void CDrawContext::lineTo(const CPoint& p)
{
    drawLine(pen_, p);
    // The pen moves to the end point so consecutive lineTo calls join up.
    pen_ = p;
}

void CDrawContext::drawLine(const CPoint& from, const CPoint& to)
{
    if (drawMode_ == kCopyMode && lineWidth_ == 1)
    {
        // Bresenham: every pixel of the line, both ends included.
        g_->setColour(drawing::toJuce(frameColor_));
        int x = from.h, y = from.v;
        const int dx = std::abs(to.h - x), sx = x < to.h ? 1 : -1;
        const int dy = -std::abs(to.v - y), sy = y < to.v ? 1 : -1;
        // Bresenham error term. From (0,0) to (3,1): dx 3, dy -1, err 2, which plots (0,0), (1,0),
        // (2,1) and (3,1).
        int err = dx + dy;
        for (int i = 0;; ++i)
        {
            if (lineStyle_ == kLineSolid || (i % kDashPeriod) < kDashPeriod / 2)
                g_->fillRect(x, y, 1, 1);
            if (x == to.h && y == to.v)
                break;
            const int e2 = 2 * err;
            if (e2 >= dy)
            {
                err += dy;
                x += sx;
            }
            if (e2 <= dx)
            {
                err += dx;
                y += sy;
            }
        }
        return;
    }
    juce::Path path;
    path.startNewSubPath(from.h + kPixelCentre, from.v + kPixelCentre);
    path.lineTo(to.h + kPixelCentre, to.v + kPixelCentre);
    strokePath(path);
}

void CDrawContext::drawPoint(const CPoint& p, const CColor& color)
{
    g_->setColour(drawing::toJuce(color));
    g_->fillRect(p.h, p.v, 1, 1);
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle style)
{
    CRect r(rect);
    // Normalizing lets rectangles given with swapped corners draw the same way.
    r.normalize();
    if (style != kDrawStroked)
    {
        g_->setColour(drawing::toJuce(fillColor_));
        if (!r.isEmpty())
            g_->fillRect(r.left, r.top, r.width(), r.height());
    }
    if (style == kDrawFilled)
        return;
    if (lineWidth_ == 1 && lineStyle_ == kLineSolid)
    {
        g_->setColour(drawing::toJuce(frameColor_));
        // The frame includes the right and bottom edges. A rect (0,0,10,5) is filled over x 0..9
        // but framed over x 0..10, which is 11 pixels.
        const int w = r.width() + 1, h = r.height() + 1;
        g_->fillRect(r.left, r.top, w, 1);
        g_->fillRect(r.left, r.bottom, w, 1);
        g_->fillRect(r.left, r.top, 1, h);
        g_->fillRect(r.right, r.top, 1, h);
        return;
    }
    juce::Path path;
    path.addRectangle(r.left + kPixelCentre, r.top + kPixelCentre, static_cast<float>(r.width()),
                      static_cast<float>(r.height()));
    strokePath(path);
}

void CDrawContext::drawPolygon(const CPoint* points, int count, CDrawStyle style)
{
    // Fewer than two points draw nothing.
    if (points == nullptr || count < 2)
        return;
    if (style != kDrawStroked)
    {
        juce::Path fill;
        fill.startNewSubPath(static_cast<float>(points[0].h), static_cast<float>(points[0].v));
        for (int i = 1; i < count; ++i)
            fill.lineTo(static_cast<float>(points[i].h), static_cast<float>(points[i].v));
        // Only the fill is closed; the outline below is an open polyline, so the last point is not
        // joined back to the first.
        fill.closeSubPath();
        g_->setColour(drawing::toJuce(fillColor_));
        g_->fillPath(fill);
    }
    if (style == kDrawFilled)
        return;
    if (drawMode_ == kCopyMode && lineWidth_ == 1)
    {
        for (int i = 1; i < count; ++i)
            drawLine(points[i - 1], points[i]);
        return;
    }
    juce::Path path;
    path.startNewSubPath(points[0].h + kPixelCentre, points[0].v + kPixelCentre);
    for (int i = 1; i < count; ++i)
        path.lineTo(points[i].h + kPixelCentre, points[i].v + kPixelCentre);
    strokePath(path);
}

void CDrawContext::drawEllipse(const CRect& rect, CDrawStyle style)
{
    CRect r(rect);
    r.normalize();
    if (style != kDrawStroked)
    {
        g_->setColour(drawing::toJuce(fillColor_));
        g_->fillEllipse(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.width()),
                        static_cast<float>(r.height()));
    }
    if (style == kDrawFilled)
        return;
    juce::Path path;
    path.addEllipse(r.left + kPixelCentre, r.top + kPixelCentre, static_cast<float>(r.width()),
                    static_cast<float>(r.height()));
    strokePath(path);
}

void CDrawContext::drawArc(const CRect& rect, float angle1, float angle2, CDrawStyle style)
{
    CRect r(rect);
    r.normalize();
    // Our angles turn counter-clockwise from 3 o'clock; JUCE's clockwise from 12.
    const float from = kHalfPi - angle1 * kDegreesToRadians;
    const float to = kHalfPi - angle2 * kDegreesToRadians;
    if (style != kDrawStroked)
    {
        juce::Path pie;
        pie.addPieSegment(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.width()),
                          static_cast<float>(r.height()), from, to, 0.0f);
        g_->setColour(drawing::toJuce(fillColor_));
        g_->fillPath(pie);
    }
    if (style == kDrawFilled)
        return;
    juce::Path path;
    // The centre gets the half-pixel offset like other stroked outlines; the radii are half the
    // width and height.
    path.addCentredArc(r.left + kPixelCentre + r.width() / 2.0f, r.top + kPixelCentre + r.height() / 2.0f,
                       r.width() / 2.0f, r.height() / 2.0f, 0.0f, from, to, true);
    strokePath(path);
}

void CDrawContext::beginLayer(float alpha)
{
    g_->beginTransparencyLayer(alpha);
}

void CDrawContext::endLayer()
{
    g_->endTransparencyLayer();
}

void CDrawContext::drawString(const char* text, const CRect& rect, bool opaque, CHoriTxtAlign align)
{
    if (text == nullptr)
        return;
    CRect r(rect);
    r.normalize();
    if (opaque)
    {
        g_->setColour(drawing::toJuce(fillColor_));
        g_->fillRect(r.left, r.top, r.width(), r.height());
    }
    // Text is always vertically centred; any alignment other than left or right centres it
    // horizontally.
    int justification = juce::Justification::verticallyCentred;
    justification |= align == kLeftText ? juce::Justification::left
        : align == kRightText           ? juce::Justification::right
                                        : juce::Justification::horizontallyCentred;
    g_->setColour(drawing::toJuce(fontColor_));
    g_->setFont(currentFont());
    // The final false draws text that is too long clipped, without an ellipsis.
    g_->drawText(juce::String::fromUTF8(text), juce::Rectangle<int>(r.left, r.top, r.width(), r.height()),
                 juce::Justification(justification), false);
}

int CDrawContext::getStringWidth(const char* text)
{
    if (text == nullptr)
        return 0;
    return currentFont().getStringWidth(juce::String::fromUTF8(text));
}

void CDrawContext::drawImage(const juce::Image& image, const CRect& srcRect, const CPoint& dest, unsigned char alpha)
{
    if (!image.isValid() || srcRect.isEmpty() || alpha == 0)
        return;
    // Opacity is reset afterwards so later fills are not faded.
    g_->setOpacity(alpha / 255.0f);
    // Destination and source sizes are equal, so the image is drawn unscaled.
    g_->drawImage(image, dest.h, dest.v, srcRect.width(), srcRect.height(), srcRect.left, srcRect.top, srcRect.width(),
                  srcRect.height());
    g_->setOpacity(1.0f);
}

CColor CDrawContext::getPixel(int x, int y) const
{
    // Reads in image coordinates; the offset and clip do not apply.
    return drawing::fromJuce(image_.getPixelAt(x, y));
}

// ImageHolder is the first base, so heldImage exists before CDrawContext binds its reference to
// it.
COffscreenContext::COffscreenContext(CFrame*, int width, int height, const CColor& background)
    : drawing::ImageHolder{makeImage(width, height, background)}
    , CDrawContext(heldImage)
{}

COffscreenContext::~COffscreenContext() = default;

void COffscreenContext::copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& srcOffset)
{
    if (dest == nullptr)
        return;
    CRect r(destRect);
    r.normalize();
    if (r.isEmpty())
        return;
    // The source rectangle has r's size and starts at srcOffset in this image.
    dest->drawImage(heldImage, CRect(srcOffset.h, srcOffset.v, srcOffset.h + r.width(), srcOffset.v + r.height()),
                    r.getTopLeft(), 255);
}
