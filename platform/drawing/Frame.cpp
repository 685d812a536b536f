/*
 * Draws the frame's views into a back buffer taken from the image pool and presents only the
 * changed area to the platform window, painting open menus and a tooltip over the views. Input
 * from the window goes first to open menus, then to the focus view, then to the container. Menu
 * and tooltip changes set fullRedraw_ or overlaysChanged_, and the next redraw consumes both
 * flags. Open menus form a stack of MenuLevel, outermost first, each laid out in columns; a chosen
 * entry is reported to the root menu only after every level has closed. keysUsed_ pairs each used
 * key press with its release.
 */
#include "Frame.h"

#include "Clock.h"
#include "ImagePool.h"

#include <algorithm>

namespace {
// Each menu entry is 18 pixels tall. A column is the widest title plus 16 pixels on each side, for
// the check mark and the arrow, and never less than 100 pixels wide.
constexpr int kMenuItemHeight = 18;
constexpr int kMenuMinWidth = 100;
constexpr int kMenuTextInset = 16;  // room for the check mark on the left
constexpr int kMenuArrowRoom = 16;  // room for the sub-menu arrow on the right
constexpr CColor kMenuBack{236, 236, 236, 255};
constexpr CColor kMenuHighlight{52, 101, 164, 255};
constexpr CColor kMenuDisabledText{150, 150, 150, 255};
constexpr CColor kMenuSeparator{180, 180, 180, 255};
constexpr int kMenuFontSize = 11;
// A tooltip box is 18 pixels tall and as wide as its text plus 8. It sits 20 pixels below the
// pointer, or 20 above when it would leave the frame.
constexpr int kTooltipHeight = 18;
constexpr int kTooltipPadding = 8;
constexpr int kTooltipOffsetY = 20;
constexpr CColor kTooltipBack{255, 255, 225, 255};
/// Presses remembered until their releases come (older ones are dropped).
constexpr std::size_t kKeysRemembered = 16;

// isEmpty counts this rectangle as empty (right is not beyond left), so redraw uses it to mean
// that nothing is to be presented.
const CRect kNoRect(-1, -1, -1, -1);

// An empty b is ignored, and an empty a is replaced outright: unite would otherwise stretch the
// box to kNoRect's corner. Example: a = kNoRect, b = (10,10,20,20) gives (10,10,20,20), not
// (-1,-1,20,20).
void uniteInto(CRect& a, const CRect& b)
{
    if (b.isEmpty())
        return;
    if (a.isEmpty())
        a = b;
    else
        a.unite(b);
}
}  // namespace

// The container's own rectangle always starts at the origin, whatever size's position. The context
// wraps the back buffer, so the buffer is taken before the context is made.
CFrame::CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor)
    : CViewContainer(CRect(0, 0, size.width(), size.height()), this)
    , editor_(editor)
{
    backBuffer_ = drawing::imagepool::take(size.width(), size.height(), true);
    context_ = std::make_unique<CDrawContext>(backBuffer_);
    window_ = drawing::createPlatformWindow(*this, systemWindow, size.width(), size.height());
}

CFrame::~CFrame()
{
    // focus_ is cleared directly, not through setFocusView, so the departing view gets no
    // looseFocus call while the frame is torn down.
    closeMenus();
    focus_ = nullptr;
    removeAll(true);
    window_.reset();
}

// ---------------------------------------------------------------- drawing

void CFrame::idle()
{
    // Pumping input first lets this idle's events reach the views before drawing. The tooltip's
    // idle may set fullRedraw_, which redraw then consumes.
    if (window_)
        window_->pumpEvents();
    if (tooltips_ != nullptr)
        tooltips_->idle();
    redraw();
}

