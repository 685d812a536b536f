// Fonts of the drawing layer. Every text is drawn with one embedded free font
// (DejaVu Sans, regular and bold: fonts/EmbeddedFonts.h), so pictures are the
// same on every machine whatever fonts it has installed.
#pragma once

#include <string>

enum CTxtFace
{
    kNormalFace = 0,
    kBoldFace = 1,
    kItalicFace = 2,
};

/// A font: name (informative only), size in points and face bits.
class CFontDesc
{
public:
    CFontDesc(const char* name = "Default", int size = 12, int style = kNormalFace)
        : name_(name ? name : "")
        , size_(size)
        , style_(style)
    {}
    const std::string& getName() const { return name_; }
    int getSize() const { return size_; }
    int getStyle() const { return style_; }
    void setSize(int size) { size_ = size; }
    void setStyle(int style) { style_ = style; }

private:
    std::string name_;
    int size_;
    int style_;
};

/// The two standard fonts: normal (12 points) and small normal (11 points).
extern CFontDesc* const kNormalFont;
extern CFontDesc* const kNormalFontSmall;
