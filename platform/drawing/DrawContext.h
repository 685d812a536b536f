// Draw contexts: drawing calls into an image through JUCE's software
// renderer. A CDrawContext draws into an image it does not own (the window's
// back buffer); a COffscreenContext owns its image and copies it into another
// context. Pixel semantics: DrawingTypes.h.
//
// Threads: a context is used by one thread at a time (the toolkit's thread).
#pragma once

#include "DrawingTypes.h"
#include "Fonts.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>

class CFrame;

enum CLineStyle
{
    kLineSolid = 0,
    kLineOnOffDash = 1,
};

enum CDrawMode
{
    kCopyMode = 0,   // lines and points pixel-exact, no smoothing
    kAntialias = 1,  // lines smoothed
};

enum CDrawStyle
{
    kDrawStroked = 0,
    kDrawFilled = 1,
    kDrawFilledAndStroked = 2,
};

class CDrawContext
{
public:
    /// Draws into image, which must outlive the context.
    explicit CDrawContext(juce::Image& image);
    virtual ~CDrawContext();
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    // ---- clip: replaces the previous clip (it can grow again), always
    // limited to the image.
    void setClipRect(const CRect& clip);
    CRect& getClipRect(CRect& clip) const;
    void resetClipRect();
    /// Moves the origin of every later drawing call (the clip stays where it
    /// is, in image coordinates).
    void setOffset(const CPoint& offset);
    CPoint getOffset() const { return offset_; }

    // ---- state
    void setFrameColor(const CColor& c) { frameColor_ = c; }
    void setFillColor(const CColor& c) { fillColor_ = c; }
    void setFontColor(const CColor& c) { fontColor_ = c; }
    CColor getFrameColor() const { return frameColor_; }
    CColor getFillColor() const { return fillColor_; }
    CColor getFontColor() const { return fontColor_; }
    void setLineWidth(int width) { lineWidth_ = width < 1 ? 1 : width; }
    int getLineWidth() const { return lineWidth_; }
    void setLineStyle(CLineStyle style) { lineStyle_ = style; }
    CLineStyle getLineStyle() const { return lineStyle_; }
    void setDrawMode(CDrawMode mode) { drawMode_ = mode; }
    CDrawMode getDrawMode() const { return drawMode_; }
    /// Font, size in points (0: the font's own) and face bits (-1: the font's).
    void setFont(const CFontDesc* font, int size = 0, int style = -1);
    int getFontSize() const { return fontSize_; }

    // ---- shapes (outlines in the frame colour, fills in the fill colour)
    void moveTo(const CPoint& p) { pen_ = p; }
    void lineTo(const CPoint& p);
    void drawLine(const CPoint& from, const CPoint& to);
    void drawPoint(const CPoint& p, const CColor& color);
    void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked);
    void fillRect(const CRect& rect) { drawRect(rect, kDrawFilled); }
    void drawPolygon(const CPoint* points, int count, CDrawStyle style = kDrawStroked);
    void drawEllipse(const CRect& rect, CDrawStyle style = kDrawStroked);
    /// Arc of the ellipse in rect from angle1 to angle2 (degrees,
    /// counter-clockwise from 3 o'clock).
    void drawArc(const CRect& rect, float angle1, float angle2, CDrawStyle style = kDrawStroked);

    // ---- translucent layers
    /// What is drawn from here to endLayer() lands in a layer (as big as the
    /// clip) that is then blended over what was there with alpha (0..1), so
    /// overlapping strokes of one shape do not add up. The clip and offset
    /// must not change in between.
    void beginLayer(float alpha);
    void endLayer();

    // ---- text in the font colour
    void drawString(const char* text, const CRect& rect, bool opaque = false, CHoriTxtAlign align = kCenterText);
    int getStringWidth(const char* text);

    // ---- images
    /// Draws srcRect of image with its top-left at dest, blended with alpha
    /// (0..255) over what is there.
    void drawImage(const juce::Image& image, const CRect& srcRect, const CPoint& dest, unsigned char alpha = 255);

    juce::Image& getImage() { return image_; }
    int getWidth() const { return image_.getWidth(); }
    int getHeight() const { return image_.getHeight(); }
    /// The colour of one pixel (for tests and pictures).
    CColor getPixel(int x, int y) const;

protected:
    juce::Font currentFont() const;
    void strokePath(const juce::Path& path);

    juce::Image& image_;
    std::unique_ptr<juce::Graphics> g_;
    void applyState();

    CRect clip_;
    CPoint offset_;
    CColor frameColor_ = kBlackCColor;
    CColor fillColor_ = kWhiteCColor;
    CColor fontColor_ = kBlackCColor;
    int lineWidth_ = 1;
    CLineStyle lineStyle_ = kLineSolid;
    CDrawMode drawMode_ = kCopyMode;
    int fontSize_ = 12;
    int fontStyle_ = kNormalFace;
    CPoint pen_;
};

namespace drawing {
/// Holds the image of an offscreen context (constructed before the context).
struct ImageHolder
{
    juce::Image heldImage;
};
}  // namespace drawing

/// A context with its own image (a double buffer).
class COffscreenContext : private drawing::ImageHolder, public CDrawContext
{
public:
    /// An image of width x height filled with background.
    COffscreenContext(CFrame* frame, int width, int height, const CColor& background = kBlackCColor);
    ~COffscreenContext() override;

    /// Copies destRect of dest from this image, starting at srcOffset of this
    /// image, replacing what dest had there (dest's clip applies).
    void copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& srcOffset = CPoint());
};

namespace drawing {
juce::Colour toJuce(const CColor& c);
CColor fromJuce(juce::Colour c);
/// A new ARGB image for pixels the caller writes at once (its memory cleared
/// to transparent black when cleared is set). The memory is taken from the
/// system in one step: a picture's pages, touched one by one by its first
/// writes, would each cost a page fault of their own.
juce::Image newImage(int width, int height, bool cleared);
}  // namespace drawing
