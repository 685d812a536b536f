/*
 * Implements a one-line text field and three bitmap-driven controls. CTextEdit keeps its text as
 * UTF-8 bytes with a byte-offset caret. Taking focus starts editing and saves the text; Return,
 * Enter or focus loss commit, while Escape or cancelFocus restore. Ctrl+V asks the frame for a
 * paste, which comes back through onPaste. CKickButton shows its pressed frame while held,
 * COnOffButton toggles between min and max, and CMovieBitmap picks one of its vertically stacked
 * frames from the value; all three draw through drawFrame.
 */
#include "Controls.h"

#include "Frame.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
constexpr int kTextInset = 3;
constexpr CColor kFocusFrame{52, 101, 164, 255};
constexpr CColor kSelection{52, 101, 164, 160};
/// Room the caret keeps at the field's right edge (pixels).
constexpr int kCaretRoom = 1;
constexpr std::uint32_t kFirstPrintable = 0x20;
constexpr std::uint32_t kDel = 0x7f;
constexpr std::uint32_t kLastC1Control = 0x9f;
constexpr std::uint32_t kLastCodePoint = 0x10ffff;
constexpr std::uint32_t kFirstSurrogate = 0xd800;
constexpr std::uint32_t kLastSurrogate = 0xdfff;

// All frames sit in one bitmap, so source selects the frame; a bitmap with a key colour is drawn
// through its masked path.
void drawFrame(CBitmap* bitmap, CDrawContext* ctx, const CRect& rect, CPoint source)
{
    if (bitmap == nullptr)
        return;
    if (bitmap->hasTransparentColor())
        bitmap->drawTransparent(ctx, rect, source);
    else
        bitmap->draw(ctx, rect, source);
}

// ---- UTF-8: a character is a lead byte and the continuation bytes after it.
bool continuation(char c)
{
    // Bytes of the form 10xxxxxx continue a character; any other byte starts one.
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

std::size_t characters(const std::string& s)
{
    // Counts characters, not bytes: "é" (two bytes) counts as one.
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return !continuation(c); }));
}

std::size_t nextCharacter(const std::string& s, std::size_t at)
{
    // Past the end this returns size(), and previousCharacter returns 0 at the start, so callers
    // need no bounds checks.
    if (at >= s.size())
        return s.size();
    ++at;
    // From a lead byte, skips its continuation bytes: in "aé", starting at 1 returns 3.
    while (at < s.size() && continuation(s[at]))
        ++at;
    return at;
}

std::size_t previousCharacter(const std::string& s, std::size_t at)
{
    if (at == 0)
        return 0;
    --at;
    // Steps back to the lead byte: in "aé", starting at 3 returns 1.
    while (at > 0 && continuation(s[at]))
        --at;
    return at;
}

/// The bytes of the first n characters of s.
std::size_t bytesOf(const std::string& s, std::size_t n)
{
    std::size_t at = 0;
    // Stops early when s has fewer than n characters, so the result never exceeds s.size().
    for (; n > 0 && at < s.size(); --n)
        at = nextCharacter(s, at);
    return at;
}

bool printable(std::uint32_t c)
{
    // Rejects C0 controls, DEL, the C1 range 0x80..0x9f, surrogates and values above U+10FFFF, so
    // utf8 only sees encodable non-control code points.
    return c >= kFirstPrintable && c != kDel && (c > kLastC1Control || c < kDel) && c <= kLastCodePoint
        && (c < kFirstSurrogate || c > kLastSurrogate);
}

std::string utf8(std::uint32_t c)
{
    std::string out;
    // Uses 1 to 4 bytes depending on the range; for example, U+00E9 becomes 0xC3 0xA9.
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800)
    {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    else
    {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    return out;
}

bool commandKey(const VstKeyCode& key)
{
    // Control or Alt held on a plain character. Virtual keys such as arrows never count, even with
    // modifiers.
    return key.virt == 0 && (key.modifier & (MODIFIER_CONTROL | MODIFIER_ALTERNATE)) != 0;
}

bool controlKey(const VstKeyCode& key, char letter)
{
    // Needs Control without Alt and accepts the letter in either case.
    return (key.modifier & (MODIFIER_CONTROL | MODIFIER_ALTERNATE)) == MODIFIER_CONTROL
        && (key.character == letter || key.character == letter - 'a' + 'A');
}
}  // namespace

