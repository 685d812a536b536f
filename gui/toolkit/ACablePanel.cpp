/*
 * Children are painted into an offscreen picture, the needed area is copied to the screen, and the
 * cables are drawn over it, clipped to that area. update combines the children's dirty rectangle
 * with the cables' own change range. isUpToDate keeps reporting the panel dirty while the cables
 * move. idle steps the connection manager before the cable set. The mouse and key handlers pass
 * the finger position and the cable selection into that same set.
 */
#include "ACablePanel.h"

#include <algorithm>

ACablePanel::ACablePanel(InstrumentInterface* ii, GuiInterface* gi, CableConnectionManager* manager)
    : APanel(ii, gi)
    , manager_(manager)
{}

ACablePanel::~ACablePanel() = default;

// Showing unmasks the colour bits in the display filter and hiding masks them; the colour setters
// pass 1, 2, 4, 8 and 16.
void ACablePanel::showFlavour(int bits, bool show)
{
    if (show)
        cables_.getDisplayFilter()->unmaskColor(bits);
    else
        cables_.getDisplayFilter()->maskColor(bits);
}

// Made at the panel's size on the first paint or update; close() drops it and the next paint makes
// a new one.
void ACablePanel::ensureOffscreen()
{
    if (!offscreen_)
        offscreen_ = std::make_unique<COffscreenContext>(nullptr, width, height, kBlackCColor);
}

void ACablePanel::drawCables(CDrawContext* ctx, const CRect& rect)
{
    cables_.draw(ctx, kPerspectiveX, kPerspectiveY, kPerspectiveFactor, rect);
}

void ACablePanel::paint(CDrawContext* ctx, int px, int py)
{
    ensureOffscreen();
    // Children go into the offscreen at its origin, and the copy takes source point (0,0) to px,py
    // on the screen.
    APanel::paint(offscreen_.get(), 0, 0);
    offscreen_->resetClipRect();
    offscreen_->copyFrom(ctx, CRect(px, py, px + width, py + height), CPoint(0, 0));
    ctx->setClipRect(CRect(0, 0, width, height));
    drawCables(ctx, CRect(px, py, px + width, py + height));
}

void ACablePanel::paint(CDrawContext* ctx, int px, int py, CRect& rect)
{
    ensureOffscreen();
    // Here the offscreen is painted with the same px,py offset as the screen, so the copy reads
    // rect from its own top-left.
    APanel::paint(offscreen_.get(), px, py, rect);
    offscreen_->resetClipRect();
    offscreen_->copyFrom(ctx, rect, rect.getTopLeft());
    ctx->setClipRect(CRect(px, py, px + width, py + height));
    drawCables(ctx, rect);
    ctx->setClipRect(CRect(0, 0, width, height));
}

void ACablePanel::measureQuality()
{
    const std::int64_t now = getTimeMillis();
    if (qualityCounter_ == -1)
    {
        qualityCounter_ = 0;
        qualityStart_ = now;
        return;
    }
    if (!cables_.hasChanged())
    {
        qualityCounter_ = -1;
        return;
    }
    if (++qualityCounter_ >= kQualityUpdates)
    {
        cables_.physics().setRenderingQuality(now - qualityStart_ <= kQualityBudgetMs);
        qualityCounter_ = -1;
    }
}