void CFrame::redraw()
{
    // Only a window the window system took away stops drawing. A frame without a window still
    // draws into its back buffer, so writePng works headless.
    if (window_ && window_->isGone())
        return;
    const CRect whole(0, 0, size.width(), size.height());
    CRect dirty = kNoRect;
    // Drawing starts from frame coordinates, with no clip left over from an earlier pass.
    context_->setOffset(CPoint());
    context_->resetClipRect();
    // A full pass paints the background and every child (the true argument) and presents the whole
    // frame.
    if (fullRedraw_ || dirty_)
    {
        drawBackground(context_.get(), whole);
        drawChildren(context_.get(), 0, 0, true);
        dirty = whole;
        fullRedraw_ = false;
        dirty_ = false;
    }
    else if (CViewContainer::isDirty())
    {
        // Otherwise only the dirty children are drawn, and drawChildren's result is the area they
        // covered.
        dirty = drawChildren(context_.get(), 0, 0, false);
    }
    const bool overlays = !menus_.empty() || (tooltips_ != nullptr && tooltips_->isShowing());
    // Overlays are repainted whenever views below them were drawn, since those views may have
    // painted over them, or when the overlays themselves changed. Their rectangles join dirty so
    // they are presented too.
    if (overlays && (!dirty.isEmpty() || overlaysChanged_))
    {
        context_->resetClipRect();
        drawMenus(context_.get());
        for (const MenuLevel& level : menus_)
            uniteInto(dirty, level.rect);
        if (tooltips_ != nullptr && tooltips_->isShowing())
        {
            tooltips_->draw(context_.get());
            uniteInto(dirty, tooltips_->rect());
        }
    }
    // Cleared even when no overlay is left: closing menus or hiding the tooltip asks for a full
    // redraw instead.
    overlaysChanged_ = false;
    context_->resetClipRect();
    if (!dirty.isEmpty() && window_)
        window_->present(backBuffer_, dirty);
    if (!dirty.isEmpty() && !drawnOnce_)
    {
        // Every image of this open exists now: the kept ones it did not ask
        // for are of no use to the next.
        drawnOnce_ = true;
        drawing::imagepool::dropUnused();
    }
}

bool CFrame::setSize(int width, int height)
{
    // A zero or negative size is refused and nothing changes.
    if (width < 1 || height < 1)
        return false;
    // Set even when the size stays, so the next idle repaints everything.
    fullRedraw_ = true;
    if (width == size.width() && height == size.height())
        return true;  // the back buffer and the window keep their pixels
    // Left and top are kept, and the mouse area follows the new size.
    size = CRect(size.left, size.top, size.left + width, size.top + height);
    mouseableArea = size;
    // The old context goes before the buffer it draws into is replaced.
    context_.reset();
    backBuffer_ = drawing::imagepool::take(width, height, true);
    context_ = std::make_unique<CDrawContext>(backBuffer_);
    if (window_)
        window_->setSize(width, height);
    return true;
}

bool CFrame::writePng(const std::string& path) const
{
    juce::File file(juce::String::fromUTF8(path.c_str()));
    // An existing file is deleted first, because a JUCE FileOutputStream on an existing file
    // writes after its end.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream(backBuffer_, out);
}

// ---------------------------------------------------------------- input

CMouseEventResult CFrame::onMouseDown(CPoint& where, const long& buttons)
{
    // Any press hides a pending or shown tooltip. With a menu open the press goes to the menus
    // only, and a press outside every level closes them all. A press outside the focus view's
    // rectangle takes away its focus before the views see the press.
    if (tooltips_ != nullptr)
        tooltips_->onMouseDown();
    if (!menus_.empty())
    {
        menuMouseDown(where);
        return kMouseEventHandled;
    }
    if (focus_ != nullptr && !focus_->getFrameRect().pointInside(where))
        setFocusView(nullptr);
    return CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const long& buttons)
{
    // The release of the press that opened a menu still reaches the view
    // that took the press; presses on an open menu reach no view.
    return CViewContainer::onMouseUp(where, buttons);
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const long& buttons)
{
    // While a menu is open, movement only moves its highlight.
    if (!menus_.empty())
    {
        menuMouseMoved(where);
        return kMouseEventHandled;
    }
    // Tooltips follow the pointer only while no button is held, so a drag neither starts nor moves
    // one.
    if (tooltips_ != nullptr && (buttons & (kLButton | kMButton | kRButton)) == 0)
        tooltips_->onMouseMoved(where);
    return CViewContainer::onMouseMoved(where, buttons);
}