// ---------------------------------------------------------------- CTextEdit

CTextEdit::CTextEdit(const CRect& rect, CControlListener* listener, long tag, const char* text, CBitmap* background,
                     long)
    : CControl(rect, listener, tag, background)
{
    setText(text);
}

CTextEdit::~CTextEdit() = default;

void CTextEdit::setText(const char* text)
{
    text_ = text ? text : "";
    // Cuts at a character boundary after kMaxText characters, so a multi-byte character is never
    // split.
    text_.resize(bytesOf(text_, kMaxText));
    caret_ = text_.size();
    allSelected_ = false;
    invalid();
}

void CTextEdit::getText(char* text) const
{
    if (text == nullptr)
        return;
    // Copies the terminating null as well, so the buffer needs text_.size() + 1 bytes, which
    // exceeds the character count for multi-byte text.
    std::memcpy(text, text_.c_str(), text_.size() + 1);
}

void CTextEdit::setMaxLength(std::size_t length)
{
    // Text already longer than the new limit is not trimmed; it only stops further insertions.
    maxLength_ = std::min(length, kMaxText);
}

bool CTextEdit::takesKey(const VstKeyCode& key)
{
    // Every plain key is taken, but a Control or Alt chord only when it is Ctrl+V or Ctrl+A, so
    // onKeyDown returns -1 for other shortcuts.
    return !commandKey(key) || controlKey(key, 'v') || controlKey(key, 'a');
}

void CTextEdit::takeFocus()
{
    // Focus that arrives while editing keeps the caret and the saved text.
    if (editing_)
        return;
    editing_ = true;
    // before_ is what Escape or cancelFocus puts back.
    before_ = text_;
    caret_ = text_.size();
    allSelected_ = false;
    scroll_ = 0;
    if (CFrame* frame = getFrame())
        frame->setFocusView(this);
    invalid();
}

void CTextEdit::looseFocus()
{
    if (editing_)
        endEditing(true);
}

void CTextEdit::cancelFocus()
{
    if (editing_)
        endEditing(false);
}

void CTextEdit::endEditing(bool commit)
{
    // State is cleared before the frame and listener hear of it, so a re-entrant looseFocus or
    // cancelFocus sees editing_ false and does nothing.
    editing_ = false;
    allSelected_ = false;
    caretRect_ = CRect();
    if (!commit)
        text_ = before_;
    if (CFrame* frame = getFrame())
        if (frame->getFocusView() == this)
            frame->setFocusView(nullptr);
    invalid();
    // Only a commit notifies the listener; a cancelled edit restores the text silently.
    if (commit)
        valueChanged();
}