void ACablePanel::update(CDrawContext* ctx, int px, int py, CRect& rect)
{
    measureQuality();
    ensureOffscreen();
    // A full repaint reports the whole panel as dirty, so nothing more is needed in this call.
    if (!upToDate)
    {
        upToDate = true;
        paint(ctx, px, py);
        rect = CRect(px, py, px + width, py + height);
        return;
    }
    // The area left by a removed child or a closed popup is repainted before the children update.
    if (!removedArea.isEmpty())
    {
        CRect area = removedArea;
        area.offset(px, py);
        paint(ctx, px, py, area);
        removedArea = kEmptyRect;
    }
    APanel::update(offscreen_.get(), px, py, rect);
    offscreen_->resetClipRect();
    const bool changed = cables_.hasChanged();
    if (rect.isEmpty() && !changed)
        return;
    const CRect panel(0, 0, width, height);
    // Only children changed, so their dirty area is copied and the cables are redrawn clipped to
    // it, because cables may lie over it.
    if (!changed)
    {
        rect.offset(px, py);
        ctx->setClipRect(panel);
        offscreen_->copyFrom(ctx, rect, rect.getTopLeft());
        ctx->setClipRect(rect);
        drawCables(ctx, rect);
        ctx->setClipRect(panel);
    }
    else
    {
        // The dirty area grows to cover the cables' change range and is clamped to the panel; a
        // range from -5 to 820 on an 800-wide panel becomes 0 to 800.
        CRect range;
        cables_.getChangeRange(range);
        if (rect.isEmpty())
            rect = range;
        else
        {
            rect.offset(px, py);
            rect.left = std::min(rect.left, range.left);
            rect.top = std::min(rect.top, range.top);
            rect.right = std::max(rect.right, range.right);
            rect.bottom = std::max(rect.bottom, range.bottom);
        }
        rect.left = std::max(rect.left, 0);
        rect.top = std::max(rect.top, 0);
        rect.right = std::min(rect.right, width);
        rect.bottom = std::min(rect.bottom, height);
        ctx->setClipRect(panel);
        offscreen_->copyFrom(ctx, rect, rect.getTopLeft());
        drawCables(ctx, rect);
    }
    if (popup != nullptr)
    {
        CRect r = popup->getRect();
        r.offset(px, py);
        ctx->setClipRect(r);
    }
}

bool ACablePanel::isUpToDate()
{
    // Stays false while the cables move, even when no child needs painting.
    return !cables_.hasChanged() && APanel::isUpToDate();
}

void ACablePanel::idle()
{
    const std::int64_t now = getTimeMillis();
    // The instrument's manager wins when it has one, and the constructor's manager is the
    // fallback.
    CableConnectionManager* manager = instrument != nullptr && instrument->getConnectionManager() != nullptr
        ? instrument->getConnectionManager()
        : manager_;
    if (manager != nullptr)
        manager->idle(now, &cables_);
    cables_.idle(now);
    APanel::idle();
}

bool ACablePanel::mouseMoved(int px, int py)
{
    cables_.setFingerPosition(px, py);
    return APanel::mouseMoved(px, py);
}

bool ACablePanel::mouseDragged(int px, int py)
{
    cables_.setFingerPosition(px, py);
    return APanel::mouseDragged(px, py);
}

bool ACablePanel::mousePressed(int px, int py, int buttons)
{
    // A popup is drawn over the cables, so a press inside it is its own.
    if (popup != nullptr && popup->contains(px, py))
    {
        cables_.setSelectedCable(nullptr);
        return APanel::mousePressed(px, py, buttons);
    }
    // A cable hit takes the press and selects the cable, so no child sees it; the point is first
    // moved by the panel's own position.
    if (Cable* c = cables_.getCableAt(x + px, y + py))
    {
        cables_.setSelectedCable(c);
        return true;
    }
    cables_.setSelectedCable(nullptr);
    return APanel::mousePressed(px, py, buttons);
}

bool ACablePanel::onKeyDown(VstKeyCode& key)
{
    // Both keys are always consumed here, even with no cable selected, so children never receive
    // them.
    if (key.virt == VKEY_BACK || key.virt == VKEY_DELETE)
    {
        cables_.deleteSelectedCable();
        return true;
    }
    return APanel::onKeyDown(key);
}

void ACablePanel::currentPositionChanged(int px, int py)
{
    // The first call only stores the position, since -1 marks that there is none yet. A move from
    // x 100 to 60 gives (100-60)/4 = 10, clamped to dx 4; a 3-pixel move gives 0 by integer
    // division.
    if ((px != lastWindowX_ || py != lastWindowY_) && lastWindowX_ != -1)
    {
        // The swing is limited to 4 pixels both ways, so that a long move to
        // the right does not throw the cables either.
        const int dx = std::clamp((lastWindowX_ - px) / kSwingDivisor, -kSwingLimit, kSwingLimit);
        const int dy = std::clamp((lastWindowY_ - py) / kSwingDivisor, -kSwingLimit, kSwingLimit);
        cables_.moveCables(dx, dy);
    }
    lastWindowX_ = px;
    lastWindowY_ = py;
}