bool CFrame::onWheel(const CPoint& where, const float& distance, const long& buttons)
{
    // True swallows the wheel, so nothing under an open menu scrolls.
    if (!menus_.empty())
        return true;
    return CViewContainer::onWheel(where, distance, buttons);
}

CFrame::KeyName CFrame::nameOf(const VstKeyCode& key)
{
    // Shift may be let go before the key: 'A' is released as 'a'.
    const VstInt32 c = key.character >= 'A' && key.character <= 'Z' ? key.character - 'A' + 'a' : key.character;
    // Only ASCII capitals fold. virt stays in the name, so keys with the same character but
    // different virt stay apart.
    return KeyName{key.virt, c};
}

long CFrame::onKeyDown(VstKeyCode& key)
{
    long used = -1;
    // A focus view's answer is folded to 1 or -1, and a key it does not use goes to no other view.
    if (!menus_.empty())
        used = menuKey(key) ? 1 : -1;
    else if (focus_ != nullptr)
        used = focus_->onKeyDown(key) != -1 ? 1 : -1;
    else
        used = CViewContainer::onKeyDown(key);
    const KeyName name = nameOf(key);
    if (used != -1 && std::find(keysUsed_.begin(), keysUsed_.end(), name) == keysUsed_.end())
    {
        // At 16 remembered presses the oldest is erased, so presses whose releases never came
        // cannot grow the list without bound.
        if (keysUsed_.size() >= kKeysRemembered)
            keysUsed_.erase(keysUsed_.begin());
        keysUsed_.push_back(name);
    }
    return used;
}

long CFrame::onKeyUp(VstKeyCode& key)
{
    long used = -1;
    // An open menu swallows every release.
    if (!menus_.empty())
        used = 1;
    else if (focus_ != nullptr)
        used = focus_->onKeyUp(key) != -1 ? 1 : -1;
    else
        used = CViewContainer::onKeyUp(key);
    // A release whose press was used counts as used even if no view takes it. Erasing the entry
    // keeps a later, unused press of the same key from being claimed.
    const auto pressed = std::find(keysUsed_.begin(), keysUsed_.end(), nameOf(key));
    if (pressed != keysUsed_.end())
    {
        keysUsed_.erase(pressed);
        used = 1;
    }
    return used;
}

void CFrame::onMouseExited()
{
    // Leaving the window resets the tooltip as a press does: it is hidden and its view forgotten.
    if (tooltips_ != nullptr)
        tooltips_->onMouseDown();
}

bool CFrame::getCurrentLocation(CPoint& where) const
{
    // Without a window the answer is false and where is left untouched.
    if (!window_)
        return false;
    where = window_->mouseLocation();
    return true;
}

bool CFrame::getScreenPosition(CPoint& where) const
{
    if (!window_)
        return false;
    where = window_->screenPosition();
    return true;
}

void CFrame::setCursorVisible(bool visible)
{
    if (window_)
        window_->setCursorVisible(visible);
}

void CFrame::updateKeyboard()
{
    if (window_)
        window_->takeKeyboard(focus_ != nullptr || !menus_.empty());
}

void CFrame::setFocusView(CView* view)
{
    // Setting the same view again does nothing and calls no looseFocus.
    if (focus_ == view)
        return;
    CView* old = focus_;
    // The new focus and the keyboard state are set before the old view is told, so looseFocus runs
    // when the frame no longer names that view as its focus.
    focus_ = view;
    updateKeyboard();
    if (old != nullptr)
        old->looseFocus();
}

void CFrame::keyboardLost()
{
    closeMenus();
}

void CFrame::clickedOutside()
{
    closeMenus();
    setFocusView(nullptr);
}

void CFrame::cancelFocus()
{
    closeMenus();
    // The view gets cancelFocus first, then looseFocus through setFocusView.
    if (focus_ != nullptr)
        focus_->cancelFocus();
    setFocusView(nullptr);
}

void CFrame::requestPaste(CView* view)
{
    // A null view clears any pending request without asking the window, so a late answer is
    // dropped.
    pasteTarget_ = view;
    if (window_ && view != nullptr)
        window_->requestClipboardText();
}

