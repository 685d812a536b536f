#include "Bitmap.h"

#include <map>

namespace {
struct SourceTable
{
    std::map<int, drawing::bitmaps::Source> byNumber;
    drawing::bitmaps::Source fallback;
    int loads = 0;
};

SourceTable& table()
{
    static SourceTable t;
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
        if (image_.isValid())
            image_ = image_.convertedToFormat(juce::Image::ARGB);
        ++t.loads;
    }
}

CBitmap::CBitmap(const juce::Image& image)
    : image_(image.isValid() ? image.convertedToFormat(juce::Image::ARGB) : image)
{}

CBitmap::~CBitmap() = default;

void CBitmap::forget()
{
    if (--refs_ <= 0)
        delete this;
}

void CBitmap::setTransparentColor(const CColor& color)
{
    if (hasTransparentColor_ && color == transparentColor_)
        return;
    transparentColor_ = color;
    hasTransparentColor_ = true;
    masked_ = juce::Image();
}

const juce::Image& CBitmap::maskedImage()
{
    if (!hasTransparentColor_ || !image_.isValid())
        return image_;
    if (!masked_.isValid())
    {
        masked_ = image_.createCopy();
        juce::Image::BitmapData data(masked_, juce::Image::BitmapData::readWrite);
        const juce::Colour key = drawing::toJuce(transparentColor_).withAlpha(static_cast<juce::uint8>(255));
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                if (data.getPixelColour(x, y) == key)
                    data.setPixelColour(x, y, juce::Colours::transparentBlack);
    }
    return masked_;
}

void CBitmap::draw(CDrawContext* ctx, const CRect& rect, const CPoint& offset)
{
    if (ctx == nullptr)
        return;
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