CMouseEventResult CTextEdit::onMouseDown(CPoint&, const long& buttons)
{
    if ((buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    takeFocus();
    // Focus is taken on the press itself, so no move or release events are needed.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::clearSelection()
{
    // With everything selected, any edit first empties the field: Ctrl+A followed by a letter
    // leaves only that letter.
    if (!allSelected_)
        return;
    allSelected_ = false;
    text_.clear();
    caret_ = 0;
}

void CTextEdit::insert(const std::string& text)
{
    clearSelection();
    // Inserts whole characters and re-checks the limit each time, so pasting 10 characters into a
    // field with 5 free keeps the first 5.
    for (std::size_t at = 0; at < text.size() && characters(text_) < maxLength_;)
    {
        const std::size_t next = nextCharacter(text, at);
        text_.insert(caret_, text, at, next - at);
        caret_ += next - at;
        at = next;
    }
    invalid();
}

void CTextEdit::onPaste(const std::string& text)
{
    if (!editing_)
        return;
    std::string line;
    // Keeps only the first line and drops control bytes and DEL; bytes 0x80 and above pass, so
    // UTF-8 text survives.
    for (char c : text.substr(0, text.find_first_of("\r\n")))
        if (static_cast<unsigned char>(c) >= kFirstPrintable && static_cast<unsigned char>(c) != kDel)
            line += c;
    insert(line);
}

long CTextEdit::onKeyDown(VstKeyCode& key)
{
    if (!editing_ || !takesKey(key))
        return -1;
    if (commandKey(key))
    {
        // Select-all on an empty field selects nothing.
        if (controlKey(key, 'a'))
            allSelected_ = !text_.empty();
        else if (CFrame* frame = getFrame())
            frame->requestPaste(this);
        invalid();
        return 1;
    }
    switch (key.virt)
    {
    case VKEY_RETURN:
    case VKEY_ENTER:
        endEditing(true);
        return 1;
    case VKEY_ESCAPE:
        endEditing(false);
        return 1;
    case VKEY_BACK:
        // With everything selected, Backspace or Delete clears the text instead of one character.
        if (allSelected_)
            clearSelection();
        else if (caret_ > 0)
        {
            // Removes every byte of the character before the caret.
            const std::size_t from = previousCharacter(text_, caret_);
            text_.erase(from, caret_ - from);
            caret_ = from;
        }
        break;
    case VKEY_DELETE:
        if (allSelected_)
            clearSelection();
        else if (caret_ < text_.size())
            text_.erase(caret_, nextCharacter(text_, caret_) - caret_);
        break;
    case VKEY_LEFT:
        // An arrow ends a selection at its matching end: left goes to the start, right to the end.
        caret_ = allSelected_ ? 0 : previousCharacter(text_, caret_);
        allSelected_ = false;
        break;
    case VKEY_RIGHT:
        caret_ = allSelected_ ? text_.size() : nextCharacter(text_, caret_);
        allSelected_ = false;
        break;
    case VKEY_HOME:
        caret_ = 0;
        allSelected_ = false;
        break;
    case VKEY_END:
        caret_ = text_.size();
        allSelected_ = false;
        break;
    case VKEY_SPACE:
        // Space comes as a virtual key, and the default branch inserts only keys with virt 0.
        insert(" ");
        break;
    default:
        // Typed characters are checked and then encoded, so 'é' (0xE9) inserts two bytes; other
        // virtual keys are swallowed.
        if (key.virt == 0 && key.character > 0 && printable(static_cast<std::uint32_t>(key.character)))
            insert(utf8(static_cast<std::uint32_t>(key.character)));
        break;  // an edited field takes every other key
    }
    invalid();
    return 1;
}

void CTextEdit::draw(CDrawContext* ctx)
{
    if (background_ != nullptr)
        background_->draw(ctx, size);
    else
    {
        ctx->setFillColor(backColor_);
        ctx->fillRect(size);
    }
    ctx->setFrameColor(editing_ ? kFocusFrame : frameColor_);
    ctx->setLineWidth(1);
    ctx->setLineStyle(kLineSolid);
    // Pulled in one pixel on the right and bottom so the 1-pixel outline stays inside size.
    ctx->drawRect(CRect(size.left, size.top, size.right - 1, size.bottom - 1));
    ctx->setFont(font_ ? font_ : kNormalFontSmall);
    ctx->setFontColor(fontColor_);
    CRect inner(size);
    inner.inset(kTextInset, 0);
    if (!editing_)
    {
        // Outside editing, the text is drawn unscrolled, with the field's alignment and no caret.
        ctx->drawString(text_.c_str(), inner, false, align_);
        return;
    }
    // Scrolled so that the caret stays inside, with no room left unused at
    // the right while the text is longer than the field.
    const int room = std::max(0, inner.width() - kCaretRoom);
    const int width = ctx->getStringWidth(text_.c_str());
    const int caretX = ctx->getStringWidth(text_.substr(0, caret_).c_str());
    // First keeps the caret within the visible room, then stops scrolling past the end of the
    // text. For example, with room 100, text 300 wide, caret at 250 and scroll 0, the clamp gives
    // 150, min(150, 200) keeps it, and the caret shows 100 pixels in.
    scroll_ = std::clamp(scroll_, caretX - room, caretX);
    scroll_ = std::max(0, std::min(scroll_, width - room));
    CRect outer;
    ctx->getClipRect(outer);
    CRect clip(inner);
    // The field rectangle is shifted by the context's offset and intersected with the current
    // clip; the old clip is put back after the text is drawn.
    clip.offset(ctx->getOffset().h, ctx->getOffset().v);
    clip.bound(outer);
    ctx->setClipRect(clip);
    const int left = inner.left - scroll_;
    if (allSelected_)
    {
        ctx->setFillColor(kSelection);
        ctx->fillRect(CRect(left, size.top + 3, left + width, size.bottom - 3));
    }
    // At least as wide as the text, so the clip alone decides what is cut off.
    ctx->drawString(text_.c_str(), CRect(left, inner.top, left + width + inner.width(), inner.bottom), false,
                    kLeftText);
    ctx->setClipRect(outer);
    const int x = left + caretX;
    // Records where the caret was drawn; endEditing empties it.
    caretRect_ = CRect(x, size.top + 3, x + 1, size.bottom - 3);
    ctx->setFrameColor(fontColor_);
    ctx->drawLine(CPoint(x, size.top + 3), CPoint(x, size.bottom - 4));
}

// ---------------------------------------------------------------- buttons

CKickButton::CKickButton(const CRect& rect, CControlListener* listener, long tag, CCoord heightOfOneImage,
                         CBitmap* background, const CPoint& offset)
    : CControl(rect, listener, tag, background)
    , heightOfOneImage_(heightOfOneImage)
    , offset_(offset)
{}

CMouseEventResult CKickButton::onMouseDown(CPoint&, const long& buttons)
{
    if ((buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    // The press sets max and notifies, and the release sets min and notifies, so both fall within
    // one beginEdit/endEdit pair.
    beginEdit();
    value_ = max_;
    invalid();
    valueChanged();
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint&, const long&)
{
    value_ = min_;
    invalid();
    valueChanged();
    endEdit();
    return kMouseEventHandled;
}

void CKickButton::draw(CDrawContext* ctx)
{
    CPoint source = offset_;
    // The pressed picture sits heightOfOneImage_ below the released one.
    if (value_ == max_)
        source.v += heightOfOneImage_;
    drawFrame(background_, ctx, size, source);
}

COnOffButton::COnOffButton(const CRect& rect, CControlListener* listener, long tag, CBitmap* background)
    : CControl(rect, listener, tag, background)
{}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, const long& buttons)
{
    if ((buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    // Toggles around the midpoint: with a range of 0..1, a value of 0.3 becomes 1 and 0.7 becomes
    // 0.
    value_ = value_ > (min_ + max_) / 2 ? min_ : max_;
    invalid();
    beginEdit();
    valueChanged();
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void COnOffButton::draw(CDrawContext* ctx)
{
    CPoint source;
    // The on frame is taken one control height below, so the bitmap holds two frames, each as tall
    // as the control.
    if (value_ > (min_ + max_) / 2)
        source.v = size.height();
    drawFrame(background_, ctx, size, source);
}

// At least one frame, so subPixmaps_ - 1 in frameIndex is never negative.
CMovieBitmap::CMovieBitmap(const CRect& rect, CControlListener* listener, long tag, int subPixmaps,
                           CCoord heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CControl(rect, listener, tag, background)
    , subPixmaps_(std::max(1, subPixmaps))
    , heightOfOneImage_(heightOfOneImage)
    , offset_(offset)
{}

void CMovieBitmap::setValue(float value)
{
    const int before = frameIndex();
    CControl::setValue(value);
    // Redraws only when the shown frame changes, not on every value step.
    if (frameIndex() != before)
        invalid();
}

int CMovieBitmap::frameIndex() const
{
    const float range = max_ - min_;
    // An empty or inverted range shows frame 0.
    const float v = range > 0 ? (value_ - min_) / range : 0.0f;
    // Rounds to the nearest frame: with 5 frames over 0..1, a value of 0.6 gives 0.6 * 4 + 0.5 =
    // 2.9, which is frame 2.
    const int frame = static_cast<int>(v * (subPixmaps_ - 1) + 0.5f);
    return std::clamp(frame, 0, subPixmaps_ - 1);
}

void CMovieBitmap::draw(CDrawContext* ctx)
{
    CPoint source = offset_;
    // Frames are stacked downward from offset_, each heightOfOneImage_ tall.
    source.v += frameIndex() * heightOfOneImage_;
    drawFrame(background_, ctx, size, source);
}