void CFrame::clipboardText(const std::string& text)
{
    CView* target = pasteTarget_;
    // Clearing the target before onPaste delivers each request at most once. Text that arrives
    // after the focus moved is discarded.
    pasteTarget_ = nullptr;
    if (target != nullptr && target == focus_)
        target->onPaste(text);
}

void CFrame::viewRemoved(CView* view)
{
    if (pasteTarget_ == view)
        pasteTarget_ = nullptr;
    if (focus_ == view)
    {
        // Cleared directly, so the removed view gets no looseFocus.
        focus_ = nullptr;
        updateKeyboard();
    }
    if (tooltips_ != nullptr)
        tooltips_->viewRemoved(view);
    // A removed view that is any open level, or the root, closes every menu.
    for (const MenuLevel& level : menus_)
        if (level.menu == view)
        {
            closeMenus();
            break;
        }
    if (menuRoot_ == view)
        closeMenus();
}

// ---------------------------------------------------------------- menus

CFrame::MenuLevel CFrame::layoutMenu(COptionMenu* menu, CPoint at) const
{
    // Starts at one column, no rows, width 100 and nothing highlighted. Rows are the entry count
    // (at least 1) capped at the per-column count, and columns round up. Example: 25 entries at 10
    // per column give 10 rows and 3 columns.
    MenuLevel level{menu, CRect(), 1, 0, kMenuMinWidth, -1};
    const long n = menu->getNbEntries();
    const int perColumn = menu->getNbItemsPerColumn();
    level.rows = static_cast<int>(std::min<long>(std::max<long>(n, 1), perColumn));
    level.columns = static_cast<int>((std::max<long>(n, 1) + perColumn - 1) / perColumn);
    // Titles are measured with the font drawMenus uses, so the text fits its column.
    context_->setFont(kNormalFont, kMenuFontSize);
    for (long i = 0; i < n; ++i)
    {
        const int w = context_->getStringWidth(menu->getEntry(i)->getTitle().c_str()) + kMenuTextInset + kMenuArrowRoom;
        level.columnWidth = std::max(level.columnWidth, w);
    }
    const int width = level.columns * level.columnWidth;
    const int height = level.rows * kMenuItemHeight;
    int x = at.h, y = at.v;
    // The menu is pushed left and up to stay in the frame, then clamped at 0, so a menu larger
    // than the frame overflows to the right and bottom. Example: frame width 300, at.h 250 and
    // width 120 give x 180.
    if (x + width > size.width())
        x = size.width() - width;
    if (y + height > size.height())
        y = size.height() - height;
    x = std::max(x, 0);
    y = std::max(y, 0);
    level.rect = CRect(x, y, x + width, y + height);
    return level;
}

void CFrame::openMenu(COptionMenu* menu, const CPoint& where)
{
    // Open menus close first, so only one root is open at a time; a null menu just closes them.
    closeMenus();
    if (menu == nullptr)
        return;
    menuRoot_ = menu;
    menus_.push_back(layoutMenu(menu, where));
    // Makes redraw paint the new level even when no view is dirty.
    overlaysChanged_ = true;
    updateKeyboard();
}

void CFrame::closeMenus()
{
    // The early return keeps repeated calls from forcing full redraws. Otherwise a full redraw is
    // needed to repaint the views the menus covered.
    if (menus_.empty() && menuRoot_ == nullptr)
        return;
    menus_.clear();
    menuRoot_ = nullptr;
    fullRedraw_ = true;
    updateKeyboard();
}

std::vector<COptionMenu*> CFrame::openMenus() const
{
    std::vector<COptionMenu*> out;
    for (const MenuLevel& level : menus_)
        out.push_back(level.menu);
    return out;
}

CRect CFrame::menuEntryRect(int levelIndex, long index) const
{
    if (levelIndex < 0 || levelIndex >= static_cast<int>(menus_.size()))
        return kNoRect;
    const MenuLevel& level = menus_[static_cast<std::size_t>(levelIndex)];
    // Entries fill column by column. Example: with 10 rows, index 13 is column 1, row 3, at x =
    // left + columnWidth and y = top + 54.
    const int col = static_cast<int>(index / level.rows);
    const int row = static_cast<int>(index % level.rows);
    const int x = level.rect.left + col * level.columnWidth;
    const int y = level.rect.top + row * kMenuItemHeight;
    return CRect(x, y, x + level.columnWidth, y + kMenuItemHeight);
}

