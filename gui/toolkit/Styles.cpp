/*
 * Constructors of the style records fill their fields, clamp counts, derive missing sizes from the
 * bitmap, and give chosen bitmaps the toolkit's transparent colour through one helper. Bitmap
 * pointers are stored as given and never freed here. Only the display style's font and the choice
 * style's text array are owned and released. A choice style works in one of two modes, chosen by
 * whether texts is set: a text array indexed directly, or a list of text and value items. Every
 * choice accessor branches on that mode.
 */
#include "Styles.h"

#include <cstring>

namespace {
// A null bitmap is skipped, so any style may be built without a shadow or an image.
void makeTransparent(CBitmap* bitmap)
{
    if (bitmap != nullptr)
        bitmap->setTransparentColor(kTransparentGreen);
}
}  // namespace

// Frame count is clamped to at least 1, and the centre is half the frame size by integer division,
// so a 41 by 40 frame gives centre 20, 20. The bitmap gets the transparent colour only when asked;
// the shadow always gets it.
AKnobStyle::AKnobStyle(CBitmap* bitmap_, int frameWidth_, int frameHeight_, int frameCount_, bool transparent_,
                       CBitmap* shadow_)
    : bitmap(bitmap_)
    , shadow(shadow_)
    , frameWidth(frameWidth_)
    , frameHeight(frameHeight_)
    , frameCount(frameCount_ < 1 ? 1 : frameCount_)
    , transparent(transparent_)
    , centerX(frameWidth_ / 2)
    , centerY(frameHeight_ / 2)
{
    if (transparent)
        makeTransparent(bitmap);
    makeTransparent(shadow);
}

// Only the handle and the shadow get the transparent colour; the background is drawn as it is.
ASliderStyle::ASliderStyle(CBitmap* background_, CBitmap* handle_, int width_, int height_, int ax_, int ay_, int bx_,
                           int by_, int travel_, int steps_, CBitmap* shadow_)
    : background(background_)
    , handle(handle_)
    , shadow(shadow_)
    , steps(steps_)
    , width(width_)
    , height(height_)
    , ax(ax_)
    , ay(ay_)
    , bx(bx_)
    , by(by_)
    , travel(travel_)
{
    makeTransparent(handle);
    makeTransparent(shadow);
}

// Positions is clamped to at least 1 before hasDisabledFrame reads it, which works because
// positions is declared earlier. A bitmap taller than all position frames has an extra disabled
// frame: 3 positions of 20 pixels in an 80-pixel bitmap give 80 > 60, so true.
ASwitchStyle::ASwitchStyle(CBitmap* bitmap_, int frameWidth_, int frameHeight_, int positions_, bool transparent_,
                           CBitmap* shadow_)
    : bitmap(bitmap_)
    , shadow(shadow_)
    , frameWidth(frameWidth_)
    , frameHeight(frameHeight_)
    , positions(positions_ < 1 ? 1 : positions_)
    , transparent(transparent_)
    , hasDisabledFrame(bitmap_ != nullptr && bitmap_->getHeight() > positions * frameHeight_)
{
    // The bitmap gets the transparent colour whatever the transparent flag says.
    makeTransparent(bitmap);
    makeTransparent(shadow);
}

AButtonStyle::AButtonStyle(CBitmap* bitmap_, int frameWidth_, int frameHeight_, CBitmap* shadow_, CBitmap* disabled_)
    : bitmap(bitmap_)
    , shadow(shadow_)
    , disabled(disabled_)
    , frameWidth(frameWidth_)
    , frameHeight(frameHeight_)
{
    if (bitmap != nullptr)
    {
        makeTransparent(bitmap);
        // A negative size is derived from the bitmap: the full width, and half the height as for
        // two stacked frames, so a 100-pixel-tall bitmap gives 50.
        if (frameWidth < 0)
            frameWidth = bitmap->getWidth();
        if (frameHeight < 0)
            frameHeight = bitmap->getHeight() / 2;
    }
    makeTransparent(shadow);
}

int AButtonStyle::getOffset(int status, int look) const
{
    // Without a look option (negative), status alone picks the frame. With one, each look owns two
    // frames, so look 1 at status 1 picks frame 3, which is y = 60 for 20-pixel frames.
    return (look < 0 ? status : look + 2 * status) * frameHeight;
}

ADisplayStyle::ADisplayStyle(CBitmap* background_, int width_, int height_, int fontSize_, const CColor& colour_,
                             int alignment_, int fontStyle_)
    : background(background_)
    , width(width_)
    , height(height_)
    , fontSize(fontSize_)
    , alignment(alignment_)
    , fontStyle(fontStyle_)
    , colour(colour_)
{
    // Each instance builds its own font from the fields, so no two styles share the pointer that
    // the destructor deletes.
    createFontRef();
}

ADisplayStyle::ADisplayStyle(const ADisplayStyle& o)
    : background(o.background)
    , width(o.width)
    , height(o.height)
    , fontSize(o.fontSize)
    , alignment(o.alignment)
    , fontStyle(o.fontStyle)
    , colour(o.colour)
{
    // The copy makes a fresh font instead of taking o's pointer, so destroying either style leaves
    // the other's font intact.
    createFontRef();
}

