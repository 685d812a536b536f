/*
 * Keeps a process-wide table of picture makers keyed by resource number, plus an optional
 * fallback, and builds CBitmap objects from it. The constructor calls the maker, converts its
 * image to ARGB and counts the load. Bitmaps are reference counted by hand and delete themselves
 * at the last forget(). Transparent drawing uses a lazily built copy in which the opaque key
 * colour is cleared, and a new key colour discards that copy.
 */
#include "Bitmap.h"

#include "patterns/ModuleStatics.h"

#include <algorithm>
#include <map>

namespace {
struct SourceTable
{
    std::map<int, drawing::bitmaps::Source> byNumber;
    drawing::bitmaps::Source fallback;
    int loads = 0;
};

// Kept until the module's end (ModuleStatics.h): an editor may still draw
// on another thread while the process's static objects are destroyed.
SourceTable& table()
{
    static SourceTable& t = vyr::ModuleStatics::adopt(new SourceTable);
    return t;
}
}  // namespace

void drawing::bitmaps::registerSource(int resourceId, Source source)
{
    table().byNumber[resourceId] = std::move(source);
}

void drawing::bitmaps::setFallback(Source source)
{
    table().fallback = std::move(source);
}

void drawing::bitmaps::clearSources()
{
    table().byNumber.clear();
    table().fallback = nullptr;
}

int drawing::bitmaps::loadCount()
{
    return table().loads;
}

CBitmap::CBitmap(int resourceId)
    : resourceId_(resourceId)
{
    SourceTable& t = table();
    auto it = t.byNumber.find(resourceId);
    const drawing::bitmaps::Source* source =
        it != t.byNumber.end() ? &it->second : (t.fallback ? &t.fallback : nullptr);
    if (source != nullptr)
    {
        image_ = (*source)(resourceId);
        // The conversion gives every picture JUCE's premultiplied 32-bit layout, which maskedImage
        // relies on when it compares pixels with the key.
        if (image_.isValid())
            image_ = image_.convertedToFormat(juce::Image::ARGB);
        // Counted even when the maker returned an invalid image.
        ++t.loads;
    }
}

CBitmap::CBitmap(const juce::Image& image)
    : image_(image.isValid() ? image.convertedToFormat(juce::Image::ARGB) : image)
{}

CBitmap::~CBitmap() = default;

void CBitmap::forget()
{
    // A bitmap starts with one reference, so one remember() followed by two forget() calls deletes
    // it; the object must not be touched after the deleting call.
    if (--refs_ <= 0)
        delete this;
}

void CBitmap::setTransparentColor(const CColor& color)
{
    // Setting the same key again keeps the cached masked copy.
    if (hasTransparentColor_ && color == transparentColor_)
        return;
    transparentColor_ = color;
    hasTransparentColor_ = true;
    // Dropping the cache makes the next transparent draw rebuild it for the new key.
    masked_ = juce::Image();
}

const juce::Image& CBitmap::maskedImage()
{
    if (!hasTransparentColor_ || !image_.isValid())
        return image_;
    if (!masked_.isValid())
    {
        // Only the opaque key colour is taken out (pixels are premultiplied,
        // so an opaque pixel matches the key exactly). A picture without it
        // is drawn as it is, with no copy.
        const juce::uint32 key =
            drawing::toJuce(transparentColor_).withAlpha(static_cast<juce::uint8>(255)).getPixelARGB().getNativeARGB();
        auto isKey = [key](const juce::PixelARGB& p) { return p.getNativeARGB() == key; };
        auto row = [](const juce::Image::BitmapData& data, int y) {
            return reinterpret_cast<juce::PixelARGB*>(data.getLinePointer(y));
        };
        // The read-only scan stops at the first row that holds a key pixel.
        bool keyed = false;
        {
            const juce::Image::BitmapData data(image_, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < data.height && !keyed; ++y)
                keyed = std::any_of(row(data, y), row(data, y) + data.width, isKey);
        }
        if (!keyed)
        {
            masked_ = image_;
            return masked_;
        }
        // Only a picture with key pixels is copied; each key pixel in the copy becomes fully
        // transparent black.
        masked_ = image_.createCopy();
        const juce::Image::BitmapData data(masked_, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < data.height; ++y)
            std::replace_if(row(data, y), row(data, y) + data.width, isKey, juce::PixelARGB(0, 0, 0, 0));
    }
    return masked_;
}

void CBitmap::draw(CDrawContext* ctx, const CRect& rect, const CPoint& offset)
{
    if (ctx == nullptr)
        return;
    // The source rectangle is offset plus rect's size: offset (10, 20) with a 30x40 rect gives
    // (10, 20, 40, 60), drawn at rect's top-left.
    ctx->drawImage(image_, CRect(offset.h, offset.v, offset.h + rect.width(), offset.v + rect.height()),
                   rect.getTopLeft(), 255);
}

void CBitmap::drawTransparent(CDrawContext* ctx, const CRect& rect, const CPoint& offset)
{
    drawAlphaBlend(ctx, rect, offset, 255);
}

void CBitmap::drawAlphaBlend(CDrawContext* ctx, const CRect& rect, const CPoint& offset, unsigned char alpha)
{
    if (ctx == nullptr)
        return;
    ctx->drawImage(maskedImage(), CRect(offset.h, offset.v, offset.h + rect.width(), offset.v + rect.height()),
                   rect.getTopLeft(), alpha);
}
