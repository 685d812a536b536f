/*
 * Push buttons that pass presses and releases to one listener and can show their name in a popup
 * while the mouse rests on them, plus radio groups over them, a drawn close box and click-only hit
 * zones. The name popup follows a timed sequence: mouseMoved starts a hover clock, idle shows the
 * popup once the clock passes kHoverPopupDelayMs, and mouseExited hides it. One timestamp is
 * shared by all buttons and records when any popup was last hidden, so moving straight onto
 * another button shows its popup at once. AButtonGroup makes itself each member's listener and
 * keeps their statuses as a single or shift-extended selection.
 */
#include "AButton.h"

namespace {
constexpr unsigned char kHalfAlpha = 128;
// Milliseconds at which any button last hid its name popup; 0 means no chain is pending, because
// showing a popup sets it back to 0.
std::int64_t gLastPopupHidden = 0;
}  // namespace

AButton::AButton(AButtonStyle* style, InstrumentInterface* ii)
    : style_(style)
    , ii_(ii)
{
    // A null style is allowed, as ACloseButton uses; the caller then sets the size.
    if (style_ != nullptr)
    {
        width = style_->frameWidth;
        height = style_->frameHeight;
    }
}

AButton::~AButton()
{
    // The button owns its popup, so the popup is hidden and deleted here.
    if (popup_ != nullptr)
    {
        hideShownWindow(popup_);
        delete popup_;
    }
}

std::int64_t AButton::lastPopupHidden()
{
    return gLastPopupHidden;
}

void AButton::setStatus(int status)
{
    if (status_ != status)
    {
        status_ = status;
        repaint();
    }
}

bool AButton::mousePressed(int, int, int buttons)
{
    if (!enabled)
        return false;
    // An auto button shows frame 1 only while it is held; mouseReleased puts it back to 0.
    if (auto_)
        setStatus(1);
    if (listener_ != nullptr)
        listener_->buttonPressed(this, buttons);
    return true;
}

bool AButton::mouseReleased(int, int)
{
    if (listener_ != nullptr)
        listener_->buttonReleased(this);
    if (auto_)
        setStatus(0);
    return true;
}

bool AButton::mouseMoved(int, int)
{
    if (!enabled)
        return false;
    // A zero hoverStart_ means no hover clock is running, so only the first move after a reset
    // starts one. Example of chaining: a popup hidden at 1000 ms and a move in at 1040 ms gives 40
    // <= kChainMs (49), so the popup shows at once.
    if (hoverStart_ == 0 && ii_ != nullptr && ii_->controlPopupOnMouseOver())
    {
        const std::int64_t now = getTimeMillis();
        hoverStart_ = now;
        if (gLastPopupHidden != 0 && now - gLastPopupHidden <= kChainMs)
            showControlPopup();
    }
    return true;
}

void AButton::idle()
{
    // Polled: once the hover passes the delay, the popup shows; showControlPopup clears
    // hoverStart_, so this fires once per hover.
    if (hoverStart_ != 0 && getTimeMillis() - hoverStart_ > kHoverPopupDelayMs)
        showControlPopup();
}

bool AButton::mouseExited()
{
    hideControlPopup();
    return true;
}

void AButton::showControlPopup()
{
    // Both are cleared before the early returns, so idle stops retrying and a pending chain is
    // used up even when no popup can show.
    hoverStart_ = 0;
    gLastPopupHidden = 0;
    APanel* parent = getParentPanel();
    if (parent == nullptr || name_.empty() || popup_ != nullptr)
        return;
    popup_ = new ANamePopup(name_);
    placeBeside(*this, *popup_, kNamePopupRightOfBelowX, kPopupBelowBelowY);
    // If the parent refuses the window, the popup is freed and the pointer cleared, so a later
    // hover can try again.
    if (!parent->showWindow(popup_))
    {
        delete popup_;
        popup_ = nullptr;
    }
}

void AButton::hideControlPopup()
{
    hoverStart_ = 0;
    if (popup_ == nullptr)
        return;
    // The time is stamped only when a popup really existed; this opens the chain window for the
    // next button.
    gLastPopupHidden = getTimeMillis();
    if (APanel* parent = getParentPanel())
        parent->hideWindow(popup_);
    else
        hideShownWindow(popup_);
    delete popup_;
    popup_ = nullptr;
}