long CFrame::menuEntryAt(const MenuLevel& level, const CPoint& where) const
{
    if (!level.rect.pointInside(where))
        return -1;
    // The inverse of menuEntryRect. Empty slots in the last column give -1: with 10 rows and 25
    // entries, column 2, row 7 is index 27, which is not below 25.
    const int col = (where.h - level.rect.left) / level.columnWidth;
    const int row = (where.v - level.rect.top) / kMenuItemHeight;
    const long index = static_cast<long>(col) * level.rows + row;
    return index < level.menu->getNbEntries() ? index : -1;
}

void CFrame::openSubmenu(std::size_t levelIndex, long index)
{
    // Deeper levels are dropped first, with a full redraw to erase them, even when this entry
    // opens nothing.
    if (menus_.size() > levelIndex + 1)
    {
        menus_.resize(levelIndex + 1);
        fullRedraw_ = true;
    }
    CMenuItem* item = menus_[levelIndex].menu->getEntry(index);
    if (item == nullptr || item->getSubmenu() == nullptr || !item->isEnabled())
        return;
    const CRect entry = menuEntryRect(static_cast<int>(levelIndex), index);
    // The submenu opens at the entry's right edge, top-aligned, and layoutMenu pushes it back
    // inside the frame.
    menus_.push_back(layoutMenu(item->getSubmenu(), CPoint(entry.right, entry.top)));
    overlaysChanged_ = true;
}

void CFrame::chooseEntry(std::size_t levelIndex, long index)
{
    // Both are read before closeMenus clears them. The root hears of the choice only once every
    // menu is closed, so entryChosen finds no menu open.
    COptionMenu* root = menuRoot_;
    COptionMenu* menu = menus_[levelIndex].menu;
    closeMenus();
    if (root != nullptr)
        root->entryChosen(menu, index);
}

bool CFrame::menuMouseDown(const CPoint& where)
{
    // Searches from the innermost level, which may overlap its parent. Presses on disabled entries
    // or separators are swallowed and leave the menus open.
    for (std::size_t i = menus_.size(); i-- > 0;)
    {
        const long index = menuEntryAt(menus_[i], where);
        if (index < 0)
            continue;
        CMenuItem* item = menus_[i].menu->getEntry(index);
        if (item->getSubmenu() != nullptr)
            openSubmenu(i, index);
        else if (item->isEnabled() && !item->isSeparator())
            chooseEntry(i, index);
        return true;
    }
    closeMenus();
    return false;
}

void CFrame::menuMouseMoved(const CPoint& where)
{
    // Searches from the innermost level, and only a change of highlighted entry does work. A
    // pointer off every level leaves the highlights as they are.
    for (std::size_t i = menus_.size(); i-- > 0;)
    {
        const long index = menuEntryAt(menus_[i], where);
        if (index < 0)
            continue;
        if (menus_[i].highlighted != index)
        {
            menus_[i].highlighted = index;
            overlaysChanged_ = true;
            CMenuItem* item = menus_[i].menu->getEntry(index);
            if (item->getSubmenu() != nullptr)
                openSubmenu(i, index);
            else if (menus_.size() > i + 1)
            {
                menus_.resize(i + 1);
                fullRedraw_ = true;
            }
        }
        return;
    }
}

