// Small standard controls: a one-line text edit, a momentary (kick) button,
// an on/off button and a bitmap that shows one frame of a filmstrip per value.
// Filmstrips hold their frames stacked vertically.
#pragma once

#include "View.h"

#include <string>

/// A one-line text field. A click or takeFocus starts editing; Return (or a
/// click elsewhere) ends it and tells the listener, Escape ends it and
/// restores the text it had. While it edits it takes every key.
class CTextEdit : public CControl
{
public:
    CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* text = nullptr,
              CBitmap* background = nullptr, long style = 0);
    ~CTextEdit() override;

    void setText(const char* text);
    void getText(char* text) const;  // copies into a buffer of at least 256 bytes
    const std::string& getText() const { return text_; }
    void setFont(const CFontDesc* font) { font_ = font; }
    void setFontColor(const CColor& c) { fontColor_ = c; }
    void setBackColor(const CColor& c) { backColor_ = c; }
    void setFrameColor(const CColor& c) { frameColor_ = c; }
    void setHoriAlign(CHoriTxtAlign align) { align_ = align; }
    bool isEditing() const { return editing_; }
    std::size_t caret() const { return caret_; }

    void takeFocus() override;
    void looseFocus() override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    long onKeyDown(VstKeyCode& key) override;
    long onKeyUp(VstKeyCode& key) override { return editing_ ? 1 : -1; }
    void draw(CDrawContext* ctx) override;

    /// Longest text kept (characters).
    static constexpr std::size_t kMaxText = 255;

private:
    void endEditing(bool commit);

    std::string text_;
    std::string before_;
    std::size_t caret_ = 0;
    bool editing_ = false;
    const CFontDesc* font_ = nullptr;
    CColor fontColor_ = kBlackCColor;
    CColor backColor_ = kWhiteCColor;
    CColor frameColor_ = kBlackCColor;
    CHoriTxtAlign align_ = kLeftText;
};

/// Value 1 (its second frame) while pressed, 0 after the release; the
/// listener hears both changes.
class CKickButton : public CControl
{
public:
    CKickButton(const CRect& size, CControlListener* listener, long tag, CCoord heightOfOneImage, CBitmap* background,
                const CPoint& offset = CPoint());
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    void draw(CDrawContext* ctx) override;

private:
    CCoord heightOfOneImage_;
    CPoint offset_;
};

/// Each click switches between 0 (first frame) and 1 (second frame).
class COnOffButton : public CControl
{
public:
    COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background);
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    void draw(CDrawContext* ctx) override;
};

/// Shows frame round(value x (frames - 1)) of a filmstrip; no input.
class CMovieBitmap : public CControl
{
public:
    CMovieBitmap(const CRect& size, CControlListener* listener, long tag, int subPixmaps, CCoord heightOfOneImage,
                 CBitmap* background, const CPoint& offset = CPoint());
    void setValue(float value) override;
    void draw(CDrawContext* ctx) override;
    int frameIndex() const;

private:
    int subPixmaps_;
    CCoord heightOfOneImage_;
    CPoint offset_;
};