void AButton::paint(CDrawContext* ctx, int px, int py)
{
    if (!visible || style_ == nullptr)
        return;
    CRect r(px, py, px + width, py + height);
    APanel* parent = getParentPanel();
    // The background is painted fully, then the shadow frame for the current status (status 1 with
    // frameHeight 20 reads from y 20), then the background again at half alpha, which leaves the
    // shadow dimmed.
    if (style_->shadow != nullptr && parent != nullptr)
    {
        parent->paintBack(ctx, r, CPoint(x, y), 255);
        style_->shadow->drawTransparent(ctx, r, CPoint(0, status_ * style_->frameHeight));
        parent->paintBack(ctx, r, CPoint(x, y), kHalfAlpha);
    }
    // The disabled picture wins over the normal one; otherwise the style picks the frame from
    // status and look (look -1 by default).
    if (!enabled && style_->disabled != nullptr)
        style_->disabled->drawTransparent(ctx, r, CPoint(0, 0));
    else if (style_->bitmap != nullptr)
        style_->bitmap->drawTransparent(ctx, r, CPoint(0, style_->getOffset(status_, look_)));
}

// ---------------------------------------------------------------- group

void AButtonGroup::addButton(AButton* button, int id)
{
    // An id of -1 keeps the button's current user id.
    if (id != -1)
        button->setUserId(id);
    buttons_.push_back(button);
    // The group replaces whatever listener the button had.
    button->setListener(this);
}

void AButtonGroup::buttonPressed(AButton* button, int buttons)
{
    // Shift toggles the button within a multiple selection, but only when shiftMulti_ is on, which
    // it is by default.
    if (shiftMulti_ && (buttons & kShift))
    {
        addSelect(button);
        return;
    }
    select(button);
}

void AButtonGroup::select(AButton* button)
{
    // The listener is told even when the button was already the only one selected.
    for (AButton* b : buttons_)
        b->setStatus(0);
    button->setStatus(1);
    if (listener_ != nullptr)
        listener_->groupSelection(this, button);
}

void AButtonGroup::addSelect(AButton* button)
{
    // A selected button is cleared only if it is not the last one: with two selected, clearing one
    // leaves one; with one selected, nothing changes and nothing is reported.
    if (button->getStatus() != 0)
    {
        int selected = 0;
        for (AButton* b : buttons_)
            selected += b->getStatus() != 0 ? 1 : 0;
        if (selected <= 1)
            return;  // at least one stays selected
        button->setStatus(0);
    }
    else
    {
        button->setStatus(1);
    }
    if (listener_ != nullptr)
        listener_->groupSelectionChanged(this, button);
}

void AButtonGroup::selectButton(int index, bool notify)
{
    for (AButton* b : buttons_)
        b->setStatus(0);
    // An index outside the range leaves every button cleared and reports nothing.
    if (index < 0 || index >= static_cast<int>(buttons_.size()))
        return;
    AButton* b = buttons_[static_cast<std::size_t>(index)];
    b->setStatus(1);
    if (notify && listener_ != nullptr)
        listener_->groupSelection(this, b);
}

void AButtonGroup::selectButtonId(int id)
{
    // Every button carrying the id is selected, and no listener is told.
    for (AButton* b : buttons_)
        b->setStatus(b->getUserId() == id ? 1 : 0);
}

// ---------------------------------------------------------------- close box and hit zone

ACloseButton::ACloseButton()
    : AButton(nullptr, nullptr)
{
    setBounds(0, 0, kSize, kSize);
}

void ACloseButton::paint(CDrawContext* ctx, int px, int py)
{
    if (!draw_)
        return;
    // With kSize 12, last is 11, so the inclusive rectangle covers 12 pixels and the two diagonals
    // draw the cross.
    const int last = kSize - 1;
    ctx->setFillColor(kWhiteCColor);
    ctx->setFrameColor(kBlackCColor);
    ctx->setLineWidth(1);
    ctx->drawRect(CRect(px, py, px + last, py + last), kDrawFilledAndStroked);
    ctx->drawLine(CPoint(px, py), CPoint(px + last, py + last));
    ctx->drawLine(CPoint(px + last, py), CPoint(px, py + last));
}

bool AHitZone::mousePressed(int, int, int)
{
    // Position and mouse buttons are ignored; only the zone's id is reported.
    if (listener_ != nullptr)
        listener_->ClicInZone(id_);
    return true;
}
