// Small standard controls: a one-line text edit, a momentary (kick) button,
// an on/off button and a bitmap that shows one frame of a filmstrip per value.
// Filmstrips hold their frames stacked vertically.
#pragma once

#include "View.h"

#include <string>

/// A one-line text field holding UTF-8 text. A click or takeFocus starts
/// editing; Return (or a click elsewhere) ends it and tells the listener,
/// Escape (or cancelFocus) ends it and restores the text it had. While it
/// edits it takes every key but the Control and Alt combinations of a
/// character (takesKey), which a host uses for its own commands: of those
/// it takes only Ctrl+V, which pastes the clipboard's text, and Ctrl+A,
/// which selects all of it (the next character, paste, BackSpace or Delete
/// replaces it). Input stops at the field's length in characters, and the
/// text scrolls so that the caret stays inside the field.
class CTextEdit : public CControl
{
public:
    CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* text = nullptr,
              CBitmap* background = nullptr, long style = 0);
    ~CTextEdit() override;

    /// Keeps at most kMaxText characters (a text longer than the field's
    /// length stays whole; input adds nothing to it).
    void setText(const char* text);
    void getText(char* text) const;  // copies into a buffer of at least kMaxBytes bytes
    const std::string& getText() const { return text_; }
    void setFont(const CFontDesc* font) { font_ = font; }
    void setFontColor(const CColor& c) { fontColor_ = c; }
    void setBackColor(const CColor& c) { backColor_ = c; }
    void setFrameColor(const CColor& c) { frameColor_ = c; }
    void setHoriAlign(CHoriTxtAlign align) { align_ = align; }
    /// The longest text input gives, in characters (at most kMaxText).
    void setMaxLength(std::size_t characters);
    std::size_t getMaxLength() const { return maxLength_; }
    bool isEditing() const { return editing_; }
    /// The caret's place in the text (bytes).
    std::size_t caret() const { return caret_; }
    bool isAllSelected() const { return allSelected_; }
    /// Where the caret was drawn last (container coordinates); empty while
    /// not editing.
    CRect caretRect() const { return caretRect_; }

    void takeFocus() override;
    void looseFocus() override;
    void cancelFocus() override;
    /// Inserts the text's first line at the caret (over a selection),
    /// without control characters, as much of it as the length leaves room.
    void onPaste(const std::string& text) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    long onKeyDown(VstKeyCode& key) override;
    long onKeyUp(VstKeyCode& key) override { return editing_ && takesKey(key) ? 1 : -1; }
    void draw(CDrawContext* ctx) override;

    /// Whether an edited field uses the key (see above).
    static bool takesKey(const VstKeyCode& key);

    /// Longest text kept (characters), and the bytes it may take in UTF-8.
    static constexpr std::size_t kMaxText = 255;
    static constexpr std::size_t kMaxBytes = 4 * kMaxText + 1;

private:
    void endEditing(bool commit);
    /// Inserts one line of text at the caret, replacing a selection.
    void insert(const std::string& text);
    void clearSelection();

    std::string text_;
    std::string before_;
    std::size_t caret_ = 0;
    std::size_t maxLength_ = kMaxText;
    bool editing_ = false;
    bool allSelected_ = false;
    int scroll_ = 0;  // pixels of the text left of the field while editing
    CRect caretRect_;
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
