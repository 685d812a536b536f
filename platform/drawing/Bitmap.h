// Bitmaps addressed by resource number. A process-wide table maps numbers to
// the code that makes each picture (the editor registers its generated
// artwork, tests register theirs); a bitmap whose number has no source is
// empty and draws nothing.
//
// Threads: the toolkit's thread only.
#pragma once

#include "DrawContext.h"

#include <functional>

class CBitmap
{
public:
    /// The picture registered under resourceId (empty when there is none).
    explicit CBitmap(int resourceId);
    /// A bitmap holding image.
    explicit CBitmap(const juce::Image& image);
    virtual ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // Reference count: a new bitmap has one reference; forget() drops one and
    // deletes the bitmap at zero.
    void remember() { ++refs_; }
    void forget();
    int getNbReference() const { return refs_; }

    int getWidth() const { return image_.isValid() ? image_.getWidth() : 0; }
    int getHeight() const { return image_.isValid() ? image_.getHeight() : 0; }
    bool isLoaded() const { return image_.isValid(); }
    int getResourceId() const { return resourceId_; }

    /// Pixels of exactly this colour become fully transparent when drawn with
    /// drawTransparent.
    void setTransparentColor(const CColor& color);
    CColor getTransparentColor() const { return transparentColor_; }
    bool hasTransparentColor() const { return hasTransparentColor_; }

    /// Draws the part of the bitmap starting at offset into rect (rect's size).
    void draw(CDrawContext* ctx, const CRect& rect, const CPoint& offset = CPoint());
    /// As draw, with the transparent colour left out.
    void drawTransparent(CDrawContext* ctx, const CRect& rect, const CPoint& offset = CPoint());
    /// As drawTransparent, blended at alpha (0..255).
    void drawAlphaBlend(CDrawContext* ctx, const CRect& rect, const CPoint& offset = CPoint(),
                        unsigned char alpha = 128);

    const juce::Image& getImage() const { return image_; }

private:
    const juce::Image& maskedImage();

    int resourceId_ = -1;
    int refs_ = 1;
    juce::Image image_;
    juce::Image masked_;
    CColor transparentColor_ = kTransparentGreen;
    bool hasTransparentColor_ = false;
};

/// The table of bitmap sources by resource number.
namespace drawing::bitmaps {
using Source = std::function<juce::Image(int resourceId)>;
/// Registers the maker of one number (replaces an earlier one).
void registerSource(int resourceId, Source source);
/// Registers a maker asked for every number without a source of its own.
void setFallback(Source source);
/// Removes every source and the fallback.
void clearSources();
/// How many pictures have been made since the start (a test's probe).
int loadCount();
}  // namespace drawing::bitmaps
