// Style records: what a widget takes its look (and some behaviour) from. The
// GuiInterface holds them by value in its tables; widgets keep pointers to
// entries. Bitmaps are not owned (the BitmapManager's cache holds them).
#pragma once

#include "Bitmap.h"
#include "Fonts.h"

#include <string>
#include <vector>

struct AKnobStyle
{
    /// Default travel of circular dragging, measured clockwise from straight
    /// down (about 30 and 330 degrees).
    static constexpr float kDefaultStartAngle = 0.5233333f;
    static constexpr float kDefaultEndAngle = 5.7566667f;

    AKnobStyle(CBitmap* bitmap, int frameWidth, int frameHeight, int frameCount, bool transparent, CBitmap* shadow);

    CBitmap* bitmap;
    CBitmap* shadow;
    int frameWidth;
    int frameHeight;
    int frameCount;
    bool transparent;
    bool endless = false;
    float startAngle = kDefaultStartAngle;
    float endAngle = kDefaultEndAngle;
    int centerX;
    int centerY;
    bool circularAllowed = true;
    bool reversed = false;
    bool clickStep = false;
    float defaultValue = 0.5f;
    int doubleClickTime = 0;  // ms; 0 = no double click
    bool springReturn = false;
};

struct ASliderStyle
{
    ASliderStyle(CBitmap* background, CBitmap* handle, int width, int height, int ax, int ay, int bx, int by,
                 int travel, int steps, CBitmap* shadow);

    CBitmap* background;
    CBitmap* handle;
    CBitmap* shadow;
    int steps;  // 0 = continuous
    int width;
    int height;
    int ax, ay, bx, by;  // handle rectangle at position 0 (vertical); handle size (horizontal)
    int travel;
    bool horizontal = false;
    int backgroundOffsetX = 0;
    bool clickStep = false;
};

struct ASwitchStyle
{
    ASwitchStyle(CBitmap* bitmap, int frameWidth, int frameHeight, int positions, bool transparent, CBitmap* shadow);

    CBitmap* bitmap;
    CBitmap* shadow;
    int frameWidth;
    int frameHeight;
    int positions;
    bool transparent;
    bool reversed = false;
    int mode = 0;  // 0 next position, 1 click height selects the value
    bool hasDisabledFrame;
};

struct AButtonStyle
{
    AButtonStyle(CBitmap* bitmap, int frameWidth, int frameHeight, CBitmap* shadow, CBitmap* disabled);
    /// Source y of the frame for a status and look option.
    int getOffset(int status, int look) const;

    CBitmap* bitmap;
    CBitmap* shadow;
    CBitmap* disabled;
    int frameWidth;
    int frameHeight;
};

struct ADisplayStyle
{
    ADisplayStyle(CBitmap* background, int width, int height, int fontSize, const CColor& colour, int alignment,
                  int fontStyle);
    ADisplayStyle(const ADisplayStyle& other);
    ADisplayStyle& operator=(const ADisplayStyle& other);
    virtual ~ADisplayStyle();
    /// Rebuilds the font from the fields.
    void createFontRef();

    CBitmap* background;
    int width;
    int height;
    int fontSize;
    int alignment;  // 0 left, 1 centre, 2 right
    int fontStyle;
    CColor colour;
    CFontDesc* font = nullptr;  // owned
};

struct ChoiceItem
{
    std::string text;
    int value;
};

struct AChoiceStyle
{
    /// Text-array style taking over texts (count entries, each new[]'d, the
    /// array too).
    AChoiceStyle(char** texts, int count, CFontDesc* font, long fontSize, long fontStyle, const CColor& colour,
                 const CColor& disabledColour, CBitmap* background);
    /// Text-array style of count empty texts of 64 bytes for the owner to fill.
    AChoiceStyle(int count, CFontDesc* font, long fontSize, long fontStyle, const CColor& colour,
                 const CColor& disabledColour, CBitmap* background);
    /// Empty item-list style.
    AChoiceStyle(CFontDesc* font, long fontSize, long fontStyle, const CColor& colour, const CColor& disabledColour,
                 CBitmap* background);
    AChoiceStyle(const AChoiceStyle& other);
    AChoiceStyle& operator=(const AChoiceStyle& other) = delete;
    ~AChoiceStyle();

    static constexpr int kTextSize = 64;

    /// Item-list styles only; a negative value becomes the item's position.
    void addChoice(std::string text, int value);
    std::string getChoice(int i) const;
    int getNbChoice() const;
    int getChoiceValue(int i) const;
    /// Index of the first choice whose value is v, -1 when none.
    int lookupChoiceValue(int v) const;

    int count = 0;
    std::vector<ChoiceItem> items;
    char** texts = nullptr;
    CFontDesc* font;
    long fontSize;
    long fontStyle;
    CColor colour;
    CColor disabledColour;
    CBitmap* background;
};

struct ACableConnectorStyle
{
    ACableConnectorStyle(CBitmap* bitmap, int width, int height, bool transparent);
    ACableConnectorStyle(CBitmap* bitmap, int width, int height, bool transparent, int frameCount);

    CBitmap* bitmap;
    CBitmap* plugBitmap = nullptr;
    int width;
    int height;
    bool transparent;
    int frameCount = 1;
    bool connectedFrame = false;
};