bool CFrame::menuKey(const VstKeyCode& key)
{
    // Keys act on the innermost level only.
    MenuLevel& level = menus_.back();
    const long n = level.menu->getNbEntries();
    auto selectable = [&](long i) {
        CMenuItem* item = level.menu->getEntry(i);
        return item != nullptr && item->isEnabled() && !item->isSeparator();
    };
    // Moves the highlight by dir, wrapping and skipping entries that cannot be chosen, for at most
    // n tries. With nothing highlighted, down starts at 0 and up at n - 1. Example: n = 4,
    // highlighted 3, down tries 0.
    auto step = [&](long dir) {
        if (n == 0)
            return;
        long i = level.highlighted;
        for (long tries = 0; tries < n; ++tries)
        {
            i = i < 0 ? (dir > 0 ? 0 : n - 1) : (i + dir + n) % n;
            if (selectable(i))
                break;
        }
        level.highlighted = i;
        overlaysChanged_ = true;
    };
    switch (key.virt)
    {
    case VKEY_DOWN:
        step(1);
        return true;
    case VKEY_UP:
        step(-1);
        return true;
    case VKEY_RIGHT:
        if (level.highlighted >= 0)
            openSubmenu(menus_.size() - 1, level.highlighted);
        return true;
    case VKEY_LEFT:
        // Left closes the innermost submenu but never the root level.
        if (menus_.size() > 1)
        {
            menus_.pop_back();
            fullRedraw_ = true;
        }
        return true;
    case VKEY_ESCAPE:
        closeMenus();
        return true;
    // On a selectable entry these keys open its submenu or choose it.
    case VKEY_RETURN:
    case VKEY_ENTER:
    case VKEY_SPACE:
        if (level.highlighted >= 0 && selectable(level.highlighted))
        {
            if (level.menu->getEntry(level.highlighted)->getSubmenu() != nullptr)
                openSubmenu(menus_.size() - 1, level.highlighted);
            else
                chooseEntry(menus_.size() - 1, level.highlighted);
        }
        return true;
    default:
        return true;  // an open menu takes every key
    }
}

bool CFrame::chooseMenuPath(const std::vector<long>& path)
{
    // Each step needs its level open already, which the previous step's openSubmenu provides. Only
    // the last entry may lack a submenu. Example: {2, 0} highlights entry 2, opens its submenu and
    // chooses that submenu's entry 0. A failure partway leaves the earlier highlights and submenus
    // open.
    if (menus_.empty() || path.empty())
        return false;
    for (std::size_t i = 0; i < path.size(); ++i)
    {
        if (i >= menus_.size())
            return false;
        CMenuItem* item = menus_[i].menu->getEntry(path[i]);
        if (item == nullptr || !item->isEnabled() || item->isSeparator())
            return false;
        menus_[i].highlighted = path[i];
        if (i + 1 < path.size())
        {
            if (item->getSubmenu() == nullptr)
                return false;
            openSubmenu(i, path[i]);
        }
        else
        {
            if (item->getSubmenu() != nullptr)
                return false;
            chooseEntry(i, path[i]);
        }
    }
    return true;
}

void CFrame::drawMenus(CDrawContext* ctx)
{
    ctx->setFont(kNormalFont, kMenuFontSize);
    ctx->setLineWidth(1);
    ctx->setLineStyle(kLineSolid);
    // Levels are drawn outermost first, so submenus paint over their parents.
    for (std::size_t li = 0; li < menus_.size(); ++li)
    {
        const MenuLevel& level = menus_[li];
        ctx->setFillColor(kMenuBack);
        ctx->fillRect(level.rect);
        for (long i = 0; i < level.menu->getNbEntries(); ++i)
        {
            CMenuItem* item = level.menu->getEntry(i);
            const CRect r = menuEntryRect(static_cast<int>(li), i);
            if (item->isSeparator())
            {
                ctx->setFrameColor(kMenuSeparator);
                // A separator is a line across the middle of its row: rows 0 to 18 give y 9.
                const int mid = (r.top + r.bottom) / 2;
                ctx->drawLine(CPoint(r.left + 4, mid), CPoint(r.right - 5, mid));
                continue;
            }
            // Only enabled entries light up, so a highlight resting on a disabled entry shows
            // nothing.
            const bool lit = i == level.highlighted && item->isEnabled();
            if (lit)
            {
                ctx->setFillColor(kMenuHighlight);
                ctx->fillRect(r);
            }
            ctx->setFontColor(!item->isEnabled() ? kMenuDisabledText : lit ? kWhiteCColor : kBlackCColor);
            CRect text(r.left + kMenuTextInset, r.top, r.right - kMenuArrowRoom, r.bottom);
            ctx->drawString(item->getTitle().c_str(), text, false, kLeftText);
            const CColor mark = lit ? kWhiteCColor : kBlackCColor;
            if (item->isChecked())
            {
                ctx->setFillColor(mark);
                ctx->fillRect(CRect(r.left + 5, r.top + 6, r.left + 11, r.top + 12));
            }
            if (item->getSubmenu() != nullptr)
            {
                const CPoint arrow[3] = {CPoint(r.right - 11, r.top + 5), CPoint(r.right - 6, r.top + 9),
                                         CPoint(r.right - 11, r.top + 13)};
                ctx->setFillColor(mark);
                ctx->drawPolygon(arrow, 3, kDrawFilled);
            }
        }
        ctx->setFrameColor(kBlackCColor);
        // Outlines pass through pixel centres and cover right and bottom inclusive, so the 1 is
        // taken off to keep the border inside the filled rectangle.
        ctx->drawRect(CRect(level.rect.left, level.rect.top, level.rect.right - 1, level.rect.bottom - 1));
    }
}

