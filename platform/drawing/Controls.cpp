#include "Controls.h"

#include "Frame.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kTextInset = 3;
constexpr CColor kFocusFrame{52, 101, 164, 255};

void drawFrame(CBitmap* bitmap, CDrawContext* ctx, const CRect& rect, CPoint source)
{
    if (bitmap == nullptr)
        return;
    if (bitmap->hasTransparentColor())
        bitmap->drawTransparent(ctx, rect, source);
    else
        bitmap->draw(ctx, rect, source);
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
    if (text_.size() > kMaxText)
        text_.resize(kMaxText);
    caret_ = text_.size();
    invalid();
}

void CTextEdit::getText(char* text) const
{
    if (text == nullptr)
        return;
    std::memcpy(text, text_.c_str(), text_.size() + 1);
}

void CTextEdit::takeFocus()
{
    if (editing_)
        return;
    editing_ = true;
    before_ = text_;
    caret_ = text_.size();
    if (CFrame* frame = getFrame())
        frame->setFocusView(this);
    invalid();
}

void CTextEdit::looseFocus()
{
    if (editing_)
        endEditing(true);
}

void CTextEdit::endEditing(bool commit)
{
    editing_ = false;
    if (!commit)
        text_ = before_;
    if (CFrame* frame = getFrame())
        if (frame->getFocusView() == this)
            frame->setFocusView(nullptr);
    invalid();
    if (commit)
        valueChanged();
}

CMouseEventResult CTextEdit::onMouseDown(CPoint&, const long& buttons)
{
    if ((buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    takeFocus();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

long CTextEdit::onKeyDown(VstKeyCode& key)
{
    if (!editing_)
        return -1;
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
        if (caret_ > 0)
            text_.erase(--caret_, 1);
        break;
    case VKEY_DELETE:
        if (caret_ < text_.size())
            text_.erase(caret_, 1);
        break;
    case VKEY_LEFT:
        caret_ = caret_ > 0 ? caret_ - 1 : 0;
        break;
    case VKEY_RIGHT:
        caret_ = std::min(text_.size(), caret_ + 1);
        break;
    case VKEY_HOME:
        caret_ = 0;
        break;
    case VKEY_END:
        caret_ = text_.size();
        break;
    case VKEY_SPACE:
        if (text_.size() < kMaxText)
            text_.insert(caret_++, 1, ' ');
        break;
    default:
        if (key.virt != 0 || key.character < 32 || key.character > 126)
            return 1;  // an edited field takes every key
        if (text_.size() < kMaxText)
            text_.insert(caret_++, 1, static_cast<char>(key.character));
        break;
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
    ctx->drawRect(CRect(size.left, size.top, size.right - 1, size.bottom - 1));
    ctx->setFont(font_ ? font_ : kNormalFontSmall);
    ctx->setFontColor(fontColor_);
    CRect inner(size);
    inner.inset(kTextInset, 0);
    ctx->drawString(text_.c_str(), inner, false, editing_ ? kLeftText : align_);
    if (editing_)
    {
        const int x = inner.left + ctx->getStringWidth(text_.substr(0, caret_).c_str());
        ctx->setFrameColor(fontColor_);
        ctx->drawLine(CPoint(x, size.top + 3), CPoint(x, size.bottom - 4));
    }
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
    if (value_ > (min_ + max_) / 2)
        source.v = size.height();
    drawFrame(background_, ctx, size, source);
}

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
    if (frameIndex() != before)
        invalid();
}

int CMovieBitmap::frameIndex() const
{
    const float range = max_ - min_;
    const float v = range > 0 ? (value_ - min_) / range : 0.0f;
    const int frame = static_cast<int>(v * (subPixmaps_ - 1) + 0.5f);
    return std::clamp(frame, 0, subPixmaps_ - 1);
}

void CMovieBitmap::draw(CDrawContext* ctx)
{
    CPoint source = offset_;
    source.v += frameIndex() * heightOfOneImage_;
    drawFrame(background_, ctx, size, source);
}