ADisplayStyle& ADisplayStyle::operator=(const ADisplayStyle& o)
{
    if (this != &o)
    {
        background = o.background;
        width = o.width;
        height = o.height;
        fontSize = o.fontSize;
        alignment = o.alignment;
        fontStyle = o.fontStyle;
        colour = o.colour;
        // The font is rebuilt from the copied size and style; the old one is freed inside
        // createFontRef.
        createFontRef();
    }
    return *this;
}

ADisplayStyle::~ADisplayStyle()
{
    delete font;
}

void ADisplayStyle::createFontRef()
{
    // The first call finds font null from its initializer, so the delete does nothing; later calls
    // free the previous font before replacing it.
    delete font;
    font = new CFontDesc("Default", fontSize, fontStyle);
}

// Takes texts and count as given; the destructor later frees each entry and the array.
AChoiceStyle::AChoiceStyle(char** texts_, int count_, CFontDesc* font_, long fontSize_, long fontStyle_,
                           const CColor& colour_, const CColor& disabledColour_, CBitmap* background_)
    : count(count_)
    , texts(texts_)
    , font(font_)
    , fontSize(fontSize_)
    , fontStyle(fontStyle_)
    , colour(colour_)
    , disabledColour(disabledColour_)
    , background(background_)
{}

// A count of 0 allocates an empty array, yet texts is non-null, so the style is in text-array
// mode.
AChoiceStyle::AChoiceStyle(int count_, CFontDesc* font_, long fontSize_, long fontStyle_, const CColor& colour_,
                           const CColor& disabledColour_, CBitmap* background_)
    : count(count_)
    , texts(new char*[static_cast<std::size_t>(count_ > 0 ? count_ : 0)])
    , font(font_)
    , fontSize(fontSize_)
    , fontStyle(fontStyle_)
    , colour(colour_)
    , disabledColour(disabledColour_)
    , background(background_)
{
    for (int i = 0; i < count; ++i)
    {
        // Each text has kTextSize bytes and starts empty for the owner to copy into.
        texts[i] = new char[kTextSize];
        texts[i][0] = '\0';
    }
}

// Leaves texts null and count 0, so the style is an item list filled through addChoice.
AChoiceStyle::AChoiceStyle(CFontDesc* font_, long fontSize_, long fontStyle_, const CColor& colour_,
                           const CColor& disabledColour_, CBitmap* background_)
    : font(font_)
    , fontSize(fontSize_)
    , fontStyle(fontStyle_)
    , colour(colour_)
    , disabledColour(disabledColour_)
    , background(background_)
{}

// For a copy of a text-array style, count becomes 0 because the size now comes from items. texts
// stays null, so only the source frees its array.
AChoiceStyle::AChoiceStyle(const AChoiceStyle& o)
    : count(o.texts != nullptr ? 0 : o.count)
    , items(o.items)
    , font(o.font)
    , fontSize(o.fontSize)
    , fontStyle(o.fontStyle)
    , colour(o.colour)
    , disabledColour(o.disabledColour)
    , background(o.background)
{
    // A copy of a text-array style becomes an item list of the same texts, so
    // the two never share (and free) one array.
    if (o.texts != nullptr)
        for (int i = 0; i < o.count; ++i)
            items.push_back({o.texts[i] ? o.texts[i] : "", i});
}

AChoiceStyle::~AChoiceStyle()
{
    if (texts != nullptr)
    {
        for (int i = 0; i < count; ++i)
            delete[] texts[i];
        delete[] texts;
    }
}

void AChoiceStyle::addChoice(std::string text, int value)
{
    // Text-array styles ignore added choices.
    if (texts != nullptr)
        return;
    // A negative value becomes the item's position, so a third item added with -1 gets value 2.
    if (value < 0)
        value = static_cast<int>(items.size());
    items.push_back({std::move(text), value});
}

std::string AChoiceStyle::getChoice(int i) const
{
    // In either mode, out-of-range indices and null texts give an empty string.
    if (texts != nullptr)
        return i >= 0 && i < count && texts[i] != nullptr ? std::string(texts[i]) : std::string();
    return i >= 0 && i < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(i)].text : std::string();
}

int AChoiceStyle::getNbChoice() const
{
    return texts != nullptr ? count : static_cast<int>(items.size());
}

int AChoiceStyle::getChoiceValue(int i) const
{
    // In text-array mode the value is the index itself, unchecked.
    if (texts != nullptr)
        return i;
    return i >= 0 && i < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(i)].value : -1;
}

int AChoiceStyle::lookupChoiceValue(int v) const
{
    // Text-array mode maps values to indices one to one, so v comes back unchanged.
    if (texts != nullptr)
        return v;
    // A linear scan returns the first match, so an item whose value repeats an earlier one is
    // never found.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].value == v)
            return static_cast<int>(i);
    return -1;
}

// frameCount keeps its default of 1; the bitmap always gets the transparent colour, and null is
// skipped.
ACableConnectorStyle::ACableConnectorStyle(CBitmap* bitmap_, int width_, int height_, bool transparent_)
    : bitmap(bitmap_)
    , width(width_)
    , height(height_)
    , transparent(transparent_)
{
    makeTransparent(bitmap);
}

ACableConnectorStyle::ACableConnectorStyle(CBitmap* bitmap_, int width_, int height_, bool transparent_,
                                           int frameCount_)
    : bitmap(bitmap_)
    , width(width_)
    , height(height_)
    , transparent(transparent_)
    , frameCount(frameCount_)
{
    makeTransparent(bitmap);
}