// ---------------------------------------------------------------- tooltips

CTooltipSupport::CTooltipSupport(CFrame* frame, int delayMs)
    : frame_(frame)
    , delay_(delayMs)
{
    // The frame keeps a plain pointer to this support.
    if (frame_ != nullptr)
        frame_->setTooltipSupport(this);
}

CTooltipSupport::~CTooltipSupport()
{
    // Unregisters only while still the frame's current support, so a newer one stays in place.
    if (frame_ != nullptr && frame_->getTooltipSupport() == this)
        frame_->setTooltipSupport(nullptr);
}

void CTooltipSupport::onMouseMoved(const CPoint& where)
{
    CView* v = frame_->getViewWithAttributeAt(where, kCViewTooltipAttribute);
    // Moves within the same view change nothing, so the delay runs from entering the view and
    // where_ keeps the entry point.
    if (v == view_)
        return;
    // Reaching another view, or none, hides a shown tooltip with a full redraw and restarts the
    // timer; with no view, idle does nothing.
    if (showing_)
    {
        showing_ = false;
        frame_->invalidAll();
    }
    view_ = v;
    where_ = where;
    since_ = drawing::nowMillis();
}

void CTooltipSupport::onMouseDown()
{
    if (showing_)
        frame_->invalidAll();
    showing_ = false;
    // The tooltip returns only after the pointer moves again and rests for the delay.
    view_ = nullptr;
}

void CTooltipSupport::viewRemoved(CView* view)
{
    if (view_ == view)
        onMouseDown();
}

void CTooltipSupport::idle()
{
    // showing_ limits each rest to one show. A view with an absent or empty attribute stays
    // pending and is checked again at each idle.
    if (view_ == nullptr || showing_ || drawing::nowMillis() - since_ < delay_)
        return;
    if (!view_->getAttribute(kCViewTooltipAttribute, text_) || text_.empty())
        return;
    // A 1x1 image gives a context used only to measure the text in the tooltip's font.
    juce::Image scratch(juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
    CDrawContext measure(scratch);
    measure.setFont(kNormalFontSmall);
    const int width = measure.getStringWidth(text_.c_str()) + kTooltipPadding;
    // Example: frame width 200, pointer x 180 and width 60 give x 140.
    int x = std::min(where_.h, frame_->getWidth() - width);
    int y = where_.v + kTooltipOffsetY;
    if (y + kTooltipHeight > frame_->getHeight())
        y = where_.v - kTooltipOffsetY;
    x = std::max(0, x);
    y = std::max(0, y);
    rect_ = CRect(x, y, x + width, y + kTooltipHeight);
    showing_ = true;
    // Lets the next redraw paint the tooltip and present it.
    frame_->invalidAll();
}

void CTooltipSupport::draw(CDrawContext* ctx)
{
    ctx->setFillColor(kTooltipBack);
    ctx->fillRect(rect_);
    ctx->setFrameColor(kBlackCColor);
    ctx->setLineWidth(1);
    // One pixel is taken off, as for the menus, so the border stays inside the filled box.
    ctx->drawRect(CRect(rect_.left, rect_.top, rect_.right - 1, rect_.bottom - 1));
    ctx->setFont(kNormalFontSmall);
    ctx->setFontColor(kBlackCColor);
    ctx->drawString(text_.c_str(), rect_, false, kCenterText);
}
